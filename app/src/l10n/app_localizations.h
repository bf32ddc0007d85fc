#pragma once

#include "l10n/app_language.h"
#include "l10n/app_text.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QStringList>
#include <QTime>

#include <initializer_list>
#include <optional>

class QWidget;

namespace kestro {

// The interface texts of one language. Screens get the object of their window with
// AppLocalizations::of(this) (or use appText below) and read a key:
//
//     label->setText(appText(this, AppText::searchLabel, {{u"label", caption}}));
//
// Texts are chosen by the concrete class alone: En, Fr, Es, and Arabic for any other class.
// Values are inserted by name in one pass (an inserted value is never searched for placeholders);
// a name not given stays as written. Counts take no plural forms.
class AppLocalizations {
public:
    virtual ~AppLocalizations() = default;

    // "en", "fr", "es" or "ar".
    virtual QString localeName() const = 0;

    AppLanguage language() const;
    Qt::LayoutDirection layoutDirection() const { return appLayoutDirection(language()); }
    QLocale locale() const { return appLocale(language()); }

    QString text(AppText key) const;
    QString text(AppText key, std::initializer_list<AppTextArg> args) const;

    // The label of a catalog section: 0 "Live TV", 1 "Movies", 2 "Series".
    QString sectionLabel(int sectionIndex) const;

    // Dates and times in this language's patterns, with ASCII digits.
    QString formatDate(const QDate &date, QLocale::FormatType format = QLocale::ShortFormat) const;
    QString formatTime(const QTime &time, QLocale::FormatType format = QLocale::ShortFormat) const;
    QString formatDate(const QDate &date, const QString &pattern) const;
    QString formatTime(const QTime &time, const QString &pattern) const;

    // The object of a language (stateless, shared).
    static const AppLocalizations &forLanguage(AppLanguage language);
    // The object of the nearest window scope above widget (AppLocalizationScope); without one, the
    // system language resolved among the four.
    static const AppLocalizations &of(const QWidget *widget);

    // The raw text of a key in a language, placeholders unfilled.
    static QString rawText(AppText key, AppLanguage language);
    // The key whose English text is english, if any.
    static std::optional<AppText> keyOf(QStringView english);
    // The placeholder names of a text, in order of appearance.
    static QStringList placeholders(QStringView text);
};

class AppLocalizationsEn : public AppLocalizations {
public:
    QString localeName() const override { return QStringLiteral("en"); }
};
class AppLocalizationsFr : public AppLocalizations {
public:
    QString localeName() const override { return QStringLiteral("fr"); }
};
class AppLocalizationsEs : public AppLocalizations {
public:
    QString localeName() const override { return QStringLiteral("es"); }
};
class AppLocalizationsAr : public AppLocalizations {
public:
    QString localeName() const override { return QStringLiteral("ar"); }
};

// The language of one window. The root view installs it on the main window (with the preferred or
// system language) and the floating window on its own; each window may have its own language.
// Installing sets the window's locale and layout direction (right to left for Arabic), which Qt
// hands down to every child: widgets refresh their texts on QEvent::LocaleChange and re-lay out
// on QEvent::LayoutDirectionChange. A second install changes the language at once and emits
// languageChanged.
class AppLocalizationScope : public QObject {
    Q_OBJECT
public:
    static AppLocalizationScope *install(QWidget *window, AppLanguage language);
    // The scope of the nearest window above widget (itself included), or null.
    static AppLocalizationScope *find(const QWidget *widget);

    AppLanguage language() const { return _language; }
    const AppLocalizations &localizations() const { return AppLocalizations::forLanguage(_language); }

signals:
    void languageChanged(kestro::AppLanguage language);

private:
    AppLocalizationScope(QWidget *window, AppLanguage language);
    void apply();

    QWidget *_window;
    AppLanguage _language;
};

// Shorthand for AppLocalizations::of(widget).text(key, args).
QString appText(const QWidget *widget, AppText key);
QString appText(const QWidget *widget, AppText key, std::initializer_list<AppTextArg> args);

} // namespace kestro
