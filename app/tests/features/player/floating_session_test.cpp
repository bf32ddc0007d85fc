/*
 * Follows a playback state through being flattened into a CBOR map, rebuilt from that map, moved
 * to another queue entry and reopened on a controller. The plain tests compare values and need no
 * player, while the RestoreFloatingSession tests drive a controller and read the calls its fake
 * engine recorded. Nearly all of them start from the same paused series run, whose values are
 * picked so that a lost, swapped or wrongly defaulted field shows up.
 */
#include "features/player/application/floating_session.h"

#include "controller_fixture.h"

#include <QCborArray>

namespace kestro::testing {
namespace {

using namespace std::chrono_literals;

// Season numbers differ on purpose: the source says 1 and the first two entries say 2, so a test
// can tell which one was used. Plots and a poster are filled in only so that their absence after
// the trip proves they were dropped.
PlaybackViewStatePtr seriesRun()
{
    auto source = std::make_shared<PlaybackSource>();
    source->id = QStringLiteral("episode_s1_e1");
    source->kind = PlaybackSourceKind::episode;
    source->url = QStringLiteral("http://vod.test/e1.mkv");
    source->title = QStringLiteral("Pilot");
    source->headers = {{QStringLiteral("User-Agent"), QStringLiteral("Box")}};
    source->posterUrl = QStringLiteral("http://img.test/p.jpg");
    source->tmdbId = QStringLiteral("77");
    source->seasonNumber = 1;
    MediaItem series;
    series.id = QStringLiteral("s1");
    series.sourceId = QStringLiteral("901");
    series.type = MediaItemType::series;
    series.title = QStringLiteral("The Show");
    series.category = QStringLiteral("Drama");
    series.plot = QStringLiteral("not carried");
    QList<MediaEpisode> queue;
    for (int i = 1; i <= 3; ++i) {
        MediaEpisode episode;
        episode.id = QStringLiteral("e%1").arg(i);
        episode.title = QStringLiteral("Episode %1").arg(i);
        episode.url = QStringLiteral("http://vod.test/e%1.mkv").arg(i);
        // The third entry has neither season nor number, which forces the fallbacks in
        // returningEpisode and an empty optional in the decoded queue.
        episode.season = i == 3 ? std::nullopt : std::optional<int>(2);
        episode.episode = i == 3 ? std::nullopt : std::optional<int>(i);
        episode.plot = QStringLiteral("not carried");
        queue.append(episode);
    }
    // The update flags accompany fields that may also be cleared: a set flag with no value empties
    // the field, as the noSeries change further down relies on.
    PlaybackViewStateChange change;
    change.source = source;
    change.updateSource = true;
    change.seriesItem = series;
    change.updateSeriesItem = true;
    change.episodeQueue = queue;
    change.updateEpisodeQueue = true;
    change.activeEpisodeIndex = 0;
    change.updateActiveEpisodeIndex = true;
    // Not a whole number of milliseconds: the payload must hold 12345, so the remaining 678
    // microseconds are cut off, where rounding would give 12346.
    change.position = 12'345'678us;
    change.volume = 40.0;
    change.isPlaying = false;
    change.selectedSubtitleTrack = PlaybackSubtitleTrack{QStringLiteral("http://subs.test/a.srt"), {}, {}, true, false};
    return std::make_shared<PlaybackViewState>()->copyWith(change);
}

TEST(FloatingSession, PayloadCarriesSourceRunTracksAndNoArtwork)
{
    const QCborMap payload = floatingPayload(*seriesRun(), QStringLiteral("ar"));
    EXPECT_EQ(payload.value(QStringLiteral("kind")).toString(), u"episode");
    EXPECT_EQ(payload.value(QStringLiteral("position")).toInteger(), 12345);
    // toInteger() alone would not prove the stored type, since a CBOR double can hold the same
    // number.
    EXPECT_TRUE(payload.value(QStringLiteral("position")).isInteger());
    EXPECT_EQ(payload.value(QStringLiteral("volume")).toDouble(), 40.0);
    EXPECT_FALSE(payload.value(QStringLiteral("playing")).toBool());
    EXPECT_EQ(payload.value(QStringLiteral("locale")).toString(), u"ar");
    // No audio track was selected in the run, so the key holds null.
    EXPECT_TRUE(payload.value(QStringLiteral("audio")).isNull());
    EXPECT_EQ(payload.value(QStringLiteral("subtitleTrack")).toString(), u"http://subs.test/a.srt");
    EXPECT_TRUE(payload.value(QStringLiteral("subtitleUri")).toBool());
    EXPECT_FALSE(payload.value(QStringLiteral("subtitleData")).toBool());
    EXPECT_EQ(payload.value(QStringLiteral("headers")).toMap().value(QStringLiteral("User-Agent")).toString(), u"Box");
    // This is the source's second title line, unset here, and has nothing to do with the subtitle
    // track keys above.
    EXPECT_TRUE(payload.value(QStringLiteral("subtitle")).isNull());
    EXPECT_FALSE(payload.contains(QStringLiteral("posterUrl")));
    EXPECT_EQ(payload.value(QStringLiteral("episodes")).toArray().size(), 3);
    // The source has the id 77 but the series item has none, and the payload must not borrow one
    // for the other.
    EXPECT_EQ(payload.value(QStringLiteral("series")).toMap().value(QStringLiteral("tmdbId")).isNull(), true);
    EXPECT_TRUE(isPlayableFloatingPayload(payload));

    // Each broken map starts again from the good payload, so a rejection can be blamed on one
    // defect: a position of the wrong type, an unknown kind, or missing headers.
    QCborMap broken = payload;
    broken.insert(QStringLiteral("position"), QStringLiteral("12"));
    EXPECT_FALSE(isPlayableFloatingPayload(broken));
    broken = payload;
    broken.insert(QStringLiteral("kind"), QStringLiteral("radio"));
    EXPECT_FALSE(isPlayableFloatingPayload(broken));
    broken = payload;
    broken.remove(QStringLiteral("headers"));
    EXPECT_FALSE(isPlayableFloatingPayload(broken));
}

TEST(FloatingSession, DecodeRebuildsOnlyTheCarriedFields)
{
    const PlaybackViewStatePtr original = seriesRun();
    const QCborMap payload = floatingPayload(*original, QStringLiteral("en"));
    const auto empty = std::make_shared<const PlaybackViewState>();
    const PlaybackViewStatePtr decoded = decodeEpisodeSession(empty, payload);
    ASSERT_TRUE(decoded->seriesItem);
    EXPECT_EQ(decoded->seriesItem->type, MediaItemType::series);
    EXPECT_EQ(decoded->seriesItem->title, u"The Show");
    EXPECT_FALSE(decoded->seriesItem->plot);
    ASSERT_EQ(decoded->episodeQueue.size(), 3);
    EXPECT_EQ(decoded->episodeQueue[1].url, u"http://vod.test/e2.mkv");
    EXPECT_EQ(decoded->episodeQueue[1].episode, 2);
    EXPECT_FALSE(decoded->episodeQueue[2].season);
    EXPECT_FALSE(decoded->episodeQueue[0].plot);
    EXPECT_EQ(decoded->activeEpisodeIndex, 0);

    // Without a series there is no run to decode, and the base state comes back as the same
    // object; the comparison is between pointers.
    QCborMap movie = payload;
    movie.remove(QStringLiteral("series"));
    EXPECT_EQ(decodeEpisodeSession(empty, movie), empty);
}

TEST(FloatingSession, ReturningEpisodeBuildsTheQueueEntry)
{
    const PlaybackViewStatePtr state = seriesRun();
    // The returned value is a zero-based queue index, so 2 picks the third entry. The new source
    // id joins the series id and the entry id, s1 and e3, so the "s1" in it is not a season.
    const PlaybackViewStatePtr third = returningEpisode(state, QCborValue(2));
    ASSERT_NE(third, state);
    EXPECT_EQ(third->source->id, u"episode_s1_e3");
    EXPECT_EQ(third->source->url, u"http://vod.test/e3.mkv");
    EXPECT_EQ(third->source->subtitle, u"The Show");
    EXPECT_EQ(third->source->parentMediaId, u"s1");
    EXPECT_EQ(third->source->seasonNumber, 1); // the entry has none: the source's
    EXPECT_EQ(third->source->episodeNumber, 3); // none either: index + 1
    EXPECT_EQ(third->source->posterUrl, u"http://img.test/p.jpg");
    EXPECT_EQ(third->source->headers, state->source->headers);
    EXPECT_EQ(third->activeEpisodeIndex, 2);
    // Entry 1 carries season 2, which wins over the source's 1.
    EXPECT_EQ(returningEpisode(state, QCborValue(1))->source->seasonNumber, 2);

    // With three entries the valid indexes are 0 to 2, so -1 and 3 fall just outside. The rest
    // have the wrong type, and even 1.0 is refused because it is a double. Each must return the
    // very same state object.
    for (const QCborValue &invalid : {QCborValue(-1), QCborValue(3), QCborValue(QCborValue::Null), QCborValue(1.0),
                                      QCborValue(QStringLiteral("1"))})
        EXPECT_EQ(returningEpisode(state, invalid), state);
    // Index 1 is valid, but with the series cleared the state still has to come back untouched.
    PlaybackViewStateChange noSeries;
    noSeries.updateSeriesItem = true;
    const PlaybackViewStatePtr bare = state->copyWith(noSeries);
    EXPECT_EQ(returningEpisode(bare, QCborValue(1)), bare);
}

using RestoreFloatingSession = ControllerFixture;

TEST_F(RestoreFloatingSession, OpensAtPositionWithRunVolumeTracksAndPause)
{
    PlaybackViewStatePtr restored = returningEpisode(seriesRun(), QCborValue(1));
    PlaybackViewStateChange extra;
    extra.displayMode = PlaybackDisplayMode::cover;
    extra.selectedAudioTrack = PlaybackAudioTrack{QStringLiteral("2"), {}, {}};
    restored = restored->copyWith(extra);
    // The 90 s argument decides where playback resumes, not the 12.3 s position still stored in
    // the state.
    await(controller->restoreFloatingSession(restored, 90s));
    engine->reportDuration(600s);
    EXPECT_EQ(state().source, restored->source);
    EXPECT_EQ(state().activeEpisodeIndex, 1);
    EXPECT_EQ(state().episodeQueue.size(), 3);
    EXPECT_EQ(state().displayMode, PlaybackDisplayMode::cover);
    EXPECT_EQ(state().volume, 40.0);
    EXPECT_EQ(state().selectedAudioTrack->id, u"2");
    EXPECT_TRUE(state().selectedSubtitleTrack->uri);
    // The run was handed over paused, so restoring it must pause the engine, and do so once.
    EXPECT_EQ(engine->calls.count(QStringLiteral("pause")), 1);
    EXPECT_TRUE(engine->calls.contains(QStringLiteral("seek 90.0000")));
}

TEST_F(RestoreFloatingSession, LiveRestartsLiveWithItsChannel)
{
    playLive();
    // Holding the shared pointer keeps this snapshot, with its source and channel, after stop()
    // has cleared the controller's own state.
    const PlaybackViewStatePtr handed = controller->state();
    await(controller->stop());
    ASSERT_FALSE(state().source);
    await(controller->restoreFloatingSession(handed, 30s));
    // A duration is reported here as well, so that a seek waiting for one would have its chance to
    // appear before the calls are searched.
    engine->reportDuration(600s);
    EXPECT_EQ(state().currentChannel->id, u"7");
    EXPECT_EQ(state().source, handed->source);
    for (const QString &call : engine->calls)
        EXPECT_FALSE(call.startsWith(u"seek")) << call.toStdString();
}

} // namespace
} // namespace kestro::testing
