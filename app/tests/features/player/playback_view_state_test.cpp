/*
 * Pins down how copyWith merges a partial update into a new state, and how the state works out its
 * computed values, with no player running. The first test keeps deriving copies from states it
 * never alters, so a failed check does not spoil the input of the next. The second test fills one
 * state field by field, so its steps build on each other and their order matters.
 */
#include "features/player/application/playback_view_state.h"

#include <gtest/gtest.h>

using namespace kestro;
using namespace std::chrono_literals;

namespace {

// Only the kind varies between sources; nothing in these tests opens the address.
PlaybackSourcePtr makeSource(PlaybackSourceKind kind)
{
    auto source = std::make_shared<PlaybackSource>();
    source->id = QStringLiteral("s1");
    source->kind = kind;
    source->url = QStringLiteral("http://example.test/1.ts");
    return source;
}

// Everything but the id is left blank, so the filter results below can differ by id alone.
PlaybackSubtitleTrack subtitle(const char *id)
{
    return PlaybackSubtitleTrack{QString::fromUtf8(id), {}, {}, false, false};
}

} // namespace

TEST(PlaybackViewState, CopyWithKeepsClearsAndReplacesByGroup)
{
    const auto source = makeSource(PlaybackSourceKind::movie);
    auto state = PlaybackViewState{}.copyWith({.source = source, .error = QStringLiteral("old"),
                                               .videoAspectRatio = 1.5, .updateSource = true});
    ASSERT_EQ(state->source, source);

    // A clear flag wins over a value given in the same call.
    EXPECT_FALSE(state->copyWith({.error = QStringLiteral("new"), .clearError = true})->error);
    // Source changes only with its update flag, and then also to none.
    EXPECT_EQ(state->copyWith({.source = nullptr})->source, source);
    EXPECT_EQ(state->copyWith({.source = nullptr, .updateSource = true})->source, nullptr);
    // An absent optional keeps the old value; only the clear flag removes it.
    EXPECT_EQ(state->copyWith({.videoAspectRatio = std::nullopt})->videoAspectRatio, 1.5);
    EXPECT_FALSE(state->copyWith({.clearVideoAspectRatio = true})->videoAspectRatio);
    // The run empties only when asked.
    auto withRun = state->copyWith({.seriesItem = MediaItem{}, .episodeQueue = QList<MediaEpisode>{MediaEpisode{}},
                                    .activeEpisodeIndex = 0, .updateSeriesItem = true, .updateEpisodeQueue = true,
                                    .updateActiveEpisodeIndex = true});
    EXPECT_EQ(withRun->copyWith({.isPlaying = true})->episodeQueue.size(), 1);
    // The three update flags are raised with no values beside them, so the defaults get written:
    // no series, an empty queue and no index.
    auto cleared = withRun->copyWith({.updateSeriesItem = true, .updateEpisodeQueue = true, .updateActiveEpisodeIndex = true});
    EXPECT_FALSE(cleared->seriesItem);
    EXPECT_TRUE(cleared->episodeQueue.isEmpty());
    EXPECT_FALSE(cleared->activeEpisodeIndex);
    // Every copy is a new state.
    EXPECT_NE(state->copyWith({}), state);
}

TEST(PlaybackViewState, DerivedValues)
{
    PlaybackViewState state;
    EXPECT_FALSE(state.isLive());
    EXPECT_FALSE(state.canSeek());
    // With no source and no reported ratio the default is 16:9.
    EXPECT_EQ(state.effectiveAspectRatio(), 16.0 / 9.0);

    state.source = makeSource(PlaybackSourceKind::live);
    EXPECT_TRUE(state.isLive());
    EXPECT_FALSE(state.canSeek()); // a live stream reports zero duration
    state.duration = 1s;
    EXPECT_TRUE(state.canSeek());

    EXPECT_FALSE(state.hasNextEpisode());
    state.episodeQueue = {MediaEpisode{}, MediaEpisode{}};
    state.activeEpisodeIndex = 0;
    EXPECT_TRUE(state.hasNextEpisode());
    // Index 1 is the last of two episodes, so nothing follows it.
    state.activeEpisodeIndex = 1;
    EXPECT_FALSE(state.hasNextEpisode());

    state.subtitleTracks = {subtitle("auto"), subtitle("no")};
    // Of "auto" and "no" one entry stays in the list, yet that alone does not count as having
    // tracks to select; adding "3" does.
    EXPECT_EQ(state.selectableSubtitleTracks().size(), 1);
    EXPECT_FALSE(state.hasSelectableSubtitleTracks());
    state.subtitleTracks.append(subtitle("3"));
    EXPECT_TRUE(state.hasSelectableSubtitleTracks());

    state.displayMode = PlaybackDisplayMode::stretch;
    // Stretch yields an empty optional, not a number, so callers must handle having no ratio.
    EXPECT_FALSE(state.effectiveAspectRatio());
    EXPECT_EQ(nextDisplayMode(PlaybackDisplayMode::cover), PlaybackDisplayMode::ratio16x9);
}
