/*
 * Draws what is on air and what comes next in two widgets, a progress block and a guide row. Both
 * derive their state from a programme's start and end and a clock read at the time of use, with
 * Instants in microseconds since the epoch. The titles are child marquees placed by relayout(),
 * while paintEvent() draws the rest around them, so the two have to use the same measurements.
 * Left and right are worked out by hand for right-to-left layouts. A null clock means the system
 * clock.
 */
#include "player/programme_views.h"

#include "core/theme/app_theme.h"
#include "core/theme/app_theme_context.h"
#include "kit/kit_text.h"
#include "player/player_text.h"
#include "player/reference_playback_action.h"
#include "ports/clock.h"
#include "text/app_marquee_text.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

constexpr QRgb nowLineViolet = 0xFFC1AFFF;
constexpr QRgb darkTrack = 0xFF343849;

// Expects a fraction within 0..1, as programmeProgress() supplies. The fill grows from the reading
// start: a quarter of a bar 200 wide covers 0 to 50, or 150 to 200 in a right-to-left layout.
// Saving and restoring leaves the caller's pen and brush as they were.
void paintBar(QPainter &painter, const QRectF &rect, double fraction, const QColor &fill, const QColor &track,
              bool rtl)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(track);
    const double radius = rect.height() / 2;
    painter.drawRoundedRect(rect, radius, radius);
    if (fraction > 0) {
        painter.setBrush(fill);
        const double width = rect.width() * fraction;
        painter.drawRoundedRect(QRectF(rtl ? rect.right() - width : rect.left(), rect.top(), width, rect.height()),
                                radius, radius);
    }
    painter.restore();
}

const Clock &clockOr(const Clock *clock)
{
    // The pointer is borrowed, so a clock given to a widget must outlive its use there.
    return clock ? *clock : SystemClock::instance();
}

} // namespace

double programmeProgress(const std::optional<EpgProgram> &programme, Instant now)
{
    if (!programme)
        return 0;
    // Both spans are cut to whole seconds. A programme shorter than a second, or one that ends
    // before it starts, stops here, which also keeps the division below from dividing by zero.
    const qint64 length = (programme->end() - programme->start()) / 1'000'000;
    if (length < 1)
        return 0;
    const qint64 elapsed = (now - programme->start()) / 1'000'000;
    // From 20:00 to 21:00, 20:15 gives 900 / 3600 = 0.25. The clamp holds a time before the start
    // at 0 and one after the end at 1.
    return std::clamp(static_cast<double>(elapsed) / static_cast<double>(length), 0.0, 1.0);
}

// The badge of the programme on air.
QString nowWord(const QWidget *context)
{
    return kitText(context, QStringLiteral("NOW"), QStringLiteral("EN COURS"), QStringLiteral("AHORA"),
                   QStringLiteral("الآن"));
}

QString programmeTime(Instant instant)
{
    return QDateTime::fromMSecsSinceEpoch(instant / 1000, Qt::UTC).toLocalTime().toString(QStringLiteral("HH:mm"));
}

LiveProgrammeProgress::LiveProgrammeProgress(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _title = makePlayerMarquee(this, playerTextStyle(14, 600));
    _title->setObjectName(QStringLiteral("live-programme-title"));
    _title->setTextStyle(playerTextStyle(15, 700));
    _nextTitle = makePlayerMarquee(this, playerTextStyle(14, 600));
    _nextTitle->setObjectName(QStringLiteral("live-programme-next-title"));
    _nextTitle->setTextStyle(playerTextStyle(13, 500, QColor::fromRgba(0xD9FFFFFF)));
    _nextTitle->setTextAlign(Qt::AlignTrailing | Qt::AlignVCenter);
    setProgrammes(std::nullopt, std::nullopt);
}

void LiveProgrammeProgress::setProgrammes(std::optional<EpgProgram> current, std::optional<EpgProgram> next)
{
    _current = std::move(current);
    _next = std::move(next);
    _title->setText(currentTitle());
    _nextTitle->setText(_next ? _next->title() : QString());
    _nextTitle->setVisible(_next.has_value());
    // The height depends on whether there is a current programme. relayout() is called directly as
    // well, because a change of the next programme alone moves the titles without any resize.
    updateGeometry();
    relayout();
    update();
}

void LiveProgrammeProgress::setClock(const Clock *clock)
{
    _clock = clock;
    update();
}

Instant LiveProgrammeProgress::now() const
{
    return clockOr(_clock).nowMicros();
}

double LiveProgrammeProgress::progress() const
{
    return programmeProgress(_current, now());
}

QString LiveProgrammeProgress::nowLine() const
{
    if (!_current)
        return liveWord(this);
    return kitText(this, QStringLiteral("NOW · "), QStringLiteral("EN COURS · "), QStringLiteral("AHORA · "),
                   QStringLiteral("الآن · ")) + programmeTime(_current->start()) + QStringLiteral(" – ") +
           programmeTime(_current->end());
}

QString LiveProgrammeProgress::currentTitle() const
{
    return _current ? _current->title()
                    : kitText(this, QStringLiteral("No programme information"),
                              QStringLiteral("Aucune information sur le programme"),
                              QStringLiteral("Sin información del programa"),
                              QStringLiteral("لا توجد معلومات عن البرنامج"));
}

QString LiveProgrammeProgress::nextLine() const
{
    return _next ? kitText(this, QStringLiteral("NEXT · "), QStringLiteral("À SUIVRE · "),
                           QStringLiteral("A CONTINUACIÓN · "), QStringLiteral("التالي · ")) +
                       programmeTime(_next->start())
                 : QString();
}

double LiveProgrammeProgress::topHeight() const
{
    return playerTextStyle(12, 600).lineHeightPixels() + playerTextStyle(15, 700).lineHeightPixels();
}

int LiveProgrammeProgress::heightForWidth(int) const
{
    // The row of times and bar exists only with a current programme, so the block is shorter
    // without one; the 8 is the gap that paintEvent() leaves above that row.
    return static_cast<int>(std::ceil(topHeight() + (_current ? 8 + playerTextStyle(12, 500).lineHeightPixels() : 0)));
}

QSize LiveProgrammeProgress::sizeHint() const
{
    return {400, heightForWidth(400)};
}

void LiveProgrammeProgress::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void LiveProgrammeProgress::relayout()
{
    const double line = playerTextStyle(12, 600).lineHeightPixels();
    const double titleHeight = playerTextStyle(15, 700).lineHeightPixels();
    // With a next programme the row is split around a gap of 16: at 400 wide each title gets 192.
    // Without one the current title has the full width.
    const int half = _next ? width() / 2 - 8 : width();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    _title->setGeometry(rtl ? width() - half : 0, static_cast<int>(line), half, static_cast<int>(std::ceil(titleHeight)));
    if (_next)
        _nextTitle->setGeometry(rtl ? 0 : width() - half, static_cast<int>(line), half,
                                static_cast<int>(std::ceil(titleHeight)));
}

void LiveProgrammeProgress::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const Qt::Alignment start = rtl ? Qt::AlignRight : Qt::AlignLeft;
    const Qt::Alignment end = rtl ? Qt::AlignLeft : Qt::AlignRight;
    const double line = playerTextStyle(12, 600).lineHeightPixels();
    painter.setFont(playerTextStyle(12, 600).font());
    painter.setPen(QColor::fromRgba(nowLineViolet));
    painter.drawText(QRectF(0, 0, width(), line), start | Qt::AlignVCenter | Qt::TextSingleLine, nowLine());
    if (_next) {
        painter.setFont(playerTextStyle(12, 500).font());
        painter.setPen(AppThemeContext::appTokens(this).textMuted);
        painter.drawText(QRectF(0, 0, width(), line), end | Qt::AlignVCenter | Qt::TextSingleLine, nextLine());
    }
    if (!_current)
        return;
    // Start time, bar, end time: always in reading order of the times.
    const double y = topHeight() + 8;
    const double rowHeight = playerTextStyle(12, 500).lineHeightPixels();
    const QFont timeFont = playerTextStyle(12, 500).font();
    const QFontMetricsF metrics(timeFont);
    const QString startText = programmeTime(_current->start());
    const QString endText = programmeTime(_current->end());
    const double startWidth = metrics.horizontalAdvance(startText);
    const double endWidth = metrics.horizontalAdvance(endText);
    painter.setFont(timeFont);
    painter.setPen(Qt::white);
    // The start time at the reading start, the end time at the other end.
    const double leftWidth = rtl ? endWidth : startWidth;
    const double rightWidth = rtl ? startWidth : endWidth;
    // leftWidth already belongs to whichever time stands on the left, so in a right-to-left layout
    // the end time is drawn here.
    painter.drawText(QRectF(0, y, leftWidth + 1, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, rtl ? endText : startText);
    painter.drawText(QRectF(width() - rightWidth - 1, y, rightWidth + 1, rowHeight), Qt::AlignRight | Qt::AlignVCenter,
                     rtl ? startText : endText);
    // A gap of 10 on each side separates the bar from the times: 400 wide with times of 30 gives a
    // bar of 320 starting at 40. The lower bound avoids a negative width when the times fill the
    // row.
    const QRectF bar(leftWidth + 10, y + rowHeight / 2 - 2, std::max(0.0, width() - startWidth - endWidth - 20), 4);
    paintBar(painter, bar, progress(), AppThemeContext::appTokens(this).accent, QColor::fromRgba(darkTrack), rtl);
}

ProgrammeGuideRow::ProgrammeGuideRow(EpgProgram programme, bool compact, const QString &nextLabel, QWidget *parent)
    : QWidget(parent), _programme(std::move(programme)), _compact(compact), _nextLabel(nextLabel)
{
    setObjectName(QStringLiteral("programme-") + QString::number(_programme.start() / 1000) + QLatin1Char('-') +
                  _programme.title());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _title = makePlayerMarquee(this, playerTextStyle(14, 600));
    _title->setObjectName(QStringLiteral("programme-title"));
    _title->setText(_programme.title());
}

void ProgrammeGuideRow::setClock(const Clock *clock)
{
    _clock = clock;
    // A new clock can change the timing, on which the title's weight and position depend, so a
    // repaint alone is not enough.
    relayout();
    update();
}

Instant ProgrammeGuideRow::now() const
{
    return clockOr(_clock).nowMicros();
}

ProgrammeGuideRow::Timing ProgrammeGuideRow::timingOf(const EpgProgram &programme, Instant now)
{
    // The start belongs to the programme and the end does not: at 21:00 one that ran from 20:00 to
    // 21:00 is past, and a successor starting then is current.
    if (now >= programme.start() && now < programme.end())
        return Timing::current;
    if (now < programme.start())
        return Timing::upcoming;
    return Timing::past;
}

ProgrammeGuideRow::Timing ProgrammeGuideRow::timing() const
{
    return timingOf(_programme, now());
}

double ProgrammeGuideRow::progress() const
{
    // programmeProgress() alone would give 1 for a past programme; here only the current one has
    // progress.
    return timing() == Timing::current ? programmeProgress(_programme, now()) : 0;
}

std::optional<QString> ProgrammeGuideRow::trailingText() const
{
    // Two kinds of nothing are told apart: nullopt means no trailing column at all, an empty
    // string means a column kept blank for a past programme. The current badge is shown at any
    // width, the rest only in a window at least 700 wide.
    const Timing t = timing();
    if (t == Timing::current)
        return nowWord(this);
    const QWidget *w = window();
    if ((w ? w->width() : width()) < 700)
        return std::nullopt;
    return t == Timing::upcoming ? _nextLabel : QString();
}

double ProgrammeGuideRow::scale() const
{
    const QWidget *w = window();
    return ReferencePlaybackAction::scaleFor(w ? w->width() : width());
}

double ProgrammeGuideRow::labelSize() const
{
    // The theme's small label size (already scaled with the user's text size), times s.
    const double size = AppThemeContext::textTheme(this).labelSmall.size;
    return (size > 0 ? size : 11) * scale();
}

double ProgrammeGuideRow::timeColumnWidth() const
{
    return 48 * scale() * AppThemeContext::displayScale(this);
}

double ProgrammeGuideRow::trailingWidth() const
{
    const std::optional<QString> text = trailingText();
    if (!text)
        return 0;
    const QFontMetricsF metrics(playerTextStyle(10, 700).font());
    // Takes the wider of the badge, with 6 of padding on each side, and the next label, whichever
    // of them the row shows, so that the column doesn't change width with the timing. A badge text
    // of 24 and a label of 30 give max(36, 30) + 12 = 48.
    return std::max(metrics.horizontalAdvance(nowWord(this)) + 12, metrics.horizontalAdvance(_nextLabel)) + 12;
}

QSize ProgrammeGuideRow::sizeHint() const
{
    const double content = labelSize() * 1.3 + playerTextStyle(10, 400).lineHeightPixels();
    // The last 6 is empty space under the box, which separates stacked rows; the box is at least
    // 60, so a row asks for at least 66. relayout() and paintEvent() take off the same 6.
    const double box = std::max(60.0, content + 2 * innerPadding());
    return {400, static_cast<int>(std::ceil(box + 6))};
}

QSize ProgrammeGuideRow::minimumSizeHint() const
{
    return {120, sizeHint().height()};
}

void ProgrammeGuideRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ProgrammeGuideRow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The scale and the trailing column depend on the window's width, which may differ from what
    // it was at the last resize.
    relayout();
}

void ProgrammeGuideRow::relayout()
{
    const bool current = timing() == Timing::current;
    // The weight follows the timing, so a programme that goes on air needs another relayout() as
    // well as a repaint.
    _title->setTextStyle(playerTextStyle(labelSize(), current ? 600 : 400));
    const double boxHeight = height() - 6;
    const double titleHeight = labelSize() * 1.3;
    const double left = 12 + timeColumnWidth() + 10;
    const double right = 12 + trailingWidth();
    const double width = std::max(0.0, this->width() - left - right);
    // A current row centres the title together with the gap of 6 and the bar of 3. In a box 60
    // high with a title of 14, the title starts at 18.5 instead of 23.
    const double block = titleHeight + (current ? 3 + 6 : 0);
    const double y = (boxHeight - block) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    _title->setGeometry(static_cast<int>(rtl ? this->width() - left - width : left), static_cast<int>(y),
                        static_cast<int>(width), static_cast<int>(std::ceil(titleHeight)));
}

void ProgrammeGuideRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    const bool current = timing() == Timing::current;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF box(0, 0, width(), height() - 6);
    const QColor fill = current ? lerpColor(tokens.cardFill, Qt::white, 0.06) : tokens.cardFill;
    const QColor border = current ? withOpacity(tokens.accent, 0.55) : tokens.outline;
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    // Maps a left-to-right rectangle to its mirror image: in a row 400 wide, 12 to 60 becomes 340
    // to 388.
    auto mirrored = [&](QRectF r) { return rtl ? QRectF(width() - r.right(), r.top(), r.width(), r.height()) : r; };
    const Qt::Alignment start = rtl ? Qt::AlignRight : Qt::AlignLeft;
    // Time column.
    const double startHeight = labelSize() * 1.3;
    const double endHeight = playerTextStyle(10, 400).lineHeightPixels();
    const double timeTop = (box.height() - startHeight - endHeight) / 2;
    painter.setFont(playerTextStyle(labelSize(), 600).font());
    painter.setPen(Qt::white);
    painter.drawText(mirrored(QRectF(12, timeTop, timeColumnWidth(), startHeight)), start | Qt::AlignVCenter,
                     programmeTime(_programme.start()));
    painter.setFont(playerTextStyle(10, 400).font());
    painter.setPen(tokens.textMuted);
    painter.drawText(mirrored(QRectF(12, timeTop + startHeight, timeColumnWidth(), endHeight)), start | Qt::AlignVCenter,
                     programmeTime(_programme.end()));
    if (current) {
        const QRect title = _title->geometry();
        // QRect::bottom() is the last pixel row inside the rectangle, so 1 is added to reach its
        // edge before the gap of 6. relayout() has already mirrored the title, so its edges are
        // used as they are.
        const QRectF bar(title.left(), title.bottom() + 1 + 6, title.width(), 3);
        paintBar(painter, bar, progress(), tokens.accent, QColor::fromRgba(darkTrack), rtl);
    }
    const std::optional<QString> trailing = trailingText();
    if (!trailing)
        return;
    const double width = trailingWidth() - 12;
    const QRectF area = mirrored(QRectF(this->width() - 12 - width, 0, width, box.height()));
    if (current) {
        const QFontMetricsF metrics(playerTextStyle(10, 700).font());
        const double w = metrics.horizontalAdvance(*trailing) + 12;
        // The area may be wider than the badge, which keeps to the outer edge and is 20 high,
        // centred in the box.
        const QRectF badge(rtl ? area.left() : area.right() - w, box.height() / 2 - 10, w, 20);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.accent);
        painter.drawRoundedRect(badge, 6, 6);
        painter.setFont(playerTextStyle(10, 700).font());
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, *trailing);
    } else {
        painter.setFont(playerTextStyle(10, 400).font());
        painter.setPen(tokens.textMuted);
        painter.drawText(area, (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, *trailing);
    }
}

} // namespace kestro
