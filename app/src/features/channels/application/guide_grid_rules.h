#pragma once

// The programme guide's window, geometry and blocks as plain rules, so the grid widget and its tests
// share one definition: a three-hour window that starts at a half hour, rows one channel each, and
// blocks placed by their times.

#include "features/epg/domain/epg_program.h"
#include "features/epg/domain/epg_timeline.h"
#include "ports/clock.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

namespace kestro {

class AppLocalizations;

namespace guide {

inline constexpr Instant kMicrosPerSecond = 1'000'000;
// The window is three hours: six half-hour columns.
inline constexpr qint64 kWindowSeconds = 10800;
inline constexpr int kColumns = 6;
// A page moves the window by three hours.
inline constexpr int kPageMinutes = 180;
inline constexpr double kColumnHeaderHeight = 28;
// Blocks narrower than this get no block.
inline constexpr double kMinimumBlockWidth = 8;

// The UTC instant with the minute rounded down to 0 or 30; seconds and fractions dropped.
Instant floorToHalfHour(Instant instant);

// The window's left edge, its "now" and whether it follows the clock.
struct GuideWindow {
    Instant now = 0;
    Instant start = 0;
    bool followNow = true;

    // Following the clock from `now`.
    static GuideWindow following(Instant now);
    Instant end() const { return start + kWindowSeconds * kMicrosPerSecond; }
    // A tick of the clock: `now` moves; a followed window moves to the current half hour.
    void tick(Instant current);
    // Paging: the window moves by `minutes` and stops following; `now` stays.
    void move(int minutes);
    // Back to the present: following again from `current`.
    void returnToNow(Instant current);
};

// Sizes of the grid from the space below its header and the window's shortest side.
struct GuideGeometry {
    double channelWidth = 0; // C
    double totalWidth = 0;   // T
    double timeWidth = 0;    // A
    double rowHeight = 0;    // R

    // `textScale` scales the 42 px of a row's content.
    static GuideGeometry of(double width, double shortestSide, double textScale = 1.0);
    bool scrollsSideways(double width) const { return totalWidth > width; }
};

// The x of an instant in a time area `timeWidth` wide: whole seconds from the window's start over the
// window's length, clamped to the area.
double timeX(Instant windowStart, Instant instant, double timeWidth);

// The clock line's x, when `now` lies inside the window (0 <= x <= A).
std::optional<double> clockLineX(Instant windowStart, Instant now, double timeWidth);

// One programme block of a row: its box in the row's time area (x from the area's left edge), the
// programme (its own start, also when clipped) and whether it runs at the window's now.
struct GuideBlock {
    QRectF rect;
    EpgProgram program;
    bool current = false;
};

// The blocks of a row `rowHeight` high: segments narrower than 8 px are left out; each block starts at
// its segment's left, 2 px from top and bottom, and is (right − left − 6) wide, at least 1.
QList<GuideBlock> rowBlocks(const QList<EpgGridSegment> &segments, const GuideWindow &window, double timeWidth,
                            double rowHeight);

// The x of the dividers of the six half-hour columns.
double dividerX(int column, double timeWidth);

// ---- times in the interface language

// Whether the platform shows times in 24-hour form (the system locale's short time has no am/pm).
bool platformUses24HourClock();

// The local time of day of an instant in the language's form, in 24-hour or 12-hour form.
QString clockTime(const AppLocalizations &texts, Instant instant, bool use24Hour);
// The local date of an instant as the language's short date.
QString shortDate(const AppLocalizations &texts, Instant instant);

} // namespace guide
} // namespace kestro
