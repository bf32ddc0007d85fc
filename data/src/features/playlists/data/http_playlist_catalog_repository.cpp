/*
 * Chooses a source for each playlist request, in most methods by testing the profile for a local
 * file or an Xtream account and otherwise using the playlist address over HTTP. M3U text is read
 * first, then parsed in a background job, while account requests are handed to the Xtream catalog.
 * Channel loads, account media loads and detail loads pass through the in-flight tables, whose
 * string keys decide which simultaneous calls share one result. Guide work first resolves an
 * address, then syncs and reads the snapshot under the same guide key, so both steps must derive
 * that key from the same profile.
 */
#include "features/playlists/data/http_playlist_catalog_repository.h"

#include "core/concurrency/background_task.h"
#include "core/debug/performance_logger.h"
#include "core/network/http_client.h"
#include "core/network/query_encoding.h"
#include "features/epg/data/epg_sync_service.h"
#include "features/playlists/data/m3u_parser.h"
#include "features/playlists/data/m3u_playlist_reader.h"
#include "features/playlists/data/playlist_source_keys.h"
#include "features/playlists/data/xtream_catalog.h"

#include <QRegularExpression>
#include <QUrl>

namespace kestro {

namespace {

// Receives the text before the first ":" of a request key, so the prefixes "channels:", "movies:",
// "series:" and "details:" used below are also the counter names. Renaming a prefix renames its
// counter.
void countReuse(const QString &kind)
{
    PerformanceLogger::increment(QStringLiteral("request-reuse:") + kind);
}

// A path that is present but empty counts as no file, so callers may dereference the path once
// this returns true.
bool hasLocalFile(const SourceProfile &profile)
{
    return profile.localFilePath && !profile.localFilePath->isEmpty();
}

// The guide attribute of a playlist's first line: the first of its addresses, or none.
std::optional<QString> guideAttribute(const QString &firstLine)
{
    // The three spellings rank equally: whichever stands first in the line with a non-empty quoted
    // value wins, in upper or lower case.
    static const QRegularExpression pattern(QStringLiteral("(?:x-tvg-url|url-tvg|tvg-url)=\"([^\"]+)\""),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(firstLine);
    if (!match.hasMatch())
        return std::nullopt;
    // One attribute may list several addresses: url-tvg="a.xml, b.xml" gives a.xml. A list that
    // starts with a comma gives an empty first part and so counts as no guide.
    const QString address = match.captured(1).section(QLatin1Char(','), 0, 0).trimmed();
    if (address.isEmpty())
        return std::nullopt;
    return address;
}

// A guide address goes to the network only as an http/https address with a host.
QString checkedGuideAddress(const QString &address)
{
    const QUrl url(address);
    if (!url.isValid())
        throw FormatError(QStringLiteral("The guide address is not a valid address."));
    if (!isHttpAddress(url))
        throw FormatError(QStringLiteral("The guide address is not an http or https address."));
    // The encoded form is returned, so a space or non-ASCII character in a setting goes out
    // percent-encoded.
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

HttpPlaylistCatalogRepository::Guides HttpPlaylistCatalogRepository::Guides::of(EpgSyncService &service)
{
    return {[&service](QString key, QString address, HttpHeaders headers, GuideSyncScope scope) {
                return service.sync(std::move(key), std::move(address), std::move(headers), std::move(scope));
            },
            [&service](QString key, CatchupWindows catchup) {
                return service.readSnapshot(std::move(key), std::move(catchup));
            }};
}

HttpPlaylistCatalogRepository::HttpPlaylistCatalogRepository(HttpClient &client, Guides guides,
                                                             XtreamCatalog *xtream, PlaylistDownloadLimits limits)
    : _client(client), _guides(std::move(guides)), _xtream(xtream), _limits(limits), _channels(countReuse),
      _media(countReuse),
      _details(countReuse)
{
}

bool HttpPlaylistCatalogRepository::isXtream(const SourceProfile &profile) const
{
    return _xtream && _xtream->isAccount(profile);
}

QCoro::Task<QList<Channel>> HttpPlaylistCatalogRepository::loadChannels(SourceProfile profile, QString liveStreamFormat)
{
    // The stream format is part of the key because it is passed on to the account load: two calls
    // with different formats must not receive each other's channels.
    const QString key = QStringLiteral("channels:") + playlistProfileKey(profile) + u':' + liveStreamFormat;
    // The lambda holds its own copies of the profile and format but only a pointer to the
    // repository.
    auto shared = _channels.run(key, [this, profile, liveStreamFormat] { return fetchChannels(profile, liveStreamFormat); });
    co_return co_await std::move(shared);
}

QCoro::Task<QList<Channel>> HttpPlaylistCatalogRepository::fetchChannels(SourceProfile profile, QString liveStreamFormat)
{
    // A local file is tried before the account. Reading and parsing run in one job, so the text
    // never reaches the interface thread.
    if (hasLocalFile(profile)) {
        auto job = runInBackground([path = *profile.localFilePath] { return M3uParser().parse(readPlaylistFile(path)); });
        co_return co_await std::move(job);
    }
    if (isXtream(profile)) {
        auto load = _xtream->loadChannels(profile, liveStreamFormat);
        co_return co_await std::move(load);
    }
    // The parser's job takes the text over and frees it on its worker: the text of a few hundred
    // thousand entries is a hundred megabytes, which the interface thread would take tens of
    // milliseconds to give back. The download's task goes first, so that it holds no copy.
    QString text;
    {
        auto download = readPlaylist(profile);
        text = co_await std::move(download);
    }
    auto job = runInBackground([text = std::move(text)] { return M3uParser().parse(text); });
    co_return co_await std::move(job);
}

QCoro::Task<QList<MediaItem>> HttpPlaylistCatalogRepository::loadMovies(SourceProfile profile)
{
    return loadMedia(std::move(profile), MediaItemType::movie);
}

QCoro::Task<QList<MediaItem>> HttpPlaylistCatalogRepository::loadSeries(SourceProfile profile)
{
    return loadMedia(std::move(profile), MediaItemType::series);
}

QCoro::Task<QList<MediaItem>> HttpPlaylistCatalogRepository::loadMedia(SourceProfile profile, MediaItemType type)
{
    if (isXtream(profile)) {
        // Movies and series share one in-flight table, so the prefix keeps them apart. Without it
        // a series load started during a movie load of the same profile would join it and return
        // movies.
        const QString key = (type == MediaItemType::movie ? QStringLiteral("movies:") : QStringLiteral("series:"))
            + playlistProfileKey(profile);
        auto shared = _media.run(key, [this, profile, type] { return _xtream->loadMedia(profile, type); });
        co_return co_await std::move(shared);
    }
    // An M3U playlist is read once per section: the sections are not joined.
    // Taken over by the parser's job, as the channels' text is.
    QString text;
    {
        auto read = readPlaylist(profile);
        text = co_await std::move(read);
    }
    auto job = runInBackground([text = std::move(text), type] { return M3uParser().parseMedia(text, type); });
    co_return co_await std::move(job);
}

// Returns the whole playlist text. The local branch serves media loads, since channel loads handle
// a local file before they get here.
QCoro::Task<QString> HttpPlaylistCatalogRepository::readPlaylist(SourceProfile profile)
{
    if (hasLocalFile(profile)) {
        auto job = runInBackground([path = *profile.localFilePath] { return readPlaylistFile(path); });
        co_return co_await std::move(job);
    }
    auto download =
        downloadPlaylist(_client, profile.playlistUrl.value_or(QString()), playlistRequestHeaders(profile), _limits);
    co_return co_await std::move(download);
}

QCoro::Task<std::optional<MediaDetails>> HttpPlaylistCatalogRepository::loadMediaDetails(SourceProfile profile, MediaItem item)
{
    if (!isXtream(profile))
        co_return std::nullopt;
    // The key names the item by its id alone, so a joining call receives the details fetched with
    // the first caller's item.
    const QString key = QStringLiteral("details:") + playlistProfileKey(profile) + u':' + item.id;
    auto shared = _details.run(key, [this, profile, item] { return _xtream->loadMediaDetails(profile, item); });
    co_return co_await std::move(shared);
}

// Not joined with other calls: each call for an account starts its own request.
QCoro::Task<std::optional<Instant>> HttpPlaylistCatalogRepository::loadExpiration(SourceProfile profile)
{
    if (!isXtream(profile))
        co_return std::nullopt;
    auto load = _xtream->loadExpiration(profile);
    co_return co_await std::move(load);
}

QCoro::Task<std::optional<QString>> HttpPlaylistCatalogRepository::resolveGuideAddress(SourceProfile profile)
{
    // A setting of white space only counts as unset. Any other setting is final: if it fails the
    // check, the FormatError goes to the caller and the account and playlist are not tried.
    const QString epg = profile.epgUrl.value_or(QString()).trimmed();
    if (!epg.isEmpty())
        co_return checkedGuideAddress(epg);
    if (isXtream(profile))
        co_return checkedGuideAddress(_xtream->guideAddress(profile));

    // Only the first line is needed, so the rest of the playlist is neither parsed nor kept here.
    QString firstLine;
    if (hasLocalFile(profile)) {
        auto job = runInBackground([path = *profile.localFilePath, limit = _limits.firstLineMaxBytes] {
            return readPlaylistFileFirstLine(path, limit);
        });
        firstLine = co_await std::move(job);
    } else {
        auto read = downloadPlaylistFirstLine(_client, profile.playlistUrl.value_or(QString()),
                                              playlistRequestHeaders(profile), _limits);
        firstLine = co_await std::move(read);
    }
    const std::optional<QString> attribute = guideAttribute(firstLine);
    if (!attribute)
        co_return std::nullopt;
    // A relative guide address is taken relative to the playlist.
    const QUrl playlist(profile.playlistUrl.value_or(QString()));
    // With a playlist at /lists/tv.m3u, "epg.xml" becomes /lists/epg.xml on the same host, while
    // an absolute address stays as it is. Without a playlist address the attribute is checked as
    // written.
    if (profile.playlistUrl && playlist.isValid() && !playlist.isEmpty())
        co_return checkedGuideAddress(playlist.resolved(QUrl(*attribute)).toString(QUrl::FullyEncoded));
    co_return checkedGuideAddress(*attribute);
}

QCoro::Task<void> HttpPlaylistCatalogRepository::refreshGuide(SourceProfile profile, GuideSyncScope scope)
{
    auto resolve = resolveGuideAddress(profile);
    const std::optional<QString> address = co_await std::move(resolve);
    // A profile without a guide is no error: the refresh ends without calling the synchroniser.
    if (!address)
        co_return;
    auto sync = _guides.sync(playlistGuideKey(profile), *address, playlistRequestHeaders(profile), std::move(scope));
    co_await std::move(sync);
}

QCoro::Task<QList<EpgProgram>> HttpPlaylistCatalogRepository::loadPrograms(SourceProfile profile, CatchupWindows catchup)
{
    try {
        GuideSyncScope scope;
        // Copied, not moved: the same windows are needed again for reading the snapshot below.
        scope.catchup = catchup;
        auto refresh = refreshGuide(profile, std::move(scope));
        co_await std::move(refresh);
    } catch (...) {
        // The stored programmes are shown whatever became of the sync.
    }
    // Reached after success, failure or a profile without a guide, so programmes stored earlier
    // still appear. Only a failure of this read reaches the caller.
    auto read = _guides.readSnapshot(playlistGuideKey(profile), std::move(catchup));
    co_return co_await std::move(read);
}

} // namespace kestro
