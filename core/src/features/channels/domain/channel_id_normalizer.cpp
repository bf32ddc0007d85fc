#include "features/channels/domain/channel_id_normalizer.h"

namespace kestro {

namespace {

bool isKeyCharacter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

// Writes the key of an already lower-cased text.
QString collapse(QStringView lowered)
{
    QString out;
    out.reserve(lowered.size());
    bool pendingDash = false;
    for (const QChar ch : lowered) {
        const char16_t c = ch.unicode();
        if (isKeyCharacter(c)) {
            if (pendingDash && !out.isEmpty())
                out.append(QLatin1Char('-'));
            pendingDash = false;
            out.append(ch);
        } else {
            pendingDash = true;
        }
    }
    return out;
}

} // namespace

QString normalizeChannelId(const QString &text)
{
    // Guides repeat ids millions of times; most are plain ASCII and need no Unicode case mapping.
    // Leading and trailing white space is a separator like any other, so trimming is implied.
    bool ascii = true;
    for (const QChar ch : text) {
        if (ch.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (!ascii)
        return collapse(text.toLower());

    QString out;
    out.reserve(text.size());
    bool pendingDash = false;
    for (const QChar ch : text) {
        char16_t c = ch.unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + (u'a' - u'A'));
        if (isKeyCharacter(c)) {
            if (pendingDash && !out.isEmpty())
                out.append(QLatin1Char('-'));
            pendingDash = false;
            out.append(QChar(c));
        } else {
            pendingDash = true;
        }
    }
    return out;
}

} // namespace kestro
