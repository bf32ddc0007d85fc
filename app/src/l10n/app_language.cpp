/*
 * Maps between the interface languages and the outside world: locale names coming in, Qt locales
 * and layout directions going out. A locale name is cut down to its language code, modernised if
 * that code was withdrawn, and matched against the supported ones; the resolving functions turn a
 * failed match into English. The functions keep no changing state, so they can be called in any
 * order.
 */
#include "l10n/app_language.h"

namespace kestro {

namespace {

// Language codes that were withdrawn and replaced; a locale may still carry the old one.
QString currentLanguageCode(const QString &code)
{
    // Compared exactly, so the caller passes the code already in lower case.
    static const struct {
        const char *old, *current;
    } replaced[] = {
        {"in", "id"}, {"iw", "he"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"},
    };
    for (const auto &r : replaced)
        if (code == QLatin1String(r.old))
            return QString::fromLatin1(r.current);
    return code;
}

} // namespace

QString appLanguageCode(AppLanguage language)
{
    switch (language) {
    case AppLanguage::en: return QStringLiteral("en");
    case AppLanguage::fr: return QStringLiteral("fr");
    case AppLanguage::es: return QStringLiteral("es");
    case AppLanguage::ar: return QStringLiteral("ar");
    }
    return QStringLiteral("en");
}

std::optional<AppLanguage> appLanguageFromCode(QStringView localeName)
{
    // Stops at the first separator: "fr_CA.UTF-8" ends at 2 and leaves "fr". An empty name leaves
    // an empty code, which matches no language.
    qsizetype end = 0;
    while (end < localeName.size() && localeName.at(end) != u'_' && localeName.at(end) != u'-'
           && localeName.at(end) != u'.' && localeName.at(end) != u'@')
        ++end;
    const QString code = currentLanguageCode(localeName.left(end).trimmed().toString().toLower());
    for (AppLanguage language : appLanguages)
        if (code == appLanguageCode(language))
            return language;
    return std::nullopt;
}

AppLanguage resolveAppLanguage(const std::optional<QString> &preferred, const QLocale &system)
{
    // A blank preference counts as not set, while an unsupported one such as "de" is kept and ends
    // as English without asking the system.
    const QString asked = preferred && !preferred->trimmed().isEmpty() ? *preferred : system.name();
    if (asked.isEmpty())
        return AppLanguage::en;
    return appLanguageFromCode(asked).value_or(AppLanguage::en);
}

AppLanguage resolveFloatingWindowLanguage(const std::optional<QString> &localeArgument)
{
    if (!localeArgument)
        return AppLanguage::en;
    return appLanguageFromCode(*localeArgument).value_or(AppLanguage::en);
}

QLocale appLocale(AppLanguage language)
{
    switch (language) {
    case AppLanguage::en: return QLocale(QLocale::English, QLocale::UnitedStates);
    case AppLanguage::fr: return QLocale(QLocale::French, QLocale::France);
    case AppLanguage::es: return QLocale(QLocale::Spanish, QLocale::Spain);
    case AppLanguage::ar: return QLocale(QLocale::Arabic, QLocale::Egypt);
    }
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

Qt::LayoutDirection appLayoutDirection(AppLanguage language)
{
    return language == AppLanguage::ar ? Qt::RightToLeft : Qt::LeftToRight;
}

QString pickKitText(QStringView languageCode, const QString &english, const QString &french,
                    const QString &spanish, const QString &arabic)
{
    // Compares the whole code, case included, so "fr_CA" or "FR" would get the English text.
    if (languageCode == u"fr")
        return french;
    if (languageCode == u"es")
        return spanish;
    if (languageCode == u"ar")
        return arabic;
    return english;
}

QString toAsciiDigits(QString text)
{
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        // The offset from the block's zero is the digit's value: 0x0663 minus 0x0660 is 3, written
        // as '3'. Other characters, such as separators, stay as they are.
        if (u >= 0x0660 && u <= 0x0669)
            c = QChar(u'0' + (u - 0x0660));
        else if (u >= 0x06F0 && u <= 0x06F9)
            c = QChar(u'0' + (u - 0x06F0));
    }
    return text;
}

} // namespace kestro
