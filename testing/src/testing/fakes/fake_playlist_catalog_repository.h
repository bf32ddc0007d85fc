/*
 * A test fills the public fields, and the load operations hand them back without looking at the
 * profile beyond its id. Each operation logs itself before the shared failure is raised, so failed
 * attempts appear in the log too. Lists go out as copies and can be loaded again.
 */
#pragma once

#include "ports/playlist_catalog_repository.h"
#include "testing/fakes/fake_failure.h"

#include <QHash>
#include <QStringList>

#include <utility>

namespace kestro::testing {

// Serves scripted catalogues (the same for every profile) and records what was asked.
class FakePlaylistCatalogRepository final : public PlaylistCatalogRepository {
public:
    QList<Channel> channels;
    QList<MediaItem> movies;
    QList<MediaItem> series;
    // An item without an entry here has no details, which is an answer and not a failure.
    QHash<QString, MediaDetails> details; // by item id
    std::optional<Instant> expiration;
    QList<EpgProgram> programs;
    FakeFailure failure;
    // One entry per call: the operation name, ":" and the profile id.
    QStringList calls;
    // Grows only with loadChannels, so its positions match the loadChannels entries in `calls`,
    // not the whole log.
    QStringList liveStreamFormats;

    QCoro::Task<QList<Channel>> loadChannels(SourceProfile profile, QString liveStreamFormat) override
    {
        record("loadChannels", profile);
        liveStreamFormats.append(liveStreamFormat);
        failure.raiseIfSet();
        co_return std::as_const(channels);
    }
    QCoro::Task<QList<MediaItem>> loadMovies(SourceProfile profile) override
    {
        record("loadMovies", profile);
        failure.raiseIfSet();
        co_return std::as_const(movies);
    }
    QCoro::Task<QList<MediaItem>> loadSeries(SourceProfile profile) override
    {
        record("loadSeries", profile);
        failure.raiseIfSet();
        co_return std::as_const(series);
    }
    QCoro::Task<std::optional<MediaDetails>> loadMediaDetails(SourceProfile profile, MediaItem item) override
    {
        record("loadMediaDetails", profile);
        failure.raiseIfSet();
        // Only the item's id picks the details; its other fields play no part.
        const auto found = details.constFind(item.id);
        if (found == details.constEnd())
            co_return std::nullopt;
        co_return *found;
    }
    QCoro::Task<std::optional<Instant>> loadExpiration(SourceProfile profile) override
    {
        record("loadExpiration", profile);
        failure.raiseIfSet();
        // Needs no std::as_const: moving an optional number leaves the stored one as it was.
        co_return expiration;
    }
    // Leaves `programs` alone, so a refresh does not change what loadPrograms returns. The scope
    // is not recorded.
    QCoro::Task<void> refreshGuide(SourceProfile profile, GuideSyncScope = {}) override
    {
        record("refreshGuide", profile);
        failure.raiseIfSet();
        co_return;
    }
    QCoro::Task<QList<EpgProgram>> loadPrograms(SourceProfile profile, CatchupWindows = {}) override
    {
        record("loadPrograms", profile);
        failure.raiseIfSet();
        co_return std::as_const(programs);
    }

private:
    // Called first in each operation. A loadMovies call for a profile with id "p1" is logged as
    // "loadMovies:p1".
    void record(const char *operation, const SourceProfile &profile)
    {
        calls.append(QLatin1String(operation) + u':' + profile.id);
    }
};

} // namespace kestro::testing
