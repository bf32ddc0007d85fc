/*
 * Decides whether an ended programme can be replayed and builds the address that replays it. The
 * public url reads the clock once, lets isAvailable refuse the programme, then derives one Times
 * record that both address builders share. Mode "xc" rewrites the path of a live address, while
 * other modes fill the placeholders of a text pattern. The availability check has to come first,
 * because the code after it reads the channel's catch-up settings without testing for them. A
 * failure at any stage ends in an empty optional, and no state is kept between calls.
 */
#include "features/catchup/domain/catchup_playback.h"

#include "core/text/saturated_integer.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>

#include <cmath>
#include <limits>

namespace kestro {

namespace {

constexpr Instant kMicrosPerSecond = 1'000'000;
constexpr Instant kMicrosPerDay = 86'400 * kMicrosPerSecond;

// Whole seconds since the epoch, rounding toward the past for instants before 1970.
qint64 floorSeconds(Instant micros)
{
    qint64 seconds = micros / kMicrosPerSecond;
    // Division truncates toward zero, so a negative remainder means the quotient is one too high:
    // -1'500'000 gives -1 with remainder -500'000, and becomes -2.
    if (micros % kMicrosPerSecond < 0)
        --seconds;
    return seconds;
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The correction in whole seconds, halves away from zero.
qint64 correctionSeconds(double hours)
{
    const double seconds = hours * 3600.0;
    // Not-a-number, infinite and huge values count as no correction, which also keeps llround
    // within the range of its result.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15)
        return 0;
    return std::llround(seconds);
}

// Drops an explicit default port so that equal addresses have one text form.
QString normalisedText(QUrl url)
{
    const QString scheme = url.scheme();
    // A port of -1 means none is written. Only the scheme's own default is dropped, so https with
    // port 80 keeps its port.
    if ((scheme == u"http" && url.port() == 80) || (scheme == u"https" && url.port() == 443))
        url.setPort(-1);
    return url.toString(QUrl::FullyEncoded);
}

// Derived once per request. The correction moves the start but not the duration or the current
// time; startSeconds is shiftedStart rounded down to seconds.
struct Times {
    qint64 correction;
    Instant shiftedStart;
    qint64 durationSeconds;
    qint64 startSeconds;
    qint64 nowSeconds;
};

std::optional<QString> xcUrl(const Channel &channel, const EpgProgram &programme, const Times &t)
{
    const QString address = channel.catchup->source.value_or(channel.streamUrl);
    const QUrl url(address);
    if (address.isEmpty() || !url.isValid())
        return std::nullopt;

    const QStringList segments = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    // Exactly three segments must follow the last "live": "/live/u/p/5.ts" splits into five parts
    // with "live" at index 1, and 5 - 1 - 1 is 3. Segments before it are kept as a prefix.
    const qsizetype live = segments.lastIndexOf(QStringLiteral("live"));
    if (live < 0 || segments.size() - live - 1 != 3)
        return std::nullopt;

    QDateTime startTime;
    // The provider's own start text is preferred because it is already in the provider's local
    // time; the correction is added to it directly. Malformed text gives no address rather than
    // falling back to the UTC start.
    if (const auto text = programme.startText()) {
        startTime = QDateTime::fromString(*text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!startTime.isValid())
            return std::nullopt;
        startTime = startTime.addSecs(t.correction);
    } else {
        startTime = QDateTime::fromMSecsSinceEpoch(t.shiftedStart / 1000, QTimeZone::utc());
    }
    const QDate date = startTime.date();
    const QTime time = startTime.time();
    const QString stamp = QString::number(date.year()) + u'-' + twoDigits(date.month()) + u'-'
        + twoDigits(date.day()) + u':' + twoDigits(time.hour()) + u'-' + twoDigits(time.minute());

    QString file = segments.at(live + 3);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    // The extension after the last dot becomes ".ts", so "5.m3u8" turns into "5.ts"; a name
    // without a dot stays as it is.
    if (dot >= 0)
        file = file.left(dot) + QStringLiteral(".ts");

    QStringList path = segments.mid(0, live);
    // The length is in minutes, rounded up so the end is not cut off: 3600 seconds give 60, 3601
    // give 61.
    path << QStringLiteral("timeshift") << segments.at(live + 1) << segments.at(live + 2)
         << QString::number((t.durationSeconds + 59) / 60) << stamp << file;

    QUrl result = url;
    // The segments were split in encoded form, so an escaped slash inside one did not divide it.
    // Tolerant mode keeps such escapes instead of encoding their percent signs again.
    result.setPath(path.join(QLatin1Char('/')), QUrl::TolerantMode);
    if (!result.isValid())
        return std::nullopt;
    return normalisedText(result);
}

// The value of one placeholder name, or none when the name is not one of ours.
std::optional<QString> placeholderValue(const QString &name, const EpgProgram &programme, const Times &t)
{
    // The calendar placeholders below are read from this value, so they are in UTC and include the
    // correction.
    const QDateTime shifted = QDateTime::fromMSecsSinceEpoch(t.shiftedStart / 1000, QTimeZone::utc());
    if (name == u"utc" || name == u"start")
        return QString::number(t.startSeconds);
    if (name == u"utcend" || name == u"end")
        return QString::number(t.startSeconds + t.durationSeconds);
    if (name == u"lutc" || name == u"now" || name == u"timestamp")
        return QString::number(t.nowSeconds);
    if (name == u"duration")
        return QString::number(t.durationSeconds);
    if (name == u"Y")
        return QString::number(shifted.date().year());
    if (name == u"m")
        return twoDigits(shifted.date().month());
    if (name == u"d")
        return twoDigits(shifted.date().day());
    if (name == u"H")
        return twoDigits(shifted.time().hour());
    if (name == u"M")
        return twoDigits(shifted.time().minute());
    if (name == u"S")
        return twoDigits(shifted.time().second());
    // Encoding the id keeps characters such as "&" or braces from altering the address or tripping
    // the caller's brace check.
    if (name == u"catchup-id") {
        const auto id = programme.catchupId();
        if (!id)
            return std::nullopt;
        return QString::fromLatin1(QUrl::toPercentEncoding(*id));
    }
    for (const auto &[prefix, dividend] : {std::pair{QStringLiteral("duration:"), t.durationSeconds},
                                           std::pair{QStringLiteral("offset:"), t.nowSeconds - t.startSeconds}}) {
        if (!name.startsWith(prefix))
            continue;
        // A divisor changes the unit: "duration:60" with 5430 seconds gives 90, the remainder
        // being dropped. Zero and negative divisors leave the placeholder unfilled.
        const std::optional<std::int64_t> divisor = saturatedInteger(QStringView(name).mid(prefix.size()));
        if (!divisor || *divisor <= 0)
            return std::nullopt;
        return QString::number(dividend / *divisor);
    }
    return std::nullopt;
}

std::optional<QString> templateUrl(const Channel &channel, const EpgProgram &programme, const Times &t)
{
    const CatchupConfig &config = *channel.catchup;
    QString pattern;
    if (config.mode == u"shift") {
        pattern = channel.streamUrl + (channel.streamUrl.contains(QLatin1Char('?')) ? u'&' : u'?')
            + QStringLiteral("utc={utc}&lutc={lutc}");
    } else if (config.mode == u"append") {
        pattern = channel.streamUrl + config.source.value_or(QString());
    } else {
        pattern = config.source.value_or(QString());
    }

    // The optional dollar sign belongs to the match, so "${start}" and "{start}" are both replaced
    // whole.
    static const QRegularExpression placeholder(QStringLiteral("\\$?\\{([^{}]+)\\}"));
    QString filled;
    qsizetype last = 0;
    for (auto it = placeholder.globalMatch(pattern); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        filled += QStringView(pattern).mid(last, match.capturedStart() - last);
        // An unknown name or missing value puts the placeholder back unchanged, and its braces
        // then make the check after the loop refuse the address. Inserted values are not scanned
        // again.
        filled += placeholderValue(match.captured(1), programme, t).value_or(match.captured());
        last = match.capturedEnd();
    }
    filled += QStringView(pattern).mid(last);

    if (filled.contains(QLatin1Char('{')) || filled.contains(QLatin1Char('}')))
        return std::nullopt;
    const QUrl url(filled);
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") || url.host().isEmpty())
        return std::nullopt;
    return normalisedText(url);
}

} // namespace

bool CatchupPlayback::isAvailable(const Channel &channel, const EpgProgram &programme, Instant now)
{
    // This also guards the reads of channel.catchup further down.
    if (!channel.supportsCatchup())
        return false;
    if (programme.end() <= programme.start() || programme.end() > now)
        return false;
    // Days are positive here; far-reaching archives must not overflow the window's start.
    const Instant reach = channel.catchup->days > (std::numeric_limits<Instant>::max() / kMicrosPerDay)
        ? std::numeric_limits<Instant>::max()
        : Instant(channel.catchup->days) * kMicrosPerDay;
    // The comparison adds reach to the minimum instead of subtracting it from now, so the test
    // itself cannot overflow. When the window would begin before the smallest instant, it begins
    // there.
    const Instant earliest = now >= std::numeric_limits<Instant>::min() + reach
        ? now - reach
        : std::numeric_limits<Instant>::min();
    return programme.start() >= earliest;
}

std::optional<QString> CatchupPlayback::url(const Channel &channel, const EpgProgram &programme, const Clock &clock)
{
    const Instant now = clock.nowMicros();
    if (!isAvailable(channel, programme, now))
        return std::nullopt;

    Times t{};
    t.correction = correctionSeconds(channel.catchup->correction);
    // A correction of many years, or times far from now, would leave the range of instants: such a
    // programme has no address.
    Instant correctionMicros = 0;
    Instant length = 0;
    // Each builtin returns true on overflow. The length needs the check too: an end later than the
    // start does not ensure that their difference fits.
    if (__builtin_mul_overflow(t.correction, kMicrosPerSecond, &correctionMicros)
        || __builtin_add_overflow(programme.start(), correctionMicros, &t.shiftedStart)
        || __builtin_sub_overflow(programme.end(), programme.start(), &length))
        return std::nullopt;
    // Fractions of a second are dropped from the length, while the two instants below round toward
    // the past, since a corrected start may lie before 1970.
    t.durationSeconds = length / kMicrosPerSecond;
    t.startSeconds = floorSeconds(t.shiftedStart);
    t.nowSeconds = floorSeconds(now);

    if (channel.catchup->mode == u"xc")
        return xcUrl(channel, programme, t);
    return templateUrl(channel, programme, t);
}

} // namespace kestro
