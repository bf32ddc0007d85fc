#pragma once

#include <QString>

namespace kestro {

// A name from outside (a provider's category or channel name) set apart from the line around it, so that
// it keeps its own direction in a right-to-left window: "ADULTS | 18+" stays as it is written instead of
// having its trailing "+" moved to the front. The marks only steer the layout; they show nothing.
inline QString isolatedText(const QString &text)
{
    if (text.isEmpty())
        return text;
    return QChar(0x2068) + text + QChar(0x2069); // first strong isolate ... pop directional isolate
}

} // namespace kestro
