/*
 * Paints a home dashboard tile on one widget and fades its fill and border when the pointer or the
 * focus reaches it. paintEvent classifies the tile from window and tile size, draws the glow and
 * the surface, then hands the text and icon to paintBody. Pointer events, events seen on the
 * parent and application-wide focus changes meet in updateHighlight, which sets new targets for
 * both colour transitions and starts the frame timer that repaints until they end. The corner view
 * is a real child widget, placed by hand rather than by a layout.
 */
#include "focus/home_tile_surface.h"

#include "core/theme/app_theme.h"
#include "focus/hover_lift.h"
#include "ports/clock.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kestro {

namespace {

// A long second line (the reason a download failed) wraps onto at most this many lines.
constexpr int kMaxSecondLines = 4;

QFont textFont(double size, int weight, double letterSpacing = 0)
{
    AppTextStyle style;
    style.size = size;
    style.weight = weight;
    style.letterSpacing = letterSpacing;
    return style.font();
}

// One line of text, shrunk (never grown) to fit box, placed by alignment.
void paintFittedLine(QPainter &painter, const QRectF &box, const QString &text, const QFont &font, const QColor &color,
                     Qt::Alignment alignment)
{
    // Empty text has no width, so it must leave here, before the division by the natural width
    // below.
    if (text.isEmpty() || box.width() <= 0 || box.height() <= 0)
        return;
    const QFontMetricsF metrics(font);
    const QSizeF natural(metrics.horizontalAdvance(text), metrics.height());
    // The tighter direction decides: text 120 wide and 20 high in a box of 60 by 24 gives min(1,
    // 0.5, 1.2) = 0.5. The leading 1.0 stops short text from growing.
    const double scale = std::min({1.0, box.width() / natural.width(), box.height() / natural.height()});
    const QSizeF drawn = natural * scale;
    double x = box.left();
    if (alignment & Qt::AlignHCenter)
        x = box.center().x() - drawn.width() / 2;
    else if (alignment & Qt::AlignRight)
        x = box.right() - drawn.width();
    const double y = box.center().y() - drawn.height() / 2;
    painter.save();
    // The painter is moved and scaled instead of the font, so the text is drawn in its natural
    // size and measures exactly as it did above.
    painter.translate(x, y);
    painter.scale(scale, scale);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRectF(QPointF(0, 0), natural), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter.restore();
}

// One line cut with an ellipsis at the box's width.
// The words of `text` in lines no wider than `width`, at most `maxLines`; what does not fit on the last
// line is cut with an ellipsis there.
QStringList wrappedLines(const QString &text, const QFont &font, double width, int maxLines)
{
    const QFontMetricsF metrics(font);
    // Text that fits, or a width that allows no wrapping, comes back as a single unchanged line,
    // so callers can count on at least one entry.
    if (text.isEmpty() || width <= 0 || metrics.horizontalAdvance(text) <= width)
        return {text};
    QStringList lines;
    QString line;
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString candidate = line.isEmpty() ? words[i] : line + QLatin1Char(' ') + words[i];
        // A word that starts a line is taken even when it is wider than the line; it is not broken
        // here but cut later by paintElidedLine.
        if (line.isEmpty() || metrics.horizontalAdvance(candidate) <= width) {
            line = candidate;
            continue;
        }
        // The current line is the last one allowed and the next word does not fit on it. With a
        // limit of 4 this happens once three lines are finished: the fourth gets all remaining
        // words joined, so the ellipsis shows that text is left out.
        if (lines.size() + 1 == maxLines) {
            const QString rest = line + QLatin1Char(' ') + words.mid(i).join(QLatin1Char(' '));
            lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
            return lines;
        }
        lines.append(line);
        line = words[i];
    }
    // The loop only stores a line when the next word overflows it, so the last one is still
    // pending here.
    lines.append(line);
    return lines;
}

// Keeps the font size and cuts the text, where paintFittedLine shrinks it. The vertical placement
// is added here, so callers pass only the horizontal alignment.
void paintElidedLine(QPainter &painter, const QRectF &box, const QString &text, const QFont &font, const QColor &color,
                     Qt::Alignment alignment)
{
    if (text.isEmpty() || box.width() <= 0)
        return;
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, alignment | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(text, Qt::ElideRight, box.width()));
}

void paintIcon(QPainter &painter, const QRectF &box, KestroIcon icon, double size, const QColor &color)
{
    paintKestroIcon(painter, box, icon, size, color);
}

} // namespace

// Picks one of four looks. A 400 by 800 window is compact: a tile 100 wide is tight and iconOnly,
// one 150 wide is neither tight nor roomy. A 1280 by 720 window is not compact: a tile 90 high is
// tight, one 200 high is roomy. Tightness is judged by width on compact windows and by height on
// the others. A square window counts as not compact.
HomeTileSurface::Classes HomeTileSurface::classify(QSizeF window, QSizeF tile)
{
    Classes c;
    c.windowCompact = window.width() < 700 && window.height() > window.width();
    c.tight = c.windowCompact ? tile.width() < 110 : tile.height() < 95;
    c.iconOnly = c.windowCompact && c.tight;
    c.roomy = !c.windowCompact && !c.tight;
    return c;
}

double HomeTileSurface::cornerRadius(const Classes &c)
{
    // Larger than a tile needs on purpose: paintEvent caps the radius at half the shorter side,
    // which makes the surface round.
    if (c.iconOnly)
        return 999;
    if (c.tight)
        return 12;
    return c.windowCompact ? 18 : 22;
}

QRectF HomeTileSurface::surfaceRect(const Classes &c, QSizeF tile)
{
    const QRectF all(QPointF(0, 0), tile);
    if (c.iconOnly) {
        // Leaves 24 at the bottom for the title and centres a square in the rest: a tile of 100 by
        // 90 has 66 left, so 17 is cut from each side. The lower bound keeps a narrow tile at its
        // full width, the upper one keeps the width of a very low tile from going negative.
        const double side = std::clamp((tile.width() - (tile.height() - 24)) / 2, 0.0, tile.width() / 2);
        return all.adjusted(side, 0, -side, -24);
    }
    // The free 18 at the bottom let the subtitle badge, which paintBody sets on the tile's bottom
    // edge, hang out over the surface's border.
    if (c.roomy)
        return all.adjusted(0, 0, 0, -18);
    return all;
}

double HomeTileSurface::bodyScale(double tileWidth)
{
    // A width of 270 gives 1, 135 would give 0.5 and is raised to 0.65, and 400 would give about
    // 1.48 and is held at 1.2.
    return std::clamp(tileWidth / 270.0, 0.65, 1.2);
}

double HomeTileSurface::titleSize(const Classes &c, double tileWidth)
{
    if (c.tight)
        return 13;
    if (c.windowCompact)
        return 19;
    return 28 * bodyScale(tileWidth);
}

std::pair<QString, QString> HomeTileSurface::subtitleLines(const QString &subtitle)
{
    const QStringList parts = subtitle.split(QLatin1Char('\n'));
    // Without a line break everything is the first line. "A\nB\nC" gives "A" and "B C", so further
    // breaks never make a third part; the second one is wrapped by width when painted.
    if (parts.size() < 2)
        return {subtitle, QString()};
    return {parts.first(), parts.mid(1).join(QLatin1Char(' '))};
}

HomeTileSurface::HomeTileSurface(HomeTileContent content, QWidget *parent)
    : QWidget(parent), _content(std::move(content)), _fill(QColor::fromRgba(fill)), _border(QColor::fromRgba(border))
{
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Becoming a child hands the corner view to this surface, which deletes it with its other
    // children or when it is replaced.
    if (_content.trailing)
        _content.trailing->setParent(this);
    // The focus sits on the lift around the tile or on a view inside it, so this widget gets no
    // focus events of its own for it and listens to the whole application. The connection is kept
    // for the destructor.
    _focusChanges = connect(qApp, &QApplication::focusChanged, this, [this] { updateHighlight(); });
    _frames.setInterval(16);
    connect(&_frames, &QTimer::timeout, this, [this] {
        update();
        // The fill alone is asked because updateHighlight sets both colours with the same start
        // time and duration. The repaint is requested before the check, so the final colours are
        // painted too.
        if (!_fill.isRunning(now()))
            _frames.stop();
    });
}

HomeTileSurface::~HomeTileSurface()
{
    // The base class's destructor deletes the corner view; when that view holds the focus, the focus
    // change it makes must not reach this surface, whose members are already gone by then.
    disconnect(_focusChanges);
}

Instant HomeTileSurface::now() const
{
    // The clock is used by pointer and not deleted here, so one passed to setClock must stay alive
    // as long as it is set.
    return (_clock ? *_clock : SystemClock::instance()).nowMicros();
}

void HomeTileSurface::setSubtitle(const QString &subtitle)
{
    if (_content.subtitle == subtitle)
        return;
    _content.subtitle = subtitle;
    update();
}

void HomeTileSurface::setTrailing(QWidget *trailing)
{
    if (_content.trailing == trailing)
        return;
    if (QWidget *old = _content.trailing) {
        QWidget *focus = QApplication::focusWidget();
        QWidget *lift = parentWidget();
        // Runs before the delete, while the old view still holds the focus. A lift that does not
        // accept Tab focus is left alone.
        if (focus && (focus == old || old->isAncestorOf(focus)) && lift && (lift->focusPolicy() & Qt::TabFocus))
            lift->setFocus(Qt::OtherFocusReason);
    }
    delete _content.trailing;
    _content.trailing = trailing;
    if (trailing) {
        trailing->setParent(this);
        placeTrailing();
        // A widget given a new parent is hidden until it is shown, even when that parent is
        // already visible.
        trailing->show();
    }
}

HomeTileSurface::Classes HomeTileSurface::classes() const
{
    const QWidget *w = window();
    // Worked out anew on each call, since the look depends on the window's size as well as the
    // tile's own and nothing is stored that could go stale.
    return classify(QSizeF(w->size()), QSizeF(size()));
}

bool HomeTileSurface::event(QEvent *event)
{
    // The pointer over the focus lift around the tile counts as over the tile.
    if (event->type() == QEvent::ParentChange && parentWidget())
        parentWidget()->installEventFilter(this);
    return QWidget::event(event);
}

bool HomeTileSurface::eventFilter(QObject *watched, QEvent *event)
{
    // Filters stay installed on a former parent after the tile moves, so events from anything but
    // the current parent are ignored.
    if (watched == parentWidget()) {
        const QEvent::Type type = event->type();
        if (type == QEvent::Enter || type == QEvent::HoverEnter || type == QEvent::Leave || type == QEvent::HoverLeave) {
            // The lift and the tile write the same flag, so the latest enter or leave of either
            // decides. The event is passed on, and the lift still handles it itself.
            _hovered = type == QEvent::Enter || type == QEvent::HoverEnter;
            updateHighlight();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HomeTileSurface::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    _hovered = true;
    updateHighlight();
}

void HomeTileSurface::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    _hovered = false;
    updateHighlight();
}

void HomeTileSurface::updateHighlight()
{
    // The focus of the lift around the tile, or of a view inside the tile (its corner button).
    QWidget *focus = QApplication::focusWidget();
    // Without a lift around it the tile itself marks the area in which focus counts.
    const QWidget *lift = qobject_cast<HoverLift *>(parentWidget()) ? parentWidget() : this;
    // isAncestorOf is false for the widget itself, hence the separate comparison.
    const bool focused = focus && (focus == lift || lift->isAncestorOf(focus));
    const bool highlighted = _hovered || focused;
    // Several events can report the same state, such as Enter and HoverEnter for one move of the
    // pointer. Leaving here keeps them from restarting the fade or sending the signal twice.
    if (highlighted == _highlighted)
        return;
    _highlighted = highlighted;
    // One time for both colours, so that they end together; the frame timer relies on that.
    const Instant t = now();
    _fill.setTarget(QColor::fromRgba(highlighted ? highlightFill : fill), t, transitionDuration);
    _border.setTarget(QColor::fromRgba(highlighted ? accent : border), t, transitionDuration);
    if (!_frames.isActive())
        _frames.start();
    update();
    // Sent last, so a receiver that asks isHighlighted gets the new state.
    emit highlightedChanged(highlighted);
}

void HomeTileSurface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeTrailing();
}

void HomeTileSurface::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The corner view sits at the end edge, which swaps sides with the direction.
    if (event->type() == QEvent::LayoutDirectionChange) {
        placeTrailing();
        update();
    }
}

void HomeTileSurface::placeTrailing()
{
    if (!_content.trailing)
        return;
    QWidget *trailing = _content.trailing;
    // A view without a usable size hint gets the whole corner box; a larger hint is cut down to
    // it. Only the view's own minimum size can push it past the box again.
    const QSize hint = trailing->sizeHint().boundedTo(QSize(int(cornerBox), int(cornerBox)));
    const double top = cornerInset;
    // In a tile 300 wide the box runs from 260 to 296 when reading left to right, and from 4 to 40
    // when reading right to left.
    const double boxX = layoutDirection() == Qt::RightToLeft ? cornerInset : width() - cornerInset - cornerBox;
    const QRectF box(boxX, top, cornerBox, cornerBox);
    // Centred at the size the view really takes: one with a larger fixed size (the 44-wide spinner)
    // spills over the box evenly on both sides.
    const QSize size = (hint.isValid() && !hint.isEmpty() ? hint : QSize(int(cornerBox), int(cornerBox)))
                           .expandedTo(trailing->minimumSize())
                           .boundedTo(trailing->maximumSize());
    QRectF placed(QPointF(0, 0), QSizeF(size));
    // A view 44 wide in that 300 wide tile is centred on 278 and so covers 256 to 300.
    placed.moveCenter(box.center());
    trailing->setGeometry(placed.toRect());
}

void HomeTileSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Classes c = classes();
    const QRectF surface = surfaceRect(c, QSizeF(size()));
    // For the round look on a 100 by 90 tile the surface is 66 square, so 999 becomes 33, a full
    // circle.
    const double radius = std::min(cornerRadius(c), std::min(surface.width(), surface.height()) / 2);
    const Instant t = now();
    const QColor borderColor = _border.value(t);
    // The width and the glow switch at once with the state, while the fill and border colours fade
    // over transitionDuration.
    const double borderWidth = _highlighted ? 2 : 1;
    if (_highlighted) {
        // The accent glow: the accent at 18 % spread 4 around the surface.
        QColor glow = QColor::fromRgba(accent);
        glow.setAlphaF(0.18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawRoundedRect(surface.adjusted(-4, -4, 4, 4), radius + 4, radius + 4);
    }
    painter.setPen(QPen(borderColor, borderWidth));
    painter.setBrush(_fill.value(t));
    // A pen draws half its width on each side of the path, so the path moves in by that half and
    // the stroke stays within the surface.
    const double half = borderWidth / 2;
    painter.drawRoundedRect(surface.adjusted(half, half, -half, -half), radius, radius);

    const QSizeF box(size());
    // A tile 300 by 150 gets a scale of about 0.79: the body is laid out 300 by 190, drawn about
    // 237 wide and moved right by about 32 to stay centred. The surface above keeps its real size.
    // Tight tiles have layouts made for little height and skip this.
    if (!c.tight && box.height() < 185) {
        // Laid out 190 high and shrunk as a whole, never cut.
        const double scale = box.height() / 190.0;
        painter.save();
        painter.translate((box.width() - box.width() * scale) / 2, 0);
        painter.scale(scale, scale);
        paintBody(painter, QSizeF(box.width(), 190), c);
        painter.restore();
        return;
    }
    paintBody(painter, box, c);
}

// All positions must come from box, not from size(): for a low tile the box is 190 high and the
// painter is already scaled.
void HomeTileSurface::paintBody(QPainter &painter, QSizeF box, const Classes &c) const
{
    const double w = box.width();
    const double h = box.height();
    const QColor text = QColor::fromRgba(textColor);
    const QFont title = textFont(titleSize(c, w), 700, -0.6);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const Qt::Alignment start = rtl ? Qt::AlignRight : Qt::AlignLeft;

    if (c.tight && c.windowCompact) {
        // The round icon, the title on a 24-high line below it.
        const QRectF above(0, 0, w, std::max(0.0, h - 24));
        paintIcon(painter, above, _content.icon, 22, text);
        // The title is shrunk to the tile's width here, not cut, so a long one stays whole.
        paintFittedLine(painter, QRectF(0, h - 24, w, 24), _content.title, title, text, Qt::AlignHCenter);
        return;
    }
    if (c.tight) {
        // Icon, 8 of space and the title, centred on one line.
        const QFontMetricsF metrics(title);
        const double natural = 18 + 8 + metrics.horizontalAdvance(_content.title);
        // Keeps 8 free on each side: a title 100 wide makes the row 126, which in a tile 120 wide
        // is scaled by 104 / 126, about 0.83.
        const double scale = std::min(1.0, (w - 16) / natural);
        painter.save();
        painter.translate(w / 2, h / 2);
        painter.scale(scale, scale);
        const double left = -natural / 2;
        // The origin is now the tile's centre and the row runs from -natural / 2 to natural / 2.
        // Right to left, the icon takes the right end and the title the rest.
        const QRectF iconBox(rtl ? natural / 2 - 18 : left, -9, 18, 18);
        paintIcon(painter, iconBox, _content.icon, 18, text);
        const QRectF titleBox(rtl ? left : left + 26, -metrics.height() / 2, natural - 26, metrics.height());
        painter.setFont(title);
        painter.setPen(text);
        painter.drawText(titleBox, Qt::AlignVCenter | start | Qt::TextSingleLine, _content.title);
        painter.restore();
        return;
    }

    const double scale = bodyScale(w);
    const auto [line1, line2] = subtitleLines(_content.subtitle);
    const QFont line1Font = c.windowCompact ? textFont(11, 400) : textFont(13 * scale, 700);
    const QColor line1Color = QColor::fromRgba(c.windowCompact ? mutedColor : textColor);
    const QFont line2Font = textFont(10 * scale, 400);
    const QColor line2Color = QColor::fromRgba(_highlighted ? lightLineColor : mutedColor);
    const double line1Height = QFontMetricsF(line1Font).height();
    const double line2Height = QFontMetricsF(line2Font).height();
    const double titleHeight = QFontMetricsF(title).height();

    if (c.windowCompact) {
        const QRectF inner = QRectF(0, 0, w, h).adjusted(18, 18, -18, -18);
        paintIcon(painter, QRectF(rtl ? inner.right() - 38 : inner.left(), inner.top(), 38, 38), _content.icon, 38, text);
        // From here the text is stacked upwards from the bottom edge, so more subtitle lines push
        // the title up while the icon stays at the top.
        double y = inner.bottom();
        if (!line2.isEmpty()) {
            const QStringList lines = wrappedLines(line2, line2Font, inner.width(), kMaxSecondLines);
            y -= line2Height * double(lines.size());
            for (qsizetype i = 0; i < lines.size(); ++i)
                paintElidedLine(painter, QRectF(inner.left(), y + line2Height * double(i), inner.width(), line2Height),
                                lines[i], line2Font, line2Color, start);
        }
        // The height is taken even when the first line is empty, so the title stands at the same
        // place with and without a subtitle.
        y -= line1Height;
        paintElidedLine(painter, QRectF(inner.left(), y, inner.width(), line1Height), line1, line1Font, line1Color,
                        start);
        y -= 4 + titleHeight;
        paintElidedLine(painter, QRectF(inner.left(), y, inner.width(), titleHeight), _content.title, title, text,
                        start);
        return;
    }

    // Icon and title centred above 26 free pixels, the subtitle badge on the bottom edge.
    const QRectF inner = QRectF(0, 0, w, h).adjusted(20, 20, -20, -20 - 26);
    const double iconSize = 58 * scale;
    const double gap = 16 * scale;
    const double groupHeight = iconSize + gap + titleHeight;
    // With 190 of height the inner area is 124 high; a group of 108 then starts 8 below its top. A
    // group that is too tall starts at the top and grows downwards instead of leaving the tile
    // above.
    const double top = inner.top() + std::max(0.0, (inner.height() - groupHeight) / 2);
    paintIcon(painter, QRectF(inner.center().x() - iconSize / 2, top, iconSize, iconSize), _content.icon, iconSize, text);
    paintElidedLine(painter, QRectF(inner.left(), top + iconSize + gap, inner.width(), titleHeight), _content.title,
                    title, text, Qt::AlignHCenter);
    if (line1.isEmpty() && line2.isEmpty())
        return;
    const QFontMetricsF m1(line1Font);
    const QFontMetricsF m2(line2Font);
    const double maxWidth = 0.8 * w;
    // The badge follows its wider line up to 80 % of the tile, with 16 of padding on each side: a
    // tile 270 wide allows 216 for the badge and 184 for the text.
    const double contentWidth =
        std::min(maxWidth - 32, std::max(m1.horizontalAdvance(line1), line2.isEmpty() ? 0.0 : m2.horizontalAdvance(line2)));
    const QStringList lines = line2.isEmpty() ? QStringList() : wrappedLines(line2, line2Font, contentWidth, kMaxSecondLines);
    // 8 of padding above and below, and 3 between the first line and the wrapped ones only when
    // there are any.
    const double badgeHeight = 8 + line1Height + (lines.isEmpty() ? 0 : 3 + line2Height * double(lines.size())) + 8;
    const QRectF badge(w / 2 - (contentWidth + 32) / 2, h - badgeHeight, contentWidth + 32, badgeHeight);
    painter.setPen(QPen(QColor::fromRgba(badgeBorder), 1));
    painter.setBrush(QColor::fromRgba(_highlighted ? accent : badgeFill));
    // Half of the 1 wide pen, so the badge's border stays inside its rectangle.
    painter.drawRoundedRect(badge.adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
    const QRectF textBox = badge.adjusted(16, 8, -16, -8);
    paintElidedLine(painter, QRectF(textBox.left(), textBox.top(), textBox.width(), line1Height), line1, line1Font,
                    line1Color, Qt::AlignHCenter);
    for (qsizetype i = 0; i < lines.size(); ++i)
        paintElidedLine(painter,
                        QRectF(textBox.left(), textBox.top() + line1Height + 3 + line2Height * double(i), textBox.width(),
                               line2Height),
                        lines[i], line2Font, line2Color, Qt::AlignHCenter);
}

} // namespace kestro
