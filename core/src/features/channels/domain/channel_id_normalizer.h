#pragma once

#include <QString>
#include <QStringView>

namespace kestro {

// The key on which channels, guide programmes and guide display names are joined: trimmed,
// lower-cased, every run of characters other than ASCII a-z and 0-9 turned into one "-", with
// leading and trailing "-" removed. The result may be empty.
QString normalizeChannelId(const QString &text);

namespace channel_id_detail {

inline bool isKeyCharacter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

// Feeds the key of a text whose letters are lower case already, except ASCII capitals, which are
// folded here. Leading and trailing white space is a separator like any other, so trimming is implied.
template <typename Sink>
void collapse(QStringView text, Sink &sink)
{
    bool pendingDash = false;
    bool any = false;
    for (const QChar ch : text) {
        char16_t c = ch.unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + (u'a' - u'A'));
        if (isKeyCharacter(c)) {
            if (pendingDash && any)
                sink(u'-');
            pendingDash = false;
            any = true;
            sink(c);
        } else {
            pendingDash = true;
        }
    }
}

} // namespace channel_id_detail

// Feeds the code units of normalizeChannelId(text) to sink one by one, without building the text
// (for hashing keys of many entries).
template <typename Sink>
void forEachChannelIdUnit(QStringView text, Sink &&sink)
{
    // Most ids are plain ASCII and need no Unicode case mapping (which can turn letters outside
    // ASCII into ASCII ones, such as the Kelvin sign into "k").
    for (const QChar ch : text) {
        if (ch.unicode() >= 0x80) {
            const QString lowered = text.toString().toLower();
            channel_id_detail::collapse(QStringView(lowered), sink);
            return;
        }
    }
    channel_id_detail::collapse(text, sink);
}

} // namespace kestro
