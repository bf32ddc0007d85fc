/*
 * Picks one of four given texts by language code and supplies the kit's button labels through that
 * rule. The language is read at each call, so a label already set on a button has to be fetched
 * again after a language change.
 */
#include "kit/kit_text.h"

#include <QLocale>
#include <QWidget>

namespace kestro {

QString pickKitText(QStringView languageCode, const QString &english, const QString &french,
                    const QString &spanish, const QString &arabic)
{
    if (languageCode == u"fr")
        return french;
    if (languageCode == u"es")
        return spanish;
    if (languageCode == u"ar")
        return arabic;
    return english;
}

QString kitText(const QWidget *widget, const QString &english, const QString &french, const QString &spanish,
                const QString &arabic)
{
    const QLocale locale = widget ? widget->locale() : QLocale();
    // The locale's name is language_TERRITORY: "fr_CA" gives "fr". The "C" locale has no
    // underscore, stays "C" and ends up English.
    const QString code = locale.name().section(u'_', 0, 0);
    return pickKitText(code, english, french, spanish, arabic);
}

QString kitAsciiDigits(QString text)
{
    for (QChar &c : text) {
        // digitValue() is 0 to 9 in any script, so U+0663 (Arabic-Indic three) becomes '3'; ASCII
        // digits are left as they are.
        if (c.isDigit() && c.unicode() > 0x7F)
            c = QChar(u'0' + c.digitValue());
    }
    return text;
}

QString kitBackText(const QWidget *widget)
{
    return kitText(widget, QStringLiteral("Back"), QStringLiteral("Retour"), QStringLiteral("Atrás"),
                   QStringLiteral("رجوع"));
}

QString kitCloseText(const QWidget *widget)
{
    return kitText(widget, QStringLiteral("Close"), QStringLiteral("Fermer"), QStringLiteral("Cerrar"),
                   QStringLiteral("إغلاق"));
}

QString kitCopyText(const QWidget *widget)
{
    return kitText(widget, QStringLiteral("Copy"), QStringLiteral("Copier"), QStringLiteral("Copiar"),
                   QStringLiteral("نسخ"));
}

} // namespace kestro
