/*
 * Checks how a series run, meaning the episode queue and the active index, follows what is being
 * played, and how live channels find their neighbours. The fixture plays queue entries through the
 * controller over the fake engine and then reads state, recorded opens and saved progress. Some
 * cases depend on timing: two completions at once, or an open held back until another playback has
 * overtaken it. The channel navigation test needs no controller and works on plain lists.
 */
#include "features/player/application/live_channel_navigation.h"

#include "controller_fixture.h"

using namespace kestro;
using namespace kestro::testing;
using namespace std::chrono_literals;

namespace {

// Season and number stay empty unless given, which is how the queue gets an episode without
// numbers.
MediaEpisode queuedEpisode(const QString &id, std::optional<int> season = std::nullopt, std::optional<int> number = std::nullopt)
{
    MediaEpisode e;
    e.id = id;
    e.title = QStringLiteral("Episode ") + id;
    e.season = season;
    e.episode = number;
    e.url = QStringLiteral("http://vod.test/series/") + id + QStringLiteral(".mkv");
    return e;
}

// The id becomes part of each episode's source id: series s9 and episode e1 give episode_s9_e1.
MediaItem series()
{
    MediaItem item;
    item.id = QStringLiteral("s9");
    item.type = MediaItemType::series;
    item.title = QStringLiteral("The Series");
    item.posterUrl = QStringLiteral("http://img.test/poster.jpg");
    item.tmdbId = QStringLiteral("4242");
    return item;
}

class EpisodeRunTest : public ControllerFixture {
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        // The third episode has no season or number on purpose: the next-episode test needs the
        // fallback values.
        queue = {queuedEpisode(QStringLiteral("e1"), 2, 1), queuedEpisode(QStringLiteral("e2"), 2, 2), queuedEpisode(QStringLiteral("e3"))};
    }
    // The index counts from 0 and the episode number passed beside it from 1, so play(2) starts e3
    // as number 3. The Referer header is there to be found again on later opens of the same run.
    void play(int index)
    {
        await(controller->playEpisode(index, queue[index], index + 1, queue, {{QStringLiteral("Referer"), QStringLiteral("r")}},
                                      7, series()));
    }
    QList<MediaEpisode> queue;
};

} // namespace

TEST_F(EpisodeRunTest, AnEpisodePlaysUnderItsSeriesKeyWithTheRun)
{
    play(0);
    ASSERT_TRUE(state().source);
    EXPECT_EQ(state().source->kind, PlaybackSourceKind::episode);
    EXPECT_EQ(state().source->id, QStringLiteral("episode_s9_e1"));
    EXPECT_EQ(state().source->subtitle, QStringLiteral("The Series"));
    EXPECT_EQ(state().source->parentMediaId, QStringLiteral("s9"));
    EXPECT_EQ(state().source->posterUrl, QStringLiteral("http://img.test/poster.jpg"));
    EXPECT_EQ(state().source->tmdbId, QStringLiteral("4242"));
    EXPECT_EQ(state().source->seasonNumber, 2);
    EXPECT_EQ(state().source->episodeNumber, 1);
    EXPECT_EQ(state().seriesItem->id, QStringLiteral("s9"));
    EXPECT_EQ(state().episodeQueue.size(), 3);
    EXPECT_EQ(state().activeEpisodeIndex, 0);

    // A blank address changes neither the playback nor the run.
    const auto source = state().source;
    // Two spaces rather than an empty text: an address of mere white space must be refused as
    // well. The index 3 also lies outside the queue of three, and must not show up as the active
    // index.
    MediaEpisode blank = queuedEpisode(QStringLiteral("e4"));
    blank.url = QStringLiteral("  ");
    await(controller->playEpisode(3, blank, 4, queue, {}, 1, series()));
    EXPECT_EQ(state().error, QStringLiteral("No stream is available for this episode."));
    EXPECT_EQ(state().statusMessage(), QStringLiteral("Try another episode or reload the series details."));
    EXPECT_EQ(state().source, source);
    EXPECT_EQ(state().activeEpisodeIndex, 0);

    // A movie ends the run; a catch-up programme too.
    await(controller->playMediaItem(MediaItem{QStringLiteral("m"), {}, MediaItemType::movie, QStringLiteral("M"), {},
                                              QStringLiteral("http://vod.test/m.mp4"), {}, {}, {}, {}, {}, {}}));
    EXPECT_FALSE(state().seriesItem);
    EXPECT_TRUE(state().episodeQueue.isEmpty());
}

// Starts in the middle of the queue, walks to both ends and counts the opens there, since a
// refused move shows only by the engine not being asked.
TEST_F(EpisodeRunTest, NextAndPreviousMoveWithinTheQueue)
{
    await(controller->playNextEpisode()); // no run: nothing
    EXPECT_TRUE(engine->opens.isEmpty());

    play(1);
    await(controller->playNextEpisode());
    // The third episode has no numbers of its own: its queue position and the playing season stand in.
    EXPECT_EQ(state().source->id, QStringLiteral("episode_s9_e3"));
    // Moving from e2 to index 2 gives number 2 + 1 = 3, and season 2 is taken over from e2.
    EXPECT_EQ(state().source->episodeNumber, 3);
    EXPECT_EQ(state().source->seasonNumber, 2);
    EXPECT_EQ(state().activeEpisodeIndex, 2);
    // playNextEpisode takes no headers, so this value can only come from the run that play(1)
    // started.
    EXPECT_EQ(engine->opens.last().headers.value(QStringLiteral("Referer")), QStringLiteral("r"));

    // Two opens so far, e2 and e3. The two successful steps back below add two more, and the
    // third, at index 0, adds none.
    const int opens = engine->opens.size();
    await(controller->playNextEpisode()); // the last one
    EXPECT_EQ(engine->opens.size(), opens);

    await(controller->playPreviousEpisode());
    EXPECT_EQ(state().source->id, QStringLiteral("episode_s9_e2"));
    await(controller->playPreviousEpisode());
    EXPECT_EQ(state().activeEpisodeIndex, 0);
    await(controller->playPreviousEpisode());
    EXPECT_EQ(state().activeEpisodeIndex, 0);
    EXPECT_EQ(engine->opens.size(), opens + 2);
}

TEST_F(EpisodeRunTest, TheEndOfAnEpisodeStartsTheNextOnce)
{
    play(0);
    engine->reportDuration(1200s);
    engine->reportPlaying(true);
    engine->reportPosition(1199s);
    // Both completions are started before either is awaited, so the second can arrive while the
    // first is still at work. Just one of them may advance the run.
    auto first = controller->handlePlaybackCompleted();
    auto second = controller->handlePlaybackCompleted();
    await(std::move(first));
    await(std::move(second));
    ASSERT_TRUE(waitUntil([&] { return state().activeEpisodeIndex == 1; }));
    // One open for e1 and one for e2. A completion handled twice would show as a third open or as
    // index 2.
    EXPECT_EQ(engine->opens.size(), 2);
    EXPECT_TRUE(saved(QStringLiteral("episode_s9_e1"))->isCompleted);

    // The last episode stays on screen, paused.
    play(2);
    engine->reportDuration(1200s);
    engine->reportPlaying(true);
    await(controller->handlePlaybackCompleted());
    EXPECT_FALSE(state().isPlaying);
    EXPECT_EQ(state().source->id, QStringLiteral("episode_s9_e3"));
}

// Neighbours are the nearest entries with the same group title, in list order, even when other
// groups lie between them. Neither end wraps around.
TEST(LiveChannelNavigation, NeighboursWithinTheGroupWithoutWrapping)
{
    auto channel = [](const char *id, const char *group) {
        Channel c;
        c.id = QString::fromUtf8(id);
        c.groupTitle = QString::fromUtf8(group);
        return c;
    };
    // The News entries in order are a, b, c, b, with x from Sport in between. For c this gives b
    // on both sides. For b the first match counts, so its neighbours are a and c, not c and
    // nothing.
    const QList<Channel> channels{channel("a", "News"), channel("x", "Sport"), channel("b", "News"),
                                  channel("c", "News"), channel("b", "News"), channel("s", "Solo")};
    struct Case {
        Channel current;
        const char *previous;
        const char *next;
    };
    // A null pointer means that no neighbour is expected. Channel z is not in the list at all,
    // while s and x are alone in their groups.
    const Case cases[] = {
        {channel("a", "News"), nullptr, "b"}, // first of its group
        {channel("c", "News"), "b", "b"},
        {channel("b", "News"), "a", "c"}, // a repeated id takes the first position
        {channel("s", "Solo"), nullptr, nullptr},
        {channel("z", "News"), nullptr, nullptr},
        {channel("x", "Sport"), nullptr, nullptr},
    };
    LiveChannelNavigation navigation;
    for (const auto &c : cases) {
        const auto [previous, next] = navigation.resolve(channels, c.current);
        EXPECT_EQ(previous ? previous->id : QString(), c.previous ? QString::fromUtf8(c.previous) : QString()) << c.current.id.toStdString();
        EXPECT_EQ(next ? next->id : QString(), c.next ? QString::fromUtf8(c.next) : QString()) << c.current.id.toStdString();
    }
    // The last of a group has no next channel.
    const QList<Channel> two{channel("a", "News"), channel("b", "News")};
    // Here b occurs once, so its position really is the last. In the list above the repeated b was
    // found at its first position, which has a next channel.
    EXPECT_FALSE(navigation.resolve(two, channel("b", "News")).second);
    EXPECT_EQ(navigation.resolve(two, channel("b", "News")).first->id, QStringLiteral("a"));
}

// Two opens overlap, and the one asked for last must win even though the other finishes after it.
// Both directions are tried, because a late open could bring back an old run or clear a new one.
TEST_F(EpisodeRunTest, ARunIsPublishedOnlyWithItsOwnOpen)
{
    // An episode whose open is overtaken by a movie leaves the movie without a run.
    engine->holdOpens = true;
    // The fake reads holdOpens when its open begins. Clearing the flag right after this call
    // therefore leaves the episode waiting at its gate, while the movie below opens without delay.
    auto episodeOpen = controller->playEpisode(0, queue[0], 1, queue, {}, 7, series());
    engine->holdOpens = false;
    MediaItem movie;
    movie.id = QStringLiteral("m1");
    movie.title = QStringLiteral("Movie");
    movie.playbackUrl = QStringLiteral("http://vod.test/m1.mp4");
    await(controller->playMediaItem(movie));
    // Only now does the episode's open finish, with the movie already in place. Its late
    // completion must not publish the series run.
    engine->releaseOpens();
    await(std::move(episodeOpen));
    EXPECT_EQ(state().source->id, QStringLiteral("m1"));
    EXPECT_FALSE(state().seriesItem);
    EXPECT_TRUE(state().episodeQueue.isEmpty());
    EXPECT_FALSE(state().activeEpisodeIndex);

    // A movie whose open is overtaken by an episode does not clear the episode's run.
    engine->holdOpens = true;
    // The same overlap the other way round: the movie waits at the gate while episode e2 opens and
    // publishes its run.
    auto movieOpen = controller->playMediaItem(movie);
    engine->holdOpens = false;
    play(1);
    engine->releaseOpens();
    await(std::move(movieOpen));
    EXPECT_EQ(state().source->id, QStringLiteral("episode_s9_e2"));
    ASSERT_TRUE(state().seriesItem);
    EXPECT_EQ(state().episodeQueue.size(), 3);
    EXPECT_EQ(state().activeEpisodeIndex, 1);
}
