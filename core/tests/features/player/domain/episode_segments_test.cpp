/*
 * Checks two pieces of playback logic that work on positions alone. Episode segments tell where an
 * intro ends and when to offer the next episode, from known credits or else from a window before
 * the end. Playback recovery is stateful: it is fed successive positions and reports true once
 * enough steady forward movement has been seen, so the order of the calls matters.
 */
#include "features/player/domain/episode_segments.h"
#include "features/player/domain/playback_recovery.h"

#include <gtest/gtest.h>

using namespace kestro;
using namespace std::chrono_literals;

TEST(EpisodeSegments, IntroEndAndCredits)
{
    // The intros overlap from 60 s to 70 s. A segment includes its start but not its end: at 70 s
    // the first is over and the second answers with 90 s, and at 90 s none is left.
    const EpisodeSegments segments{{{10s, 70s}, {60s, 90s}}, {{20min, 22min}}};
    EXPECT_EQ(segments.introEnd(10s), 70s);
    EXPECT_EQ(segments.introEnd(65s), 70s); // first containing segment in list order
    EXPECT_EQ(segments.introEnd(70s), 90s);
    EXPECT_EQ(segments.introEnd(90s), std::nullopt);
    EXPECT_EQ(segments.introEnd(9999ms), std::nullopt);
    EXPECT_TRUE(segments.inCredits(20min));
    EXPECT_FALSE(segments.inCredits(22min));
}

TEST(EpisodeSegments, OfferNextEpisode)
{
    const EpisodeSegments withCredits{{}, {{20min, 22min}}};
    const EpisodeSegments none;
    struct Case {
        // Holds a reference, so the segments must outlive the table; both are locals declared
        // above it.
        const EpisodeSegments &segments;
        std::chrono::microseconds position;
        std::chrono::microseconds duration;
        bool hasNext;
        bool expected;
    };
    // Without credits the window is 5 % of the duration, at most 60 s: for 10 min that is 30 s, so
    // 9:30 is in and one millisecond earlier is out. An unknown duration of 0 s or a position past
    // the end gives no offer, even with credits known.
    const Case cases[] = {
        {withCredits, 20min, 22min, true, true},
        {withCredits, 19min + 59s, 22min, true, false}, // credits known: no 5 % window
        {withCredits, 20min, 22min, false, false},
        {withCredits, 21min, 0s, true, false},
        {withCredits, 23min, 22min, true, false},
        {none, 39min, 40min, true, true}, // 5 % is 120 s, clamped to 60 s
        {none, 39min - 1ms, 40min, true, false},
        {none, 9min + 30s, 10min, true, true}, // window 30 s
        {none, 9min + 29s + 999ms, 10min, true, false},
        {none, 10min + 1ms, 10min, true, false}, // past the end
        {none, -1ms, 10min, true, false},
        {none, 9min + 30s - 500us, 10min, true, true}, // 30000.5 ms remain: whole milliseconds count
        {none, 9ms, 10ms, true, true},  // 0.5 ms rounds up to a 1 ms window
        {none, 8ms, 10ms, true, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.segments.offerNextEpisode(c.position, c.duration, c.hasNext), c.expected)
            << c.position.count() << " of " << c.duration.count();
}

TEST(PlaybackRecovery, NeedsTwoSmallForwardStepsWhilePlaying)
{
    // Without a reset the first position just sets the starting point. The two steps of 50 ms
    // after it make the run.
    PlaybackRecovery recovery;
    EXPECT_FALSE(recovery.observe(1s, false, true)); // first observation: zero step
    EXPECT_FALSE(recovery.observe(1050ms, false, true));
    EXPECT_TRUE(recovery.observe(1100ms, false, true));
    EXPECT_EQ(recovery.forwardSteps(), 2);

    // Each of these ends the run.
    struct Breaker {
        std::chrono::microseconds step;
        bool buffering;
        bool playing;
    };
    // In turn: a jump over 2 s, a step back, buffering, paused, and no movement.
    const Breaker breakers[] = {{2500ms, false, true}, {-50ms, false, true}, {50ms, true, true}, {50ms, false, false},
                                {0ms, false, true}};
    for (const Breaker &breaker : breakers) {
        PlaybackRecovery run;
        // Gives the starting point, so the first observation already counts as a step.
        run.reset(10s);
        EXPECT_FALSE(run.observe(10s + 50ms, false, true));
        EXPECT_FALSE(run.observe(10s + 50ms + breaker.step, breaker.buffering, breaker.playing));
        EXPECT_EQ(run.forwardSteps(), 0);
        EXPECT_EQ(run.forwardProgress(), 0us);
        // One good step after the break isn't enough; the step made before it no longer counts.
        EXPECT_FALSE(run.observe(10s + 100ms + breaker.step, false, true));
    }

    // Two steps of 2 s are fine; two tiny steps are not enough progress.
    PlaybackRecovery exact;
    exact.reset(0s);
    EXPECT_FALSE(exact.observe(2s, false, true));
    EXPECT_TRUE(exact.observe(4s, false, true));
    PlaybackRecovery tiny;
    tiny.reset(0s);
    EXPECT_FALSE(tiny.observe(10ms, false, true));
    // Two steps again, but 20 ms in total falls short, while 100 ms was enough above.
    EXPECT_FALSE(tiny.observe(20ms, false, true));

    // Without a position the starting point is cleared as well, so the next observation again
    // counts as no step.
    recovery.reset();
    EXPECT_EQ(recovery.lastPosition(), std::nullopt);
    EXPECT_FALSE(recovery.observe(5s, false, true));
}
