#pragma once

#include "core/database/catalog_cache_snapshot.h"
#include "core/database/playback_progress.h"
#include "core/database/secret_reference_codec.h"
#include "core/database/sqlite_connection.h"
#include "features/channels/domain/channel.h"
#include "features/library/domain/media_item.h"
#include "features/sources/domain/source_profile.h"
#include "ports/clock.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestro {

// The metadata database: settings, playlist sources (without secrets), favourites, recents, playback
// progress and the per-playlist catalogue caches. No row holds a secret that secrets() knows: stored
// addresses and setting values carry references in their place. Used only by the database worker's thread; every
// operation is synchronous and throws (SqliteError, FormatError, StateError) on failure.
class SqliteMetadataBackend {
public:
    // Opens (creating when missing) and migrates the file. The clock gives "now" for every timestamp.
    static SqliteMetadataBackend openPath(const QString &path, const Clock &clock = SystemClock::instance());

    SqliteMetadataBackend(SqliteMetadataBackend &&) noexcept = default;
    SqliteMetadataBackend &operator=(SqliteMetadataBackend &&) noexcept = default;

    void close();

    // Settings.
    std::optional<QString> readAppSetting(const QString &key);
    void writeAppSetting(const QString &key, const QString &value);
    void deleteAppSetting(const QString &key);
    void setOnboardingComplete(bool complete);
    bool isOnboardingComplete();

    // Playlist sources. Their user name, password and token come from the secrets the caller supplies.
    // With `withoutUnreadableAddresses`, an address whose secrets cannot be read comes back as none.
    QList<SourceProfile> loadProfiles(const QHash<QString, SourceProfileSecret> &secretsByProfileId = {},
                                      bool withoutUnreadableAddresses = false);
    void saveProfile(const SourceProfile &profile);
    void deleteProfile(const QString &id);

    // Catalogue caches.
    QList<Channel> loadCachedChannels(const QString &profileId);
    void saveCachedChannels(const QString &profileId, const QList<Channel> &channels);
    // The channels in the order loadCachedChannels reads them back after a save (group title and name
    // compared as SQLite's NOCASE does, then the sort order, absent first, then the id).
    static QList<Channel> inStoredOrder(QList<Channel> channels);
    QList<MediaItem> loadCachedMedia(const QString &profileId, MediaItemType type);
    void saveCachedMedia(const QString &profileId, MediaItemType type, const QList<MediaItem> &items);
    CatalogCacheSnapshot loadCatalogCacheSnapshot(const QString &profileId, const QString &section);

    // Favourites.
    QSet<QString> loadFavoriteChannelIds();
    QList<Channel> loadFavoriteChannels();
    void setFavoriteChannel(const QString &channelId, bool favorite, const std::optional<Channel> &channel);
    void clearFavoriteChannels();
    QSet<QString> loadFavoriteMediaIds();
    QList<MediaItem> loadFavoriteMediaItems();
    void setFavoriteMediaItem(const QString &mediaId, bool favorite, const std::optional<MediaItem> &item);
    void clearFavoriteMedia();

    // Recents.
    QList<Channel> loadRecentChannels(int limit);
    void saveRecentChannel(const Channel &channel);
    void clearRecentChannels();
    QList<MediaItem> loadRecentMediaItems(int limit);
    void saveRecentMediaItem(const MediaItem &item);
    void clearRecentMediaItems(const std::optional<QString> &mediaType);

    // Playback progress.
    std::optional<PlaybackProgress> loadPlaybackProgress(const QString &mediaId);
    QHash<QString, PlaybackProgress> loadPlaybackProgressBatch(const QStringList &mediaIds);
    QHash<QString, PlaybackProgress> loadSavedPlaybackProgress();
    QHash<QString, PlaybackProgress> loadLatestEpisodeProgressBatch(const QStringList &seriesIds);
    std::optional<PlaybackProgress> loadLatestEpisodeProgress(const QString &seriesId);
    void savePlaybackProgress(const PlaybackProgress &progress);
    void clearPlaybackProgress(const QString &mediaId);

    // Ids per statement of the batch reads: well below SQLite's limit on bound values.
    static constexpr int progressChunkSize = 500;
    static constexpr int episodeChunkSize = 128;

    // The references to secrets that some row of some table holds.
    QSet<QString> referencedSecretRefs();

    SqliteConnection &connection() { return _db; }
    // Keeps known playlist secrets out of every stored address and setting value, in every table.
    SecretReferenceCodec &secrets() { return _secrets; }

private:
    SqliteMetadataBackend(SqliteConnection db, const Clock &clock) : _db(std::move(db)), _clock(&clock) {}

    // Now as stored text; strictly later than the previous one this connection wrote, so that
    // recency orders never tie between two saves.
    QString now();
    void saveCatalogSyncStatus(const QString &profileId, const QString &section, int count);
    void runDelete(const char *sql, const char *parameter, const QString &value);

    SqliteConnection _db;
    const Clock *_clock;
    Instant _lastWritten = 0;
    SecretReferenceCodec _secrets;
};

// The section name of a media type's catalogue: "movies" or "series".
QString catalogSectionForMediaType(MediaItemType type);

} // namespace kestro
