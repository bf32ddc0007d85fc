#include "features/home/application/home_rules.h"

namespace kestro {

bool needsWeeklyRefresh(std::optional<Instant> lastSyncedAt, Instant nowMicros)
{
    if (!lastSyncedAt)
        return false;
    constexpr Instant week = 7LL * 24 * 60 * 60 * 1'000'000;
    return nowMicros - *lastSyncedAt > week - 1;
}

QString homeLanguageLabel(const QString &languageCode)
{
    return QStringLiteral("Language (") + languageCode.toUpper() + QLatin1Char(')');
}

} // namespace kestro
