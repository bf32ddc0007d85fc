#include "features/channels/domain/channel_id_normalizer.h"

namespace kestro {

namespace {

bool isKeyCharacter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

// Writes the key of a text whose letters are lower case already, except ASCII capitals, which are
// folded here. Leading and trailing white space is a separator like any other, so trimming is implied.
QString collapse(QStringView text)
{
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

} // namespace

QString normalizeChannelId(const QString &text)
{
    // Guides repeat ids millions of times; most are plain ASCII and need no Unicode case mapping
    // (which can turn letters outside ASCII into ASCII ones, such as the Kelvin sign into "k").
    for (const QChar ch : text) {
        if (ch.unicode() >= 0x80)
            return collapse(text.toLower());
    }
    return collapse(text);
}

} // namespace kestro
