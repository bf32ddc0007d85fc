#pragma once

#include <QString>
#include <QStringView>

class QWidget;

namespace kestro {

// The rule of the view kit's own few texts, which are not in the text table: "fr" → French,
// "es" → Spanish, "ar" → Arabic, anything else → English.
QString pickKitText(QStringView languageCode, const QString &english, const QString &french,
                    const QString &spanish, const QString &arabic);

// The same rule for the language of widget's locale (the window's language).
QString kitText(const QWidget *widget, const QString &english, const QString &french, const QString &spanish,
                const QString &arabic);

// Locale digits (Arabic-Indic and others) replaced by ASCII ones: numbers are ASCII in every language.
QString kitAsciiDigits(QString text);

// The platform's own short texts the kit shows on its buttons.
QString kitBackText(const QWidget *widget);
QString kitCloseText(const QWidget *widget);
QString kitCopyText(const QWidget *widget);

} // namespace kestro
