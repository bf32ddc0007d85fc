#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

#include <optional>

namespace kestro {

// The four interface languages, in the order the main window offers them.
enum class AppLanguage { en, fr, es, ar };

inline constexpr AppLanguage appLanguages[] = {AppLanguage::en, AppLanguage::fr, AppLanguage::es,
                                               AppLanguage::ar};

// "en", "fr", "es" or "ar".
QString appLanguageCode(AppLanguage language);

// The language of a locale name or language tag ("fr", "fr_CA", "ar-EG", "ES"): its language code,
// with deprecated codes replaced by their current ones, compared alone (region and script are
// ignored). Empty when it is none of the four.
std::optional<AppLanguage> appLanguageFromCode(QStringView localeName);

// The interface language of a window: the preferred language when one is set (a set but unsupported
// one gives English), otherwise the system locale's language, else English.
AppLanguage resolveAppLanguage(const std::optional<QString> &preferred, const QLocale &system = QLocale::system());

// The language of a floating player window: the "locale" code of its window arguments, English
// when the argument is absent or not one of the four.
AppLanguage resolveFloatingWindowLanguage(const std::optional<QString> &localeArgument);

// The locale a window of that language formats dates with (see AppLocalizations::formatDate).
QLocale appLocale(AppLanguage language);
Qt::LayoutDirection appLayoutDirection(AppLanguage language);

// The rule of the view kit's own few texts, which are not in the text table: "fr" → French,
// "es" → Spanish, "ar" → Arabic, anything else → English.
QString pickKitText(QStringView languageCode, const QString &english, const QString &french,
                    const QString &spanish, const QString &arabic);

// Arabic-Indic and Eastern Arabic-Indic digits replaced by ASCII digits: numbers in the interface
// are always written with ASCII digits.
QString toAsciiDigits(QString text);

} // namespace kestro
