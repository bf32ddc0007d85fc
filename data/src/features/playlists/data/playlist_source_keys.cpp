/*
 * Derives from a source profile the texts that identify it and its guide, and the headers its
 * requests carry. Both keys end in the same six header and credential texts, so a change to one of
 * those alters both.
 */
#include "features/playlists/data/playlist_source_keys.h"

#include <QStringList>

namespace kestro {

namespace {

QString orEmpty(const std::optional<QString> &text)
{
    return text.value_or(QString());
}

// userAgent, referer, origin, username, password, accessToken: part of both keys.
QStringList headerAndSecretTexts(const SourceProfile &profile)
{
    return {orEmpty(profile.userAgent), orEmpty(profile.referer),  orEmpty(profile.origin),
            orEmpty(profile.username),  orEmpty(profile.password), orEmpty(profile.accessToken)};
}

} // namespace

QString playlistProfileKey(const SourceProfile &profile)
{
    // Absent texts keep their place, so a value cannot slide into its neighbour's: a profile with
    // only the id "a" gives "a" followed by nine bars.
    return (QStringList{profile.id, orEmpty(profile.playlistUrl), orEmpty(profile.localFilePath), orEmpty(profile.epgUrl)}
            + headerAndSecretTexts(profile))
        .join(QLatin1Char('|'));
}

QString playlistGuideSource(const SourceProfile &profile)
{
    const QString epg = orEmpty(profile.epgUrl).trimmed();
    if (!epg.isEmpty())
        return epg;
    if (profile.playlistUrl)
        return *profile.playlistUrl;
    return orEmpty(profile.localFilePath);
}

QString playlistGuideKey(const SourceProfile &profile)
{
    // The profile's id is left out, so profiles with the same guide source, headers and
    // credentials share a key. While epgUrl is set, a new playlistUrl leaves this key as it was.
    return (QStringList{QStringLiteral("guide-v2"), playlistGuideSource(profile)} + headerAndSecretTexts(profile))
        .join(QLatin1Char('|'));
}

HttpHeaders playlistRequestHeaders(const SourceProfile &profile)
{
    HttpHeaders headers;
    // Holds pointers into the profile, which outlives the loop, so no text is copied just to build
    // the table.
    const std::pair<const char *, const std::optional<QString> *> fields[] = {
        {"User-Agent", &profile.userAgent}, {"Referer", &profile.referer}, {"Origin", &profile.origin}};
    for (const auto &[name, value] : fields) {
        const QString trimmed = orEmpty(*value).trimmed();
        // Line breaks are taken out where requests are sent (headerValue).
        if (!trimmed.isEmpty())
            headers.append({QString::fromLatin1(name), trimmed});
    }
    return headers;
}

} // namespace kestro
