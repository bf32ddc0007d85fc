#pragma once

#include <QString>
#include <QStringView>

namespace kestro {

// The keys of the interface texts, one per row of app_text_table.inc, named after their English
// text (AppText::downloadingSection is "Downloading {section}..."). Read them through
// AppLocalizations::of(widget).text(key) or appText(widget, key, {...}).
enum class AppText : int {
#define KESTRO_TEXT(id, en, fr, es, ar) id,
#include "l10n/app_text_table.inc"
#undef KESTRO_TEXT
};

inline constexpr int appTextCount = 0
#define KESTRO_TEXT(id, en, fr, es, ar) +1
#include "l10n/app_text_table.inc"
#undef KESTRO_TEXT
    ;

// One inserted value of a text: appText(this, AppText::seasonNumber, {{u"number", 2}}).
// Numbers are written with ASCII digits in every language.
struct AppTextArg {
    AppTextArg(QStringView name, const QString &value) : name(name), value(value) {}
    AppTextArg(QStringView name, const char16_t *value) : name(name), value(QString::fromUtf16(value)) {}
    AppTextArg(QStringView name, int number) : name(name), value(QString::number(number)) {}
    AppTextArg(QStringView name, qint64 number) : name(name), value(QString::number(number)) {}

    QStringView name;
    QString value;
};

} // namespace kestro
