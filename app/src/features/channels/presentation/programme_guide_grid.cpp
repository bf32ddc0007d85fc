/*
 * Paints a programme timetable for a list of channels and turns mouse and key input into opening a
 * channel or toggling a favourite. EpgGrid holds the time window and the header buttons; paging
 * and clock ticks change that window, and apply() passes it to EpgGridBody. The body draws rows,
 * blocks and column header itself on one viewport, so painting, hit tests and tooltips must all
 * take their rectangles from the same geometry, scroll values and blocksOf(). Rectangles are built
 * left to right in content coordinates, and toView() then applies the horizontal scroll and the
 * right-to-left mirroring. The body caches geometry, laid-out texts and logos, and whatever makes
 * these stale has to reset them.
 */
#include "features/channels/presentation/programme_guide_grid.h"

#include "animation/ticker_mode.h"
#include "buttons/app_button.h"
#include "buttons/app_icon_button.h"
#include "core/theme/app_layout.h"
#include "core/theme/app_theme_context.h"
#include "widgets/app_media_grid_card.h"
#include "features/channels/presentation/channel_logo.h"
#include "focus/input_modality.h"
#include "grid/overlay_scroll_bar_style.h"
#include "images/network_image_loader.h"
#include "kit/kestro_icons.h"
#include "kit/kit_text.h"
#include "l10n/app_localizations.h"
#include "ports/timer_scheduler.h"
#include "text/app_marquee_text.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStaticText>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace kestro {

namespace {

constexpr KestroIcon kChevronLeft{0xe5cb};
constexpr int kLogoCacheLimit = 256;
// The cell insets, the gap and the button size feed both the hit areas and the painting of the
// channel column, so a change here moves the two together.
constexpr double kCellInsetX = 10;
constexpr double kCellInsetY = 8;
constexpr double kLogoSize = 32;
constexpr double kLogoRadius = 6;
constexpr double kGap = 8;
constexpr double kFavoriteSize = 44;
constexpr double kCellRadius = 14;
constexpr double kBlockRadius = 8;
constexpr double kBlockPaddingX = 6;
constexpr double kBlockPaddingY = 2;
constexpr double kClockLineWidth = 2;

QString previousPageText(const QWidget *widget)
{
    return kitText(widget, QStringLiteral("Previous page"), QStringLiteral("Page précédente"),
                   QStringLiteral("Página anterior"), QStringLiteral("الصفحة السابقة"));
}

QString nextPageText(const QWidget *widget)
{
    return kitText(widget, QStringLiteral("Next page"), QStringLiteral("Page suivante"),
                   QStringLiteral("Página siguiente"), QStringLiteral("الصفحة التالية"));
}


} // namespace

// ---- body

EpgGridBody::EpgGridBody(QWidget *parent, TimerScheduler *timers, NetworkImageLoader *loader)
    : QAbstractScrollArea(parent), _timers(timers ? timers : &QtTimerScheduler::instance()),
      _loader(loader ? loader : &NetworkImageLoader::instance()), _texts(std::make_unique<TextCache>())
{
    setObjectName(QStringLiteral("epg-grid-body"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without tracking, move events arrive only while a button is held, and the hover highlight
    // would not follow the pointer.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    OverlayScrollBarStyle::install(this);
    // The focus highlight depends on the input modality, so switching between pointer and keyboard
    // has to repaint even when no row has changed.
    connect(&InputModalityTracker::instance(), &InputModalityTracker::modalityChanged, viewport(),
            qOverload<>(&QWidget::update));
}

EpgGridBody::~EpgGridBody() = default;

void EpgGridBody::setChannels(const QList<Channel> &channels)
{
    // This compares the shared data, not the contents. Passing the same list again costs nothing,
    // while an equal list that was built separately goes through the whole update.
    if (_channels.isSharedWith(channels))
        return;
    _channels = channels;
    // Maps a channel id to its row, so that a logo that finishes loading can find the row to
    // repaint. If an id occurs twice, the later row wins.
    _rowOf.clear();
    _rowOf.reserve(channels.size());
    for (int i = 0; i < channels.size(); ++i)
        _rowOf.insert(channels[i].id, i);
    // Keeps the current row inside the new list: row 12 becomes 9 when ten channels remain, and
    // -1, meaning no current row, when none do. keyPressEvent relies on this when it indexes
    // _channels.
    if (_currentRow >= channels.size())
        _currentRow = channels.isEmpty() ? -1 : int(channels.size()) - 1;
    // The hover holds a row index into the old list, which may now belong to another channel.
    _hover = {};
    updateScrollRange();
    viewport()->update();
}

void EpgGridBody::setTimeline(std::shared_ptr<EpgTimeline> timeline)
{
    // The comparison is by pointer, so a timeline that was altered in place causes no repaint
    // here; a new object does.
    if (timeline == _timeline)
        return;
    _timeline = std::move(timeline);
    viewport()->update();
}

void EpgGridBody::setFavoriteIds(const QSet<QString> &ids)
{
    if (ids == _favoriteIds)
        return;
    _favoriteIds = ids;
    viewport()->update();
}

void EpgGridBody::setHeaders(const PlaybackHeaders &headers)
{
    if (headers == _headers)
        return;
    _headers = headers;
    // New headers make new requests: logos load again as their rows are painted.
    _logos.clear();
    // The queue names the ids held in _logos, so both are emptied together. A leftover id would be
    // queued a second time once its logo is loaded again, and the older entry could then evict the
    // fresh logo.
    _logoOrder.clear();
    viewport()->update();
}

void EpgGridBody::setWindow(const guide::GuideWindow &window)
{
    _window = window;
    viewport()->update();
}

void EpgGridBody::setUse24HourClock(bool use24Hour)
{
    _use24Hour = use24Hour;
    viewport()->update();
}

// Lines already elided and laid out, so that scrolling does not shape the same text again. The
// colour is not part of the key because it comes from the painter's pen at drawing time. Whatever
// alters the layout itself has to be in the key.
struct EpgGridBody::TextCache {
    static constexpr int limit = 4096;
    struct Key {
        QString text;
        QString font;
        int width = 0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key &key) const noexcept
        {
            return qHashMulti(0, key.text, key.font, key.width, int(key.direction));
        }
    };
    std::unordered_map<Key, QStaticText, KeyHash> lines;
};

void EpgGridBody::drawLine(QPainter &painter, const QRectF &box, const QString &text, const QFont &font,
                           const QColor &color, Qt::LayoutDirection direction)
{
    if (box.width() <= 0 || text.isEmpty())
        return;
    // The width is cut to whole pixels, so boxes 120.2 and 120.7 px wide share one entry. Eliding
    // to 120 fits both.
    TextCache::Key key{text, font.key(), int(box.width()), direction};
    auto it = _texts->lines.find(key);
    if (it == _texts->lines.end()) {
        // A full cache is emptied at once instead of entry by entry. The lines still in view are
        // laid out again as they are next drawn.
        if (_texts->lines.size() >= TextCache::limit)
            _texts->lines.clear();
        const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, key.width);
        QStaticText line(shown);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(direction);
        line.setTextOption(option);
        // The default format guesses, and a title that contains markup characters could be laid
        // out as rich text.
        line.setTextFormat(Qt::PlainText);
        line.setPerformanceHint(QStaticText::AggressiveCaching);
        // Does the layout now, for this font and an unscaled painter. Drawing with another font or
        // scale would make Qt lay the text out again, which is why the font is part of the key.
        line.prepare(QTransform(), font);
        it = _texts->lines.emplace(std::move(key), std::move(line)).first;
    }
    const QSizeF size = it->second.size();
    const double x = direction == Qt::RightToLeft ? box.right() - size.width() : box.left();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawStaticText(QPointF(x, box.top() + (box.height() - size.height()) / 2), it->second);
}

// Theme values, fonts and line heights gathered once per paint event and handed to each row, so
// the row loop does not look them up again. The texts pointer is borrowed for the length of that
// paint.
struct EpgGridBody::PaintStyle {
    AppThemeTokens tokens;
    ChannelLogoColors logoColors;
    const AppLocalizations *texts = nullptr;
    QFont header;
    QFont title;
    QFont time;
    QFont name;
    double titleHeight = 0;
    double timeHeight = 0;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    bool keyboard = false;
};

// Builds the geometry on demand and keeps it while the viewport width stays the same. The shortest
// side and the display scale also go into it but are not compared here, so an event that may
// change them has to reset _geometry, as resizeEvent and changeEvent do.
guide::GuideGeometry EpgGridBody::geometry() const
{
    const int width = viewport()->width();
    if (!_geometry || _geometryWidth != width) {
        _geometry = guide::GuideGeometry::of(width, AppLayout::of(this).shortestSide(),
                                             AppThemeContext::displayScale(this));
        _geometryWidth = width;
    }
    return *_geometry;
}

// One label per column, each 1800 seconds after the one before. A window that starts on the hour
// is labelled on the hour, at half past, on the next hour and so on.
QStringList EpgGridBody::columnLabels() const
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    QStringList labels;
    for (int i = 0; i < guide::kColumns; ++i)
        labels << guide::clockTime(texts, _window.start + Instant(i) * 1800 * guide::kMicrosPerSecond, _use24Hour);
    return labels;
}

// Gives the row's programme blocks with rectangles relative to the time area and the row's top;
// blockRect() moves them into place. An invalid row or a missing timeline gives an empty list. The
// blocks are built anew on each call, and hit tests call this too, so it runs while the pointer
// moves.
QList<guide::GuideBlock> EpgGridBody::blocksOf(int row) const
{
    if (row < 0 || row >= _channels.size() || !_timeline)
        return {};
    const guide::GuideGeometry g = geometry();
    const QList<EpgGridSegment> segments = _timeline->gridSegments(_channels[row], _window.start, _window.end());
    return guide::rowBlocks(segments, _window, g.timeWidth, g.rowHeight);
}

QString EpgGridBody::tooltipOf(const EpgProgram &program) const
{
    return guide::clockTime(AppLocalizations::of(this), program.start(), _use24Hour) + QStringLiteral(" · ")
        + program.title();
}

// Has to run after a change of row count, viewport size or geometry. Each maximum is the content
// less the part that shows: 6000 px of rows in a 560 px area scroll up to 5440. Content that fits
// gives 0, and the bar, shown as needed, goes away.
void EpgGridBody::updateScrollRange()
{
    const guide::GuideGeometry g = geometry();
    const int viewportWidth = viewport()->width();
    const int contentHeight = int(std::ceil(_channels.size() * g.rowHeight));
    // The column header lies inside the viewport but does not scroll vertically, so its height is
    // not available to the rows.
    const int rowsHeight = std::max(0, viewport()->height() - int(guide::kColumnHeaderHeight));
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(g.totalWidth)) - viewportWidth));
    horizontalScrollBar()->setPageStep(viewportWidth);
    horizontalScrollBar()->setSingleStep(40);
    verticalScrollBar()->setRange(0, std::max(0, contentHeight - rowsHeight));
    verticalScrollBar()->setPageStep(rowsHeight);
    verticalScrollBar()->setSingleStep(int(g.rowHeight));
}

double EpgGridBody::horizontalOrigin() const
{
    // The viewport's left edge in content coordinates (content laid out left to right, T wide). A
    // right-to-left grid starts at its right end, where the channel column is.
    const double value = horizontalScrollBar()->value();
    if (!rightToLeft())
        return value;
    // The scroll value runs the other way here. With 1600 px of content in a 1000 px viewport,
    // value 0 gives origin 600, the right end, and value 600 gives origin 0.
    return std::max(0.0, geometry().totalWidth - viewport()->width()) - value;
}

double EpgGridBody::toView(double contentX) const
{
    // Continuing that example, the channel column's outer edge at content x 0 is mirrored to 1600,
    // and less the origin of 600 it lands at 1000, the right edge of the viewport.
    const double total = geometry().totalWidth;
    const double mirrored = rightToLeft() ? total - contentX : contentX;
    return mirrored - horizontalOrigin();
}

// Converts only the horizontal extent. Top and height pass through unchanged, so callers give a
// top that is already in viewport coordinates, usually from rowTop(). Mirroring swaps the two
// edges, hence the minimum and the absolute difference.
QRectF EpgGridBody::toView(const QRectF &content) const
{
    const double a = toView(content.left());
    const double b = toView(content.right());
    return QRectF(std::min(a, b), content.top(), std::abs(b - a), content.height());
}

double EpgGridBody::rowTop(int row) const
{
    return guide::kColumnHeaderHeight + row * geometry().rowHeight - verticalScrollBar()->value();
}

// The inverse of rowTop(). With rows of 60 px, a point 130 px below the header is in row 2, and in
// row 3 once scrolled by 60. Points in the header give -1, so a row that has scrolled beneath it
// cannot be hit, and so do points below the last row.
int EpgGridBody::rowAt(double viewportY) const
{
    if (viewportY < guide::kColumnHeaderHeight)
        return -1;
    const double y = viewportY - guide::kColumnHeaderHeight + verticalScrollBar()->value();
    const int row = int(std::floor(y / geometry().rowHeight));
    return row >= 0 && row < _channels.size() ? row : -1;
}

QRectF EpgGridBody::channelCellRect(int row) const
{
    // The tappable area: from the cell's inset to 8 px before the favourite button.
    const guide::GuideGeometry g = geometry();
    const double top = rowTop(row);
    // For a column 220 px wide this leaves 220 - 20 - 8 - 44 = 148, so the cell spans 10 to 158
    // and the favourite button starts at 166. A very narrow column gives 0 instead of a negative
    // width.
    const double width = std::max(0.0, g.channelWidth - 2 * kCellInsetX - kGap - kFavoriteSize);
    return toView(QRectF(kCellInsetX, top + kCellInsetY, width, g.rowHeight - 2 * kCellInsetY));
}

QRectF EpgGridBody::favoriteRect(int row) const
{
    const guide::GuideGeometry g = geometry();
    const double top = rowTop(row);
    const double left = g.channelWidth - kCellInsetX - kFavoriteSize;
    return toView(QRectF(left, top + (g.rowHeight - kFavoriteSize) / 2, kFavoriteSize, kFavoriteSize));
}

QRectF EpgGridBody::blockRect(int row, const guide::GuideBlock &block) const
{
    const guide::GuideGeometry g = geometry();
    return toView(block.rect.translated(g.channelWidth, rowTop(row)));
}

// Empty when clockLineX() finds no place for the present time, and paintRow then draws no line.
std::optional<double> EpgGridBody::clockLineViewX() const
{
    const guide::GuideGeometry g = geometry();
    const std::optional<double> x = guide::clockLineX(_window.start, _window.now, g.timeWidth);
    if (!x)
        return std::nullopt;
    return toView(g.channelWidth + *x);
}

// Tests the two fixed areas first, because finding the blocks means building the row's segments. A
// point between the parts still reports its row with kind none, which lets a press there move the
// current row.
EpgGridBody::Hit EpgGridBody::hitAt(QPoint position) const
{
    const int row = rowAt(position.y());
    if (row < 0)
        return {};
    const QPointF point(position);
    if (favoriteRect(row).contains(point))
        return {Hit::Kind::favorite, row, std::nullopt};
    if (channelCellRect(row).contains(point))
        return {Hit::Kind::channel, row, std::nullopt};
    for (const guide::GuideBlock &block : blocksOf(row)) {
        if (blockRect(row, block).contains(point))
            return {Hit::Kind::block, row, block.program};
    }
    return {Hit::Kind::none, row, std::nullopt};
}

// Finds or creates the logo state of a channel. The reference is good until the entry is evicted
// or the cache is cleared, so use it before asking for another logo.
ChannelLogoState &EpgGridBody::logoFor(const Channel &channel)
{
    auto it = _logos.find(channel.id);
    if (it == _logos.end()) {
        // Eviction follows the order of creation, not of last use. It runs before the new entry is
        // added, so the new logo cannot be the one removed.
        while (int(_logos.size()) >= kLogoCacheLimit && !_logoOrder.empty()) {
            _logos.erase(_logoOrder.front());
            _logoOrder.pop_front();
        }
        auto state = std::make_unique<ChannelLogoState>(*_timers, *_loader);
        const QString id = channel.id;
        // The connection captures the id, not the row, because the list may have changed by the
        // time the image arrives. A channel that is no longer listed is ignored.
        connect(state.get(), &ChannelLogoState::changed, this, [this, id] {
            const auto found = _rowOf.constFind(id);
            if (found != _rowOf.cend())
                repaintRow(found.value());
        });
        it = _logos.emplace(channel.id, std::move(state)).first;
        _logoOrder.push_back(channel.id);
    }
    // Runs for cached entries as well, so that changed channel data, headers or pixel ratio reach
    // a state that already exists.
    it->second->sync(channel, _headers,
                     ChannelLogoAddress::cacheWidth(kLogoSize, false, viewport()->devicePixelRatioF()));
    return *it->second;
}

void EpgGridBody::repaintRow(int row)
{
    // The extra pixel covers fractional positions. A row from 100.8 to 161.2 gives 100 for the top
    // and 61 for the height, which ends at 161; one more pixel reaches its lower edge.
    const double top = rowTop(row);
    viewport()->update(QRect(0, int(std::floor(top)), viewport()->width(), int(std::ceil(geometry().rowHeight)) + 1));
}

void EpgGridBody::paintHighlight(QPainter &painter, const QRectF &box, double radius, bool focused,
                                 const PaintStyle &style)
{
    const AppThemeTokens &tokens = style.tokens;
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens.hoverFill);
    painter.drawRoundedRect(box, radius, radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(focused ? tokens.focusBorder : tokens.hoverBorder, 2));
    // A 2 px pen is centred on its path, so insetting by 1 keeps the whole stroke inside the box,
    // and the block's clip does not cut it. The radius shrinks by the same amount to follow the
    // filled corner.
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
}

void EpgGridBody::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const guide::GuideGeometry g = geometry();
    const int height = viewport()->height();
    int first = 0;
    int last = 0;
    if (!_channels.isEmpty()) {
        const double scrolled = verticalScrollBar()->value();
        // Only rows in view are painted. With rows of 60 px, a scroll value of 130 and 500 px
        // below the header, first is 2 and last is ceil(630 / 60) + 1 = 12, exclusive, so row 11
        // is a spare. Both are held within the list.
        first = std::clamp(int(std::floor(scrolled / g.rowHeight)), 0, int(_channels.size()));
        last = std::clamp(int(std::ceil((scrolled + height - guide::kColumnHeaderHeight) / g.rowHeight)) + 1, first,
                          int(_channels.size()));
    }
    PaintStyle style;
    style.tokens = AppThemeContext::appTokens(this);
    style.logoColors = ChannelLogoColors::of(this);
    style.texts = &AppLocalizations::of(this);
    const AppTextTheme text = AppThemeContext::textTheme(this);
    style.header = text.labelMedium.font();
    style.title = text.labelLarge.font();
    style.time = text.labelSmall.font();
    style.name = text.titleSmall.font();
    style.titleHeight = QFontMetricsF(style.title).height();
    style.timeHeight = QFontMetricsF(style.time).height();
    style.direction = layoutDirection();
    style.keyboard = InputModalityTracker::instance().showsFocusHighlight();

    painter.save();
    // The column header paints no background of its own. This clip is what keeps a partly scrolled
    // row from showing through its labels, and the restore after the loop lifts it for the header.
    painter.setClipRect(QRectF(0, guide::kColumnHeaderHeight, viewport()->width(), height));
    for (int row = first; row < last; ++row)
        paintRow(painter, row, g, style);
    painter.restore();
    _paintedRows = {first, last};
    paintColumnHeader(painter, g, style);
}

void EpgGridBody::paintColumnHeader(QPainter &painter, const guide::GuideGeometry &g, const PaintStyle &style)
{
    const AppThemeTokens &tokens = style.tokens;
    const Qt::LayoutDirection direction = style.direction;
    const QFont &font = style.header;
    drawLine(painter, toView(QRectF(kCellInsetX, 0, g.channelWidth - 2 * kCellInsetX, guide::kColumnHeaderHeight)),
             style.texts->text(AppText::liveTV), font, tokens.textSecondary, direction);
    const QStringList labels = columnLabels();
    const double columnWidth = g.timeWidth / guide::kColumns;
    for (int i = 0; i < labels.size(); ++i) {
        // The label starts 6 px after its divider and is 12 px narrower than the column. The top
        // stays 0, so labels follow the horizontal scroll but not the vertical one.
        const QRectF box(g.channelWidth + guide::dividerX(i, g.timeWidth) + 6, 0, columnWidth - 12,
                         guide::kColumnHeaderHeight);
        drawLine(painter, toView(box), labels[i], font, tokens.textMuted, direction);
    }
}

// Paints from back to front, so the order of the steps decides what covers what. The rectangles
// come from the same functions as hitAt() uses, and have to, or clicks would miss what is shown.
void EpgGridBody::paintRow(QPainter &painter, int row, const guide::GuideGeometry &g, const PaintStyle &style)
{
    const AppThemeTokens &tokens = style.tokens;
    const Qt::LayoutDirection direction = style.direction;
    const Channel &channel = _channels[row];
    const double top = rowTop(row);
    const bool keyboard = style.keyboard;

    // Time area: the dividers, the blocks, then the clock line over them.
    painter.setPen(QPen(tokens.outline, 1));
    for (int i = 0; i < guide::kColumns; ++i) {
        const double x = toView(g.channelWidth + guide::dividerX(i, g.timeWidth));
        // The half pixel centres a 1 px pen on a pixel column; at a whole x, antialiasing would
        // otherwise spread the line over two columns.
        painter.drawLine(QPointF(x + 0.5, top), QPointF(x + 0.5, top + g.rowHeight));
    }
    const QFont &titleFont = style.title;
    const QFont &timeFont = style.time;
    const double titleHeight = style.titleHeight;
    const double timeHeight = style.timeHeight;
    for (const guide::GuideBlock &block : blocksOf(row)) {
        const QRectF box = blockRect(row, block);
        // The block's clip is intersected with the one from paintEvent, so a block partly under
        // the column header stays cut there. The restore at the end of the loop removes it before
        // the next block.
        painter.save();
        // A rectangle clip is cheap; the texts are cut to the block's inner width anyway.
        painter.setClipRect(box, Qt::IntersectClip);
        painter.setPen(Qt::NoPen);
        painter.setBrush(block.current ? withOpacity(tokens.accent, 0.22) : tokens.raisedFill);
        painter.drawRoundedRect(box, kBlockRadius, kBlockRadius);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(block.current ? tokens.accent : tokens.outline, 1));
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kBlockRadius, kBlockRadius);
        // Takes 10 px off each side, so a 100 px block has 80 px for text. At 20 px or less the
        // width is no longer positive and drawLine() draws nothing, leaving a bare block.
        const QRectF inner = box.adjusted(kBlockPaddingX + 4, kBlockPaddingY, -kBlockPaddingX - 4, -kBlockPaddingY);
        // Centres the two lines as a pair. If they are taller than the block, they start at its
        // inner top and the clip cuts the rest.
        const double contentTop = inner.top() + std::max(0.0, (inner.height() - titleHeight - timeHeight) / 2);
        drawLine(painter, QRectF(inner.left(), contentTop, inner.width(), titleHeight), block.program.title(),
                 titleFont, tokens.textPrimary, direction);
        drawLine(painter, QRectF(inner.left(), contentTop + titleHeight, inner.width(), timeHeight),
                 guide::clockTime(*style.texts, block.program.start(), _use24Hour), timeFont,
                 tokens.textMuted, direction);
        // The blocks are rebuilt for each paint, so the hovered one is recognised by its row and
        // start time, not by identity.
        const bool hovered = _hover.kind == Hit::Kind::block && _hover.row == row && _hover.program
            && _hover.program->start() == block.program.start();
        if (hovered)
            paintHighlight(painter, box, kBlockRadius, false, style);
        painter.restore();
    }
    if (const std::optional<double> x = clockLineViewX()) {
        // Each row paints its own piece, and the pieces of neighbouring rows join into one line.
        // At x = 300 it covers 299 to 301.
        painter.fillRect(QRectF(*x - kClockLineWidth / 2, top, kClockLineWidth, g.rowHeight), tokens.accent);
    }

    // Channel cell: its highlight, the logo, the name and the favourite button.
    const QRectF cell = channelCellRect(row);
    const bool cellHovered = _hover.kind == Hit::Kind::channel && _hover.row == row;
    // The focus ring needs keyboard modality as well as focus. If the cell is also hovered, the
    // focus border is the one drawn.
    const bool cellFocused = keyboard && hasFocus() && _currentRow == row;
    if (cellHovered || cellFocused)
        paintHighlight(painter, cell, kCellRadius, cellFocused, style);
    const double logoTop = cell.top() + (cell.height() - kLogoSize) / 2;
    const QRectF logoBox = direction == Qt::RightToLeft
        ? QRectF(cell.right() - 6 - kLogoSize, logoTop, kLogoSize, kLogoSize)
        : QRectF(cell.left() + 6, logoTop, kLogoSize, kLogoSize);
    ChannelLogoPaint::paint(painter, logoBox, kLogoRadius, false, channel, logoFor(channel), style.logoColors);
    // The name takes what the logo leaves. In a cell from 10 to 158 the logo lies at 16 to 48 and
    // the name at 56 to 152, which is 96 px; right to left, the same gaps are mirrored.
    const QRectF nameBox = direction == Qt::RightToLeft
        ? QRectF(cell.left() + 6, cell.top(), logoBox.left() - kGap - cell.left() - 6, cell.height())
        : QRectF(logoBox.right() + kGap, cell.top(), cell.right() - 6 - logoBox.right() - kGap, cell.height());
    drawLine(painter, nameBox, channel.name, style.name, tokens.textPrimary, direction);
    AppMediaGridCardPaint::paintFavorite(painter, favoriteRect(row), _favoriteIds.contains(channel.id),
                                         _hover.kind == Hit::Kind::favorite && _hover.row == row, tokens);

    // The row frame: a border around the whole row and the line that closes the channel column.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(tokens.outline, 1));
    const QRectF frame = toView(QRectF(0, top, g.totalWidth, g.rowHeight));
    painter.drawRect(frame.adjusted(0.5, 0.5, -0.5, -0.5));
    const double split = toView(g.channelWidth - 1);
    painter.drawLine(QPointF(split + 0.5, top), QPointF(split + 0.5, top + g.rowHeight));
}

void EpgGridBody::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    _geometry.reset(); // the window's shortest side may have changed too
    // Rebuilds the geometry through geometry(), so the reset has to come first.
    updateScrollRange();
}

void EpgGridBody::scrollContentsBy(int, int)
{
    // Moving the existing pixels would carry the column header along with the rows, so the
    // viewport is painted again from the new scroll values.
    viewport()->update();
}

void EpgGridBody::setHover(Hit hit)
{
    // A hit counts as the same if kind, row and programme start agree, with -1 standing for no
    // programme. Moving within one block therefore repaints nothing.
    if (hit.kind == _hover.kind && hit.row == _hover.row
        && (hit.program ? hit.program->start() : -1) == (_hover.program ? _hover.program->start() : -1))
        return;
    const int before = _hover.row;
    _hover = std::move(hit);
    // The old row loses its highlight and the new one gains it; when both are the same row, one
    // repaint is enough.
    if (before >= 0)
        repaintRow(before);
    if (_hover.row >= 0 && _hover.row != before)
        repaintRow(_hover.row);
    viewport()->setCursor(_hover.kind == Hit::Kind::none ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

bool EpgGridBody::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        const auto *help = static_cast<QHelpEvent *>(event);
        const Hit hit = hitAt(help->pos());
        if (hit.kind == Hit::Kind::block && hit.program)
            QToolTip::showText(help->globalPos(), tooltipOf(*hit.program), viewport());
        else if (hit.kind == Hit::Kind::favorite)
            QToolTip::showText(help->globalPos(),
                               appText(this, _favoriteIds.contains(_channels[hit.row].id) ? AppText::removeFavorite
                                                                                          : AppText::addFavorite),
                               viewport());
        else
            QToolTip::hideText();
        return true;
    }
    case QEvent::Leave:
        // No more move events come once the pointer is outside, so without this the last hovered
        // part would stay highlighted.
        setHover({});
        break;
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void EpgGridBody::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    // The press is only remembered here; mouseReleaseEvent decides whether it becomes a click.
    _pressed = hitAt(event->position().toPoint());
    setFocus(Qt::MouseFocusReason);
    // Comes after setFocus(), because gaining focus may pick a first row by itself and the pressed
    // row has to win.
    if (_pressed.row >= 0)
        moveCurrent(_pressed.row);
}

void EpgGridBody::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    const Hit hit = hitAt(event->position().toPoint());
    // Cleared whatever follows, so a later release cannot be matched with an old press.
    const Hit pressed = std::exchange(_pressed, {});
    // Kind and row have to match, but not the programme: pressing one block and releasing on
    // another in the same row still counts, as both open the same channel.
    if (hit.kind == Hit::Kind::none || hit.kind != pressed.kind || hit.row != pressed.row)
        return;
    // A copy, so the callback's argument stays valid even if the callback replaces the channel
    // list.
    const Channel channel = _channels[hit.row];
    // The favourite button only toggles; the channel cell and every block open the channel live.
    if (hit.kind == Hit::Kind::favorite) {
        if (_onToggleFavorite)
            _onToggleFavorite(channel);
    } else if (_onOpen) {
        _onOpen(channel);
    }
}

void EpgGridBody::mouseMoveEvent(QMouseEvent *event)
{
    setHover(hitAt(event->position().toPoint()));
    QAbstractScrollArea::mouseMoveEvent(event);
}

void EpgGridBody::moveCurrent(int row)
{
    if (_channels.isEmpty())
        return;
    // Callers may overshoot: a page step past the end lands on the last row.
    row = std::clamp(row, 0, int(_channels.size()) - 1);
    const int before = _currentRow;
    _currentRow = row;
    if (before >= 0)
        repaintRow(before);
    // Keep the current row in view.
    const guide::GuideGeometry g = geometry();
    const double rowsHeight = viewport()->height() - guide::kColumnHeaderHeight;
    const double top = row * g.rowHeight;
    // Scrolls by the least amount that shows the whole row. With rows of 60 px in a 500 px area at
    // scroll 0, row 9 ends at 600, so the value becomes 100. A row above the view is aligned to
    // its top instead. Rounding goes outwards so that no fraction of the row is cut off.
    QScrollBar *bar = verticalScrollBar();
    if (top < bar->value())
        bar->setValue(int(std::floor(top)));
    else if (top + g.rowHeight > bar->value() + rowsHeight)
        bar->setValue(int(std::ceil(top + g.rowHeight - rowsHeight)));
    // After the scrolling, because repaintRow() works out the position from the current scroll
    // value.
    repaintRow(row);
}

void EpgGridBody::keyPressEvent(QKeyEvent *event)
{
    // Combinations with these modifiers are left to the base class; Shift alone still reaches the
    // keys below.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return QAbstractScrollArea::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Up:
        if (_currentRow <= 0)
            return event->ignore(); // the key goes on to the header above
        moveCurrent(_currentRow - 1);
        return;
    case Qt::Key_Down:
        // Also holds for an empty list, where both sides are -1, so the key is passed on there
        // too.
        if (_currentRow >= _channels.size() - 1)
            return event->ignore();
        moveCurrent(_currentRow + 1);
        return;
    case Qt::Key_PageUp:
        // Steps by as many whole rows as the viewport height holds: 640 px with rows of 60 gives
        // 10. A viewport lower than one row still moves by 1.
        moveCurrent(_currentRow - std::max(1, int(viewport()->height() / geometry().rowHeight)));
        return;
    case Qt::Key_PageDown:
        moveCurrent(_currentRow + std::max(1, int(viewport()->height() / geometry().rowHeight)));
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
    case Qt::Key_Space:
        if (_currentRow >= 0 && _onOpen)
            _onOpen(_channels[_currentRow]);
        return;
    default:
        return QAbstractScrollArea::keyPressEvent(event);
    }
}

void EpgGridBody::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // On the first focus the row at the top of the view becomes current, so the highlight appears
    // where the user is looking: scrolled by 130 with rows of 60, that is row 2.
    if (_currentRow < 0 && !_channels.isEmpty())
        _currentRow = std::clamp(int(verticalScrollBar()->value() / geometry().rowHeight), 0,
                                 int(_channels.size()) - 1);
    if (_currentRow >= 0)
        repaintRow(_currentRow);
}

void EpgGridBody::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    if (_currentRow >= 0)
        repaintRow(_currentRow);
}

void EpgGridBody::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::LocaleChange:
        // The geometry is dropped before updateScrollRange() so that the ranges come from new
        // values. Lines laid out for the old font or direction may not be asked for again and
        // would only fill the cache.
        _geometry.reset();
        _texts->lines.clear();
        updateScrollRange();
        viewport()->update();
        break;
    default:
        break;
    }
}

// ---- the grid

EpgGrid::EpgGrid(QWidget *parent, const Clock *clock, TimerScheduler *timers, NetworkImageLoader *loader)
    : QWidget(parent), _clock(clock ? clock : &SystemClock::instance()),
      _timers(timers ? timers : &QtTimerScheduler::instance()), _window(guide::GuideWindow::following(_clock->nowMicros()))
{
    setObjectName(QStringLiteral("epg-grid"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    _title = new AppMarqueeText(QString(), this);
    _title->setObjectName(QStringLiteral("epg-grid-title"));
    _title->setTextStyle(AppThemeContext::textTheme(this).titleLarge.withWeight(800));
    header->addWidget(_title, 1);
    // The chevrons point the way time runs: mirrored in a right-to-left window.
    const bool mirrored = isRightToLeft();
    _previous = new AppIconButton({mirrored ? KestroIcons::chevronRight : kChevronLeft, [this] { previousPage(); },
                                   previousPageText(this)},
                                  this);
    _previous->setObjectName(QStringLiteral("epg-previous-page"));
    header->addWidget(_previous);
    // The button shows the date of the window's start and, when pressed, brings the window back to
    // the present.
    _date = new AppButton(QString(), AppButtonVariant::text, [this] { returnToNow(); }, this);
    _date->setObjectName(QStringLiteral("epg-date-button"));
    _date->setButtonHeight(44);
    header->addWidget(_date);
    _next = new AppIconButton({mirrored ? kChevronLeft : KestroIcons::chevronRight, [this] { nextPage(); },
                               nextPageText(this)},
                              this);
    _next->setObjectName(QStringLiteral("epg-next-page"));
    header->addWidget(_next);
    column->addLayout(header);
    // A null loader may be passed on, since the body falls back to the shared instance by itself.
    _body = new EpgGridBody(this, _timers, loader);
    column->addWidget(_body, 1);
    _body->setUse24HourClock(guide::platformUses24HourClock());
    retranslate();
    // Hands the body its first window, before the ticking starts.
    apply();
    scheduleTick();
}

EpgGrid::~EpgGrid() = default;

void EpgGrid::setChannels(const QList<Channel> &channels) { _body->setChannels(channels); }
void EpgGrid::setTimeline(std::shared_ptr<EpgTimeline> timeline) { _body->setTimeline(std::move(timeline)); }
void EpgGrid::setFavoriteIds(const QSet<QString> &ids) { _body->setFavoriteIds(ids); }
void EpgGrid::setHeaders(const PlaybackHeaders &headers) { _body->setHeaders(headers); }
void EpgGrid::setOnOpen(std::function<void(const Channel &)> onOpen) { _body->setOnOpen(std::move(onOpen)); }

void EpgGrid::setOnToggleFavorite(std::function<void(const Channel &)> onToggle)
{
    _body->setOnToggleFavorite(std::move(onToggle));
}

void EpgGrid::setUse24HourClock(bool use24Hour)
{
    _body->setUse24HourClock(use24Hour);
}

void EpgGrid::previousPage()
{
    // Moves the grid's own window; the date label and the body follow only through apply().
    _window.move(-guide::kPageMinutes);
    apply();
}

void EpgGrid::nextPage()
{
    _window.move(guide::kPageMinutes);
    apply();
}

void EpgGrid::returnToNow()
{
    _window.returnToNow(_clock->nowMicros());
    apply();
}

void EpgGrid::tick()
{
    // The window is given the new time, and apply() runs even if its start is unchanged, because
    // the clock line is placed from the window's present time.
    _window.tick(_clock->nowMicros());
    apply();
}

// Each timer run starts the next one, so a single call from the constructor keeps the ticking
// going.
void EpgGrid::scheduleTick()
{
    _ticker = _timers->start(tickInterval, [this] {
        // Hidden (another tab, a page above): the minute passes without a rebuild.
        if (isVisible() && TickerMode::isEnabled(this))
            tick();
        // Re-arms even when the tick was skipped; otherwise the guide would stop following the
        // time after being hidden once. A grid shown again catches up at the next tick.
        scheduleTick();
    });
}

// The one step that brings the label and the body in line with _window, so each method that
// changes the window ends with it.
void EpgGrid::apply()
{
    _date->setLabel(guide::shortDate(AppLocalizations::of(this), _window.start));
    _body->setWindow(_window);
}

void EpgGrid::retranslate()
{
    _title->setText(appText(this, AppText::liveGuide));
    // The date is set again as well, since its text is formatted through the localizations.
    _date->setLabel(guide::shortDate(AppLocalizations::of(this), _window.start));
}

void EpgGrid::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange)
        retranslate();
}

} // namespace kestro
