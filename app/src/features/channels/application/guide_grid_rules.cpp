/*
 * Turns times into places in the programme guide and into the texts shown with them. GuideWindow
 * supplies the left edge and the present, GuideGeometry the width of the time area, and the x
 * functions map whole seconds from that edge onto the width, so blocks and clock line share one
 * scale. Paging detaches the window from the clock until returnToNow. Window edges are counted
 * from the UTC epoch, while clock and date texts use the system time zone.
 */
#include "features/channels/application/guide_grid_rules.h"

#include "l10n/app_localizations.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>

namespace kestro::guide {

namespace {

constexpr Instant kMicrosPerMinute = 60 * kMicrosPerSecond;
constexpr Instant kMicrosPerHalfHour = 30 * kMicrosPerMinute;

// Whole units of `unit` at or before `value` (also before the epoch).
Instant floorTo(Instant value, Instant unit)
{
    Instant q = value / unit;
    // Truncation rounds a negative value up, so it steps back one unit: -1 with a unit of 1000
    // gives -1000, not 0.
    if (value % unit < 0)
        --q;
    return q * unit;
}

// Whole seconds from a to b, rounding toward a.
qint64 wholeSecondsBetween(Instant a, Instant b)
{
    return (b - a) / kMicrosPerSecond;
}

QDateTime localTime(Instant instant)
{
    return QDateTime::fromMSecsSinceEpoch(floorTo(instant, 1000) / 1000, QTimeZone::systemTimeZone());
}

} // namespace

// Half hours are those of UTC, so in a zone offset by 5:45 the edge falls on a local quarter hour.
Instant floorToHalfHour(Instant instant)
{
    return floorTo(instant, kMicrosPerHalfHour);
}

GuideWindow GuideWindow::following(Instant now)
{
    return GuideWindow{now, floorToHalfHour(now), true};
}

void GuideWindow::tick(Instant current)
{
    // `now` moves even on a paged window, so the clock line and the current block stay right while
    // the edge stands still.
    now = current;
    if (followNow)
        start = floorToHalfHour(now);
}

void GuideWindow::move(int minutes)
{
    followNow = false;
    start += Instant(minutes) * kMicrosPerMinute;
}

void GuideWindow::returnToNow(Instant current)
{
    *this = following(current);
}

GuideGeometry GuideGeometry::of(double width, double shortestSide, double textScale)
{
    GuideGeometry g;
    g.channelWidth = width >= 600 ? std::clamp(0.23 * width, 260.0, 340.0) : std::clamp(0.48 * width, 190.0, 240.0);
    // Keeps at least 600 for the time area: a width of 400 gives a channel column of 192 and a
    // total of 792, which scrolls sideways; 1300 gives 299 and needs no extra.
    g.totalWidth = std::max(g.channelWidth + 600, width);
    g.timeWidth = g.totalWidth - g.channelWidth;
    // At scale 1 a shortest side of 500 gives 42 + 24 = 66; the floor of 64 takes over at smaller
    // text scales.
    g.rowHeight = std::max(64.0, 42 * textScale + (shortestSide < 600 ? 24 : 28));
    return g;
}

double timeX(Instant windowStart, Instant instant, double timeWidth)
{
    const double seconds = double(wholeSecondsBetween(windowStart, instant));
    return std::clamp(seconds / double(kWindowSeconds) * timeWidth, 0.0, timeWidth);
}

std::optional<double> clockLineX(Instant windowStart, Instant now, double timeWidth)
{
    // Not clamped like timeX, since a clamped x would pin the line to an edge when the present is
    // outside the window.
    const double x = double(wholeSecondsBetween(windowStart, now)) / double(kWindowSeconds) * timeWidth;
    if (x < 0 || x > timeWidth)
        return std::nullopt;
    return x;
}

QList<GuideBlock> rowBlocks(const QList<EpgGridSegment> &segments, const GuideWindow &window, double timeWidth,
                            double rowHeight)
{
    QList<GuideBlock> blocks;
    blocks.reserve(segments.size());
    for (const EpgGridSegment &segment : segments) {
        const double left = timeX(window.start, segment.start, timeWidth);
        const double right = timeX(window.start, segment.end, timeWidth);
        // Measured before the 6 px gap is taken off, so a segment of exactly 8 px yields a 2 px
        // block. Segments wholly outside the window clamp to zero width and drop out here.
        if (right - left < kMinimumBlockWidth)
            continue;
        // The end is exclusive: when one programme ends at `now` and the next starts then, the
        // later one is current.
        GuideBlock block{QRectF(left, 2, std::max(1.0, right - left - 6), std::max(0.0, rowHeight - 4)),
                         segment.program, segment.start <= window.now && segment.end > window.now};
        blocks.append(std::move(block));
    }
    return blocks;
}

double dividerX(int column, double timeWidth)
{
    return column * timeWidth / kColumns;
}

bool platformUses24HourClock()
{
    const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    return !format.contains(QLatin1String("ap"), Qt::CaseInsensitive);
}

QString clockTime(const AppLocalizations &texts, Instant instant, bool use24Hour)
{
    const QTime time = localTime(instant).time();
    if (use24Hour)
        return texts.formatTime(time, QStringLiteral("HH:mm"));
    return texts.formatTime(time, QStringLiteral("h:mm AP"));
}

QString shortDate(const AppLocalizations &texts, Instant instant)
{
    return texts.formatDate(localTime(instant).date(), QLocale::ShortFormat);
}

} // namespace kestro::guide
