/*
 * Checks when an ended programme can be replayed and which address is built for it. A channel's
 * archive settings, a programme and a fixed clock go in; an address or nothing comes out.
 * Availability is decided from the programme's times and the archive length, then the mode selects
 * either the rewritten live path of "xc" or a template filled with times. Whatever cannot be
 * expressed exactly, such as an unknown placeholder or an overflowing time, must give no address
 * at all.
 */
#include "features/catchup/domain/catchup_playback.h"

#include "features/channels/domain/channel_id_normalizer.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace kestro;
using kestro::testing::FakeClock;

namespace {

// Instants count microseconds, so differences must be divided by kSecond before they are compared
// with the seconds found in addresses.
constexpr Instant kSecond = 1'000'000;
constexpr Instant kHour = 3600 * kSecond;
constexpr Instant kDay = 24 * kHour;

// Qt delivers milliseconds since the epoch; the factor 1000 turns them into microseconds. The
// explicit UTC zone keeps the result independent of the machine's own zone.
Instant utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc()).toMSecsSinceEpoch() * 1000;
}

// The default stream has exactly three segments after "live", the shape the "xc" rewrite needs.
// The correction is in hours and may be fractional or negative.
Channel channelWith(const QString &mode, int days, std::optional<QString> source, double correction = 0,
                    const QString &stream = QStringLiteral("http://server:8080/live/user/pass/123.m3u8"))
{
    return Channel(QStringLiteral("123"), QStringLiteral("one"), QStringLiteral("one"), QStringLiteral("One"),
                   stream, QStringLiteral("News"), std::nullopt, std::nullopt,
                   CatchupConfig(mode, days, std::move(source), correction));
}

// The channel is fixed because these tests pass channel and programme together, with no lookup
// between them. The start text is separate from the start instant and can disagree with it.
EpgProgram programme(Instant start, Instant end, std::optional<QString> catchupId = std::nullopt,
                     std::optional<QString> startText = std::nullopt)
{
    return EpgProgram::create(QStringLiteral("one"), QStringLiteral("News"), start, end, std::move(catchupId), {},
                              std::move(startText));
}

const Instant kStart = utc(2024, 3, 5, 20, 0);
const Instant kEnd = utc(2024, 3, 5, 21, 30);
// The odd 30 seconds make the distance from the start 43230 s, so dividing by 60 must drop a
// remainder to reach 720.
const Instant kNow = utc(2024, 3, 6, 8, 0, 30);
const qint64 kStartSeconds = kStart / kSecond;
const qint64 kNowSeconds = kNow / kSecond;

} // namespace

TEST(CatchupPlayback, IsAvailableForEndedProgrammesInsideTheArchive)
{
    const Channel channel = channelWith(QStringLiteral("shift"), 3, std::nullopt);
    const Instant now = kNow;
    EXPECT_FALSE(CatchupPlayback::isAvailable(channel, programme(now - kHour, now + kSecond), now)); // running
    EXPECT_TRUE(CatchupPlayback::isAvailable(channel, programme(now - kHour, now - kSecond), now));
    EXPECT_TRUE(CatchupPlayback::isAvailable(channel, programme(now - kHour, now), now)); // ends exactly now
    // The archive limit applies to the programme's start, not its end, and is inclusive: a start
    // exactly 3 days back is available, one second earlier is not, although both programmes ended
    // an hour ago.
    EXPECT_TRUE(CatchupPlayback::isAvailable(channel, programme(now - 3 * kDay, now - kHour), now));
    EXPECT_FALSE(CatchupPlayback::isAvailable(channel, programme(now - 3 * kDay - kSecond, now - kHour), now));
    EXPECT_FALSE(CatchupPlayback::isAvailable(channel, programme(now - kHour, now - kHour), now)); // no length
    EXPECT_FALSE(CatchupPlayback::isAvailable(channelWith(QStringLiteral("shift"), 0, std::nullopt),
                                              programme(now - kHour, now - kSecond), now));
    // Without any archive settings the same programme that was available above is refused.
    Channel plain = channel;
    plain.catchup.reset();
    EXPECT_FALSE(CatchupPlayback::isAvailable(plain, programme(now - kHour, now - kSecond), now));
    // An archive reaching back further than the clock can count is simply unbounded.
    EXPECT_TRUE(CatchupPlayback::isAvailable(channelWith(QStringLiteral("shift"), std::numeric_limits<int>::max(), std::nullopt),
                                             programme(0, kSecond), now));
}

TEST(CatchupPlayback, XtreamTimeshiftAddress)
{
    const FakeClock clock(kNow);
    // The "live" segment becomes "timeshift", and the length in minutes and the UTC start are
    // inserted before the last segment. For 20:00 to 21:30 that gives 90 and 2024-03-05:20-00.
    // Partial minutes round up, so 61 s asks for 2. A file suffix is replaced by ".ts", of which
    // "a.b.m3u8" loses only the last part, while a bare "9" stays bare. A correction moves the
    // start but not the length: 1.5 hours turns 20-00 into 21-30 and keeps 90.
    struct Case {
        const char *name;
        Channel channel;
        EpgProgram programme;
        std::optional<QString> expected;
    } cases[] = {
        {"example", channelWith(QStringLiteral("xc"), 3, std::nullopt), programme(kStart, kEnd),
         QStringLiteral("http://server:8080/timeshift/user/pass/90/2024-03-05:20-00/123.ts")},
        {"61 s rounds up to 2 min", channelWith(QStringLiteral("xc"), 3, std::nullopt), programme(kStart, kStart + 61 * kSecond),
         QStringLiteral("http://server:8080/timeshift/user/pass/2/2024-03-05:20-00/123.ts")},
        {"correction 1.5 h", channelWith(QStringLiteral("xc"), 3, std::nullopt, 1.5), programme(kStart, kEnd),
         QStringLiteral("http://server:8080/timeshift/user/pass/90/2024-03-05:21-30/123.ts")},
        {"source wins over stream, query kept",
         channelWith(QStringLiteral("xc"), 3, QStringLiteral("https://other/x/live/u/p/9?x=1")), programme(kStart, kEnd),
         QStringLiteral("https://other/x/timeshift/u/p/90/2024-03-05:20-00/9?x=1")},
        {"the last live segment counts",
         channelWith(QStringLiteral("xc"), 3, std::nullopt, 0, QStringLiteral("http://h/live/live/u/p/a.b.m3u8")),
         programme(kStart, kEnd), QStringLiteral("http://h/live/timeshift/u/p/90/2024-03-05:20-00/a.b.ts")},
        {"two segments after live",
         channelWith(QStringLiteral("xc"), 3, std::nullopt, 0, QStringLiteral("http://h/live/u/123.ts")),
         programme(kStart, kEnd), std::nullopt},
        {"four segments after live",
         channelWith(QStringLiteral("xc"), 3, std::nullopt, 0, QStringLiteral("http://h/live/u/p/x/123.ts")),
         programme(kStart, kEnd), std::nullopt},
        {"no live segment", channelWith(QStringLiteral("xc"), 3, std::nullopt, 0, QStringLiteral("http://h/movie/u/p/1.ts")),
         programme(kStart, kEnd), std::nullopt},
        {"not available yet", channelWith(QStringLiteral("xc"), 3, std::nullopt), programme(kNow - kHour, kNow + kHour),
         std::nullopt},
    };
    // Comparing optionals covers both outcomes in one table: an expected nullopt fails if an
    // address is produced, and the reverse.
    for (const auto &c : cases)
        EXPECT_EQ(CatchupPlayback::url(c.channel, c.programme, clock), c.expected) << c.name;
}

TEST(CatchupPlayback, XtreamStartTextIsProviderLocalTime)
{
    // The programme starts at 20:00 UTC, which is 21:00 in Paris in March, so a mix-up of the two
    // clocks would show in the address.
    const kestro::testing::ScopedTimeZone zone("Europe/Paris");
    const FakeClock clock(kNow);
    const Channel channel = channelWith(QStringLiteral("xc"), 3, std::nullopt);
    // The digits of the start text go into the address as they are, without conversion to UTC. The
    // length still comes from the instants, hence 90.
    EXPECT_EQ(CatchupPlayback::url(channel, programme(kStart, kEnd, std::nullopt, QStringLiteral("2024-03-05 21:00:00")), clock),
              QStringLiteral("http://server:8080/timeshift/user/pass/90/2024-03-05:21-00/123.ts"));
    // The correction also applies to the text and may cross midnight: 00:30 on 6 March minus one
    // hour is 23:30 on 5 March.
    EXPECT_EQ(CatchupPlayback::url(channelWith(QStringLiteral("xc"), 3, std::nullopt, -1),
                                   programme(kStart, kEnd, std::nullopt, QStringLiteral("2024-03-06 00:30:00")), clock),
              QStringLiteral("http://server:8080/timeshift/user/pass/90/2024-03-05:23-30/123.ts"));
    // A start text that cannot be read gives no address; falling back to the start instant would
    // hide that its local time is unknown.
    EXPECT_EQ(CatchupPlayback::url(channel, programme(kStart, kEnd, std::nullopt, QStringLiteral("5 March 2024")), clock),
              std::nullopt);
}

TEST(CatchupPlayback, TemplatesFillEveryPlaceholder)
{
    const FakeClock clock(kNow);
    const QString start = QString::number(kStartSeconds);
    // The programme lasts 90 minutes, so its end is 5400 s after its start.
    const QString end = QString::number(kStartSeconds + 5400);
    const QString now = QString::number(kNowSeconds);
    const QString offsetMinutes = QString::number((kNowSeconds - kStartSeconds) / 60);
    // "shift" adds its own query to the stream, joined with "&" when a query exists and "?"
    // otherwise; "append" adds the source to the stream, and "default" uses the source alone.
    // Names match by case and may carry a "$". A divisor follows a colon: {duration:60} gives 5400
    // / 60 = 90. Zero, negative or non-numeric divisors, stray braces, relative addresses and
    // schemes such as rtmp are refused. An explicit port 80 disappears from an http address.
    struct Case {
        const char *mode;
        std::optional<QString> source;
        QString stream;
        std::optional<QString> expected;
    } cases[] = {
        {"shift", std::nullopt, QStringLiteral("http://h/s.m3u8?token=1"),
         QStringLiteral("http://h/s.m3u8?token=1&utc=%1&lutc=%2").arg(start, now)},
        {"shift", std::nullopt, QStringLiteral("http://h/s.m3u8"), QStringLiteral("http://h/s.m3u8?utc=%1&lutc=%2").arg(start, now)},
        {"append", QStringLiteral("?b={utc}&e=${utcend}"), QStringLiteral("http://h/s"),
         QStringLiteral("http://h/s?b=%1&e=%2").arg(start, end)},
        {"default", QStringLiteral("http://a/{start}/${start}/{end}/{now}/{timestamp}/{lutc}/{duration}"), QString(),
         QStringLiteral("http://a/%1/%1/%2/%3/%3/%3/5400").arg(start, end, now)},
        {"default", QStringLiteral("http://a/{Y}-{m}-{d}T{H}:{M}:{S}"), QString(), QStringLiteral("http://a/2024-03-05T20:00:00")},
        {"default", QStringLiteral("http://a/?d={duration:60}&o={offset:60}"), QString(),
         QStringLiteral("http://a/?d=90&o=%1").arg(offsetMinutes)},
        {"default", QStringLiteral("http://a/{catchup-id}"), QString(), QStringLiteral("http://a/a%20b%2Fc")},
        {"default", QStringLiteral("http://a/{foo}"), QString(), std::nullopt},
        {"default", QStringLiteral("http://a/{Start}"), QString(), std::nullopt},
        // A divisor beyond 64 bits is still a whole number: every quotient is 0.
        {"default", QStringLiteral("http://a/?d={duration:99999999999999999999}&o={offset:123456789012345678901234}"),
         QString(), QStringLiteral("http://a/?d=0&o=0")},
        {"default", QStringLiteral("http://a/{duration:-99999999999999999999}"), QString(), std::nullopt},
        {"default", QStringLiteral("http://a/{duration:0}"), QString(), std::nullopt},
        {"default", QStringLiteral("http://a/{offset:x}"), QString(), std::nullopt},
        {"default", QStringLiteral("http://a/}{utc}"), QString(), std::nullopt},
        {"default", QStringLiteral("rtmp://a/{utc}"), QString(), std::nullopt},
        {"default", QStringLiteral("/relative/{utc}"), QString(), std::nullopt},
        {"default", QStringLiteral("http://a:80/x?u={utc}"), QString(), QStringLiteral("http://a/x?u=%1").arg(start)},
    };
    // The space and slash in this id must come out as %20 and %2F; a raw slash would add a path
    // segment.
    const EpgProgram withId = programme(kStart, kEnd, QStringLiteral("a b/c"));
    for (const auto &c : cases)
        EXPECT_EQ(CatchupPlayback::url(channelWith(QString::fromLatin1(c.mode), 3, c.source, 0, c.stream), withId, clock), c.expected)
            << c.mode << " " << c.source.value_or(QString()).toStdString();

    // Without an archive id the placeholder stays and the address is refused.
    EXPECT_EQ(CatchupPlayback::url(channelWith(QStringLiteral("default"), 3, QStringLiteral("http://a/{catchup-id}")),
                                   programme(kStart, kEnd), clock),
              std::nullopt);
    // The correction shifts every start-derived value.
    EXPECT_EQ(CatchupPlayback::url(channelWith(QStringLiteral("default"), 3, QStringLiteral("http://a/{utc}/{H}"), -0.5),
                                   programme(kStart, kEnd), clock),
              QStringLiteral("http://a/%1/19").arg(kStartSeconds - 1800));
}

// Corrections and times beyond the range of instants give no address rather than a wrapped one.
TEST(CatchupPlayback, TimesOutsideTheRangeOfInstantsGiveNoAddress)
{
    const FakeClock clock(kNow);
    const auto source = std::optional<QString>(QStringLiteral("http://h/p?s={utc}&e={utcend}&o={offset:60}"));
    // One hour is 3.6e9 microseconds, so 2.6e9 hours is about 9.36e18, just above the signed
    // 64-bit limit of about 9.22e18. The value 1e10 lies far beyond it, in both directions.
    for (const double correction : {1e10, -1e10, 2.6e9}) {
        EXPECT_EQ(CatchupPlayback::url(channelWith(QStringLiteral("default"), 3, source, correction), programme(kStart, kEnd), clock),
                  std::nullopt) << correction;
        EXPECT_EQ(CatchupPlayback::url(channelWith(QStringLiteral("xc"), 3, std::nullopt, correction), programme(kStart, kEnd), clock),
                  std::nullopt) << correction;
    }
    // The unlimited archive lets this programme pass the availability check, so the refusal must
    // come from the arithmetic. Its start is representable, but now minus that start exceeds the
    // largest instant.
    const Channel endless = channelWith(QStringLiteral("default"), std::numeric_limits<int>::max(), source);
    EXPECT_EQ(CatchupPlayback::url(endless, programme(std::numeric_limits<Instant>::min() + 1, kEnd), clock), std::nullopt);
    // A large correction that still fits is applied.
    EXPECT_EQ(CatchupPlayback::url(channelWith(QStringLiteral("default"), 3, QStringLiteral("http://h/p?s={utc}"), 1e6),
                                   programme(kStart, kEnd), clock),
              QStringLiteral("http://h/p?s=%1").arg(kStartSeconds + qint64(3600) * 1000000));
}
