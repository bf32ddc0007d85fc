/*
 * Decides when a saved catalogue is due for an update and words the language action's label.
 */
#include "features/home/application/home_rules.h"

#include "l10n/app_localizations.h"

namespace kestro {

bool needsWeeklyRefresh(std::optional<Instant> lastSyncedAt, Instant nowMicros)
{
    if (!lastSyncedAt)
        return false;
    constexpr Instant week = 7LL * 24 * 60 * 60 * 1'000'000;
    // In whole microseconds this means "at least a week": 604,800,000,000 passes, 604,799,999,999
    // does not.
    return nowMicros - *lastSyncedAt > week - 1;
}

QString homeLanguageLabel(const QString &languageCode)
{
    // An unknown code gets the English wording.
    const AppLanguage language = appLanguageFromCode(languageCode).value_or(AppLanguage::en);
    return AppLocalizations::forLanguage(language).text(AppText::languageCode, {{u"code", languageCode.toUpper()}});
}

} // namespace kestro
