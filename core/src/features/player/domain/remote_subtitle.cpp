/*
 * Turns one search hit into a record, composing its label from trimmed texts and taking the other
 * fields over without trimming them here.
 */
#include "features/player/domain/remote_subtitle.h"

#include "core/json/json_fields.h"

#include <QStringList>

namespace kestro {

RemoteSubtitle RemoteSubtitle::fromJson(const QJsonObject &json)
{
    // Absent and blank fields both become empty text, so the label choice below needs only
    // isEmpty().
    auto trimmed = [&](const char *key) { return json::textForm(json.value(QLatin1String(key))).value_or(QString()).trimmed(); };
    const QString display = trimmed("display");
    const QString fileName = trimmed("fileName");
    const QString format = trimmed("format").toUpper();

    QStringList parts;
    if (!display.isEmpty())
        parts.append(display);
    if (!format.isEmpty())
        parts.append(format);

    RemoteSubtitle subtitle;
    // "English" and "srt" give "English - SRT". A format alone gives "SRT", and the file name is
    // then not used.
    if (!parts.isEmpty())
        subtitle.label = parts.join(QStringLiteral(" - "));
    else if (!fileName.isEmpty())
        subtitle.label = fileName;
    else
        subtitle.label = QStringLiteral("Subtitle");
    subtitle.url = json::textOrEmpty(json.value(QLatin1String("url")));
    subtitle.language = json::textForm(json.value(QLatin1String("language")));
    subtitle.source = json::textForm(json.value(QLatin1String("source")));
    subtitle.release = json::textForm(json.value(QLatin1String("release")));
    return subtitle;
}

} // namespace kestro
