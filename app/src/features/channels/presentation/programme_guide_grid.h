#pragma once

// The programme guide of the Live TV tab: one row per channel, a three-hour window of half-hour columns,
// a block per programme placed by its times and a line at the present moment. The window starts at the
// current half hour, follows the clock once a minute and pages by three hours either way.
//
// How a page embeds it: make one `EpgGrid` in the area it gives the guide (the grid fills what its
// parent gives it), then hand it its inputs whenever they change, which only repaints; the window stays
// where it is:
//
//     auto *grid = new EpgGrid(area);   // clock and timers: the window's, from appEnvironmentProvider
//     grid->setOnOpen([this](const Channel &c) { openChannel(c, true); });
//     grid->setOnToggleFavorite([this](const Channel &c) { toggleFavorite(c); });
//     grid->setChannels(guideChannels);            // the chosen category's channels, in order
//     grid->setTimeline(binding.watch(epgTimelineProvider));
//     grid->setFavoriteIds(favouriteIds);
//     grid->setHeaders(binding.watch(playbackHeadersProvider));   // for the channel logos
//
// The grid reads no provider. A new grid starts following the clock again.

#include "features/channels/application/guide_grid_rules.h"
#include "features/channels/domain/channel.h"
#include "features/epg/domain/epg_timeline.h"
#include "features/player/application/playback_source.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace kestro {

class AppButton;
class AppIconButton;
class AppMarqueeText;
class ChannelLogoState;
class Clock;
class NetworkImageLoader;
class ScheduledTimer;
class TimerScheduler;

// The painted, scrolling part of the guide under its header: the column header and the rows. Only the
// rows in view are asked for their segments and painted; the whole grid is T wide and scrolls sideways
// when the view is narrower. Right-to-left windows mirror it: the channel column on the right and time
// running to the left.
class EpgGridBody : public QAbstractScrollArea {
    Q_OBJECT
public:
    // What lies under a point of the viewport.
    struct Hit {
        enum class Kind { none, channel, favorite, block };
        Kind kind = Kind::none;
        int row = -1;
        std::optional<EpgProgram> program;
    };

    explicit EpgGridBody(QWidget *parent, TimerScheduler *timers, NetworkImageLoader *loader);
    ~EpgGridBody() override;

    void setChannels(const QList<Channel> &channels);
    void setTimeline(std::shared_ptr<EpgTimeline> timeline);
    void setFavoriteIds(const QSet<QString> &ids);
    void setHeaders(const PlaybackHeaders &headers);
    void setWindow(const guide::GuideWindow &window);
    void setUse24HourClock(bool use24Hour);
    void setOnOpen(std::function<void(const Channel &)> onOpen) { _onOpen = std::move(onOpen); }
    void setOnToggleFavorite(std::function<void(const Channel &)> onToggle) { _onToggleFavorite = std::move(onToggle); }

    const QList<Channel> &channels() const { return _channels; }
    const guide::GuideWindow &window() const { return _window; }
    guide::GuideGeometry geometry() const;
    // The texts of the six column labels.
    QStringList columnLabels() const;
    // The blocks of a row, as painted (time-area coordinates, left to right).
    QList<guide::GuideBlock> blocksOf(int row) const;
    // The tooltip of a block: its programme's start and title.
    QString tooltipOf(const EpgProgram &program) const;
    // Where a viewport point lands.
    Hit hitAt(QPoint viewportPosition) const;
    // Viewport rectangles of a row's channel cell, favourite button and a block.
    QRectF channelCellRect(int row) const;
    QRectF favoriteRect(int row) const;
    QRectF blockRect(int row, const guide::GuideBlock &block) const;
    // The clock line's x in the viewport for a row, when it is drawn.
    std::optional<double> clockLineViewX() const;
    // The rows the last paint drew, [first, last).
    std::pair<int, int> paintedRows() const { return _paintedRows; }
    int currentRow() const { return _currentRow; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // What one paint reads of the theme and the window, looked up once per paint.
    struct PaintStyle;
    // Laid-out lines of text by text, font and width, so that a frame lays out only what is new.
    struct TextCache;

    void updateScrollRange();
    bool rightToLeft() const { return layoutDirection() == Qt::RightToLeft; }
    // Content x (left to right, T wide) to viewport x and back.
    double toView(double contentX) const;
    QRectF toView(const QRectF &content) const;
    double horizontalOrigin() const;
    double rowTop(int row) const;
    int rowAt(double viewportY) const;
    void paintColumnHeader(QPainter &painter, const guide::GuideGeometry &g, const PaintStyle &style);
    void paintRow(QPainter &painter, int row, const guide::GuideGeometry &g, const PaintStyle &style);
    static void paintHighlight(QPainter &painter, const QRectF &box, double radius, bool focused,
                               const PaintStyle &style);
    // One line of text at the box's leading edge, centred vertically, cut with an ellipsis.
    void drawLine(QPainter &painter, const QRectF &box, const QString &text, const QFont &font, const QColor &color,
                  Qt::LayoutDirection direction);
    ChannelLogoState &logoFor(const Channel &channel);
    void repaintRow(int row);
    void setHover(Hit hit);
    void moveCurrent(int row);

    TimerScheduler *_timers;
    NetworkImageLoader *_loader;
    QList<Channel> _channels;
    QHash<QString, int> _rowOf;
    std::shared_ptr<EpgTimeline> _timeline;
    QSet<QString> _favoriteIds;
    PlaybackHeaders _headers;
    guide::GuideWindow _window;
    bool _use24Hour = true;
    std::function<void(const Channel &)> _onOpen;
    std::function<void(const Channel &)> _onToggleFavorite;

    // The geometry for the viewport width it was worked out for; made again after a resize or a
    // change of fonts or scale.
    mutable std::optional<guide::GuideGeometry> _geometry;
    mutable int _geometryWidth = -1;
    std::unique_ptr<TextCache> _texts;
    std::unordered_map<QString, std::unique_ptr<ChannelLogoState>> _logos;
    std::deque<QString> _logoOrder;
    Hit _hover;
    Hit _pressed;
    int _currentRow = -1;
    std::pair<int, int> _paintedRows{0, 0};
};

// The guide: its header ("Live Guide", the previous page, the date of the window that returns to the
// present, the next page) above the body. Clock, timers and image loader are injectable; by default
// the system clock, Qt timers and the process's image loader.
class EpgGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds tickInterval{60000};

    explicit EpgGrid(QWidget *parent = nullptr, const Clock *clock = nullptr, TimerScheduler *timers = nullptr,
                     NetworkImageLoader *loader = nullptr);
    ~EpgGrid() override;

    void setChannels(const QList<Channel> &channels);
    void setTimeline(std::shared_ptr<EpgTimeline> timeline);
    void setFavoriteIds(const QSet<QString> &ids);
    void setHeaders(const PlaybackHeaders &headers);
    void setOnOpen(std::function<void(const Channel &)> onOpen);
    void setOnToggleFavorite(std::function<void(const Channel &)> onToggle);
    // The platform's preference unless set.
    void setUse24HourClock(bool use24Hour);

    // The window's actions: three hours back or forward (paged), and back to the present (following).
    void previousPage();
    void nextPage();
    void returnToNow();
    // What the minute ticker runs: a new now, and a followed window moves on.
    void tick();

    const guide::GuideWindow &window() const { return _window; }
    EpgGridBody *body() const { return _body; }
    AppIconButton *previousButton() const { return _previous; }
    AppIconButton *nextButton() const { return _next; }
    AppButton *dateButton() const { return _date; }
    AppMarqueeText *titleText() const { return _title; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void apply();
    void scheduleTick();
    void retranslate();

    const Clock *_clock;
    TimerScheduler *_timers;
    guide::GuideWindow _window;
    std::unique_ptr<ScheduledTimer> _ticker;
    AppMarqueeText *_title = nullptr;
    AppIconButton *_previous = nullptr;
    AppButton *_date = nullptr;
    AppIconButton *_next = nullptr;
    EpgGridBody *_body = nullptr;
};

} // namespace kestro
