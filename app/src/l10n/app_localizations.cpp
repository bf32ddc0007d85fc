/*
 * Looks up interface texts by key and language, fills in their named placeholders, and ties a
 * language to a window. The rows come from an included table and are decoded to QString once, on
 * first use. A widget's request goes to the scope found for it, then to the shared object of that
 * scope's language, whose concrete class picks the column. Changing a scope's language updates the
 * window's locale and direction, and the resulting Qt events tell widgets to read their texts
 * again.
 */
#include "l10n/app_localizations.h"

#include "core/window_scope.h"

#include <QHash>
#include <QVariant>
#include <QWidget>

#include <array>
#include <typeinfo>

namespace kestro {

namespace {

struct TextRow {
    const char *texts[4]; // en, fr, es, ar
};

constexpr TextRow textRows[] = {
#define KESTRO_TEXT(id, en, fr, es, ar) {{en, fr, es, ar}},
#include "l10n/app_text_table.inc"
#undef KESTRO_TEXT
};
// Both sides expand the same include, one as rows and one as a count, so keys and rows stay paired
// by index.
static_assert(std::size(textRows) == appTextCount);

// The enum's order en, fr, es, ar doubles as the column order of TextRow, so the two must be
// changed together.
int column(AppLanguage language)
{
    return static_cast<int>(language);
}

// Decoded once: the table is read on every paint.
const std::array<QString, 4> &decodedRow(AppText key)
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The key is used directly as the row index and must be one of the table's keys.
    static const auto table = [] {
        std::vector<std::array<QString, 4>> rows(appTextCount);
        for (int i = 0; i < appTextCount; ++i)
            for (int c = 0; c < 4; ++c)
                rows[i][c] = QString::fromUtf8(textRows[i].texts[c]);
        return rows;
    }();
    return table[static_cast<int>(key)];
}

// Keys that insert the section label lower-cased ("No movies found").
bool lowersSection(AppText key)
{
    return key == AppText::downloadSectionFirst || key == AppText::noSectionFound;
}

// Install and find must use the same property name, or a window's scope would not be found again.
constexpr const char *scopeProperty = "_kestro_localization_scope";

} // namespace

AppLanguage AppLocalizations::language() const
{
    // Compares the exact class, not its bases: a class derived from AppLocalizationsFr would get
    // Arabic texts.
    const std::type_info &type = typeid(*this);
    if (type == typeid(AppLocalizationsFr))
        return AppLanguage::fr;
    if (type == typeid(AppLocalizationsEs))
        return AppLanguage::es;
    if (type == typeid(AppLocalizationsEn))
        return AppLanguage::en;
    // Arabic is the branch of every other class.
    return AppLanguage::ar;
}

QString AppLocalizations::rawText(AppText key, AppLanguage language)
{
    return decodedRow(key)[column(language)];
}

QString AppLocalizations::text(AppText key) const
{
    return rawText(key, language());
}

QString AppLocalizations::text(AppText key, std::initializer_list<AppTextArg> args) const
{
    const QString pattern = text(key);
    QString out;
    out.reserve(pattern.size() + 32);
    // Copies plain text up to each brace pair, then the value, and goes on after the closing
    // brace. For "Downloading {section}..." with "Movies" it appends "Downloading ", "Movies" and
    // "...". Since the search runs over the pattern and not the output, braces inside a value are
    // left alone.
    qsizetype i = 0;
    while (i < pattern.size()) {
        const qsizetype open = pattern.indexOf(u'{', i);
        const qsizetype close = open < 0 ? -1 : pattern.indexOf(u'}', open + 1);
        // With no complete pair left, the rest is copied unchanged, a lone opening brace included.
        if (open < 0 || close < 0) {
            out += QStringView(pattern).mid(i);
            break;
        }
        out += QStringView(pattern).mid(i, open - i);
        const QStringView name = QStringView(pattern).mid(open + 1, close - open - 1);
        // The loop does not stop at a match, so the last argument wins when a name is given twice.
        const AppTextArg *found = nullptr;
        for (const AppTextArg &arg : args)
            if (arg.name == name)
                found = &arg;
        if (!found) {
            out += QStringView(pattern).mid(open, close - open + 1);
        } else if (lowersSection(key) && name == u"section") {
            out += locale().toLower(found->value);
        } else {
            out += found->value;
        }
        i = close + 1;
    }
    return out;
}

QString AppLocalizations::sectionLabel(int sectionIndex) const
{
    switch (sectionIndex) {
    case 1: return text(AppText::movies);
    case 2: return text(AppText::series);
    default: return text(AppText::liveTV);
    }
}

QString AppLocalizations::formatDate(const QDate &date, QLocale::FormatType format) const
{
    // The digits are replaced after formatting because the Arabic locale for Egypt writes
    // Arabic-Indic ones.
    return toAsciiDigits(locale().toString(date, format));
}

QString AppLocalizations::formatTime(const QTime &time, QLocale::FormatType format) const
{
    return toAsciiDigits(locale().toString(time, format));
}

QString AppLocalizations::formatDate(const QDate &date, const QString &pattern) const
{
    return toAsciiDigits(locale().toString(date, pattern));
}

QString AppLocalizations::formatTime(const QTime &time, const QString &pattern) const
{
    return toAsciiDigits(locale().toString(time, pattern));
}

const AppLocalizations &AppLocalizations::forLanguage(AppLanguage language)
{
    static const AppLocalizationsEn en;
    static const AppLocalizationsFr fr;
    static const AppLocalizationsEs es;
    static const AppLocalizationsAr ar;
    switch (language) {
    case AppLanguage::fr: return fr;
    case AppLanguage::es: return es;
    case AppLanguage::ar: return ar;
    case AppLanguage::en: break;
    }
    return en;
}

const AppLocalizations &AppLocalizations::of(const QWidget *widget)
{
    if (const AppLocalizationScope *scope = AppLocalizationScope::find(widget))
        return scope->localizations();
    return forLanguage(resolveAppLanguage(std::nullopt));
}

std::optional<AppText> AppLocalizations::keyOf(QStringView english)
{
    static const auto index = [] {
        QHash<QString, int> map;
        // Inserting an existing key replaces its value, so where rows share an English text the
        // last row is the one found.
        for (int i = 0; i < appTextCount; ++i)
            map.insert(QString::fromUtf8(textRows[i].texts[0]), i);
        return map;
    }();
    const auto it = index.constFind(english.toString());
    if (it == index.constEnd())
        return std::nullopt;
    return static_cast<AppText>(it.value());
}

// Follows the same brace rule as text, so an unclosed brace ends the search. A name used twice is
// listed twice.
QStringList AppLocalizations::placeholders(QStringView text)
{
    QStringList names;
    qsizetype i = 0;
    while (true) {
        const qsizetype open = text.indexOf(u'{', i);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(u'}', open + 1);
        if (close < 0)
            break;
        names.append(text.mid(open + 1, close - open - 1).toString());
        i = close + 1;
    }
    return names;
}

AppLocalizationScope::AppLocalizationScope(QWidget *window, AppLanguage language)
    : QObject(window), _window(window), _language(language)
{
}

AppLocalizationScope *AppLocalizationScope::install(QWidget *window, AppLanguage language)
{
    // The scope is attached before apply because setting the locale sends events at once, and
    // widgets handling them look the scope up. A first install emits no languageChanged.
    auto *scope = ownWindowScope<AppLocalizationScope>(window, scopeProperty);
    if (!scope) {
        scope = new AppLocalizationScope(window, language);
        attachWindowScope(window, scopeProperty, scope);
        scope->apply();
        return scope;
    }
    if (scope->_language == language)
        return scope;
    // The language is stored first so that widgets reacting to apply's events already read the new
    // texts; the signal follows when locale and direction are in place.
    scope->_language = language;
    scope->apply();
    emit scope->languageChanged(language);
    return scope;
}

void AppLocalizationScope::apply()
{
    _window->setLocale(appLocale(_language));
    _window->setLayoutDirection(appLayoutDirection(_language));
}

AppLocalizationScope *AppLocalizationScope::find(const QWidget *widget)
{
    return findWindowScope<AppLocalizationScope>(widget, scopeProperty);
}

QString appText(const QWidget *widget, AppText key)
{
    return AppLocalizations::of(widget).text(key);
}

QString appText(const QWidget *widget, AppText key, std::initializer_list<AppTextArg> args)
{
    return AppLocalizations::of(widget).text(key, args);
}

} // namespace kestro
