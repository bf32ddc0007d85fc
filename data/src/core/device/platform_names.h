#pragma once

#include <QString>

namespace kestro {

// The platform as the maker's service and the device identity name it ("Windows" on Windows).
inline QString devicePlatformName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Windows");
#else
    return QStringLiteral("Linux");
#endif
}

// The installation variant sent with the app metadata ("windows" on Windows).
inline QString appVariantName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("windows");
#else
    return QStringLiteral("linux");
#endif
}

} // namespace kestro
