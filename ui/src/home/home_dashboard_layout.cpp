/*
 * Computes where the home page's tiles, actions and footer go and applies the result to the
 * widgets. The sizes come from one calculation on the box, the window's orientation, the footer
 * height and the tile counts. relayout() runs it at the end of construction, on resizes and on a
 * few other events, then mirrors the result for right-to-left windows and rounds it to pixels.
 * Widgets and rectangles are matched by index, so the counts passed in must be those of the widget
 * lists. The second group gets no rectangles in the wide arrangement, so its tiles are hidden
 * there.
 */
#include "home/home_dashboard_layout.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

// Splits the width evenly after taking out the gaps between tiles: 4 tiles in 1200 with a gap of
// 25 are 281.25 wide and start 306.25 apart. A count of zero gives an empty row, and gaps wider
// than the box give tiles of width 0, not a negative one.
QList<QRectF> tileRow(double top, double width, double height, int count, double gap)
{
    QList<QRectF> row;
    if (count <= 0)
        return row;
    const double each = std::max(0.0, (width - gap * (count - 1)) / count);
    for (int i = 0; i < count; ++i)
        row.append(QRectF(i * (each + gap), top, each, height));
    return row;
}

// Rounds the edges, not the size, so rectangles that share an edge still meet. The second corner
// of a QRect is inclusive, hence the - 1: edges at 306.25 and 587.5 become 306 and 588, a width of
// 282.
QRect snapped(const QRectF &r)
{
    const int left = static_cast<int>(std::round(r.left()));
    const int top = static_cast<int>(std::round(r.top()));
    return QRect(QPoint(left, top), QPoint(static_cast<int>(std::round(r.right())) - 1,
                                           static_cast<int>(std::round(r.bottom())) - 1));
}

} // namespace

HomeDashboardGeometry HomeDashboardGeometry::compute(QSizeF box, bool portrait, double footerHeight, int groupACount,
                                                     int groupBCount)
{
    const double W = box.width();
    const double H = box.height();
    HomeDashboardGeometry g;
    g.compact = W < 700 && portrait;
    g.gap = std::clamp(g.compact ? W / 32 : W / 48, 10.0, 26.0);
    double total = 0;
    if (g.compact) {
        g.smallHeight = std::clamp(0.22 * H, 48.0, 72.0);
        // The two large rows share what is left after the small row, 2.8 gaps (one between the
        // large rows, 1.8 above the small one) and 84. A box of 400 by 800 has a gap of 12.5 and
        // leaves 304.5 for each, cut to 0.435 * W = 174.
        g.largeHeight = std::clamp((H - g.smallHeight - 2.8 * g.gap - 84) / 2, 0.0, 0.435 * W);
        total = 2 * g.largeHeight + g.gap + 1.8 * g.gap + g.smallHeight + 16 + footerHeight;
    } else {
        const double M = std::clamp(H - 184, 100.0, 480.0);
        g.largeHeight = std::clamp((W / 4) * 0.95, 100.0, M);
        g.smallHeight = g.largeHeight;
        total = g.largeHeight + 1.8 * g.gap + HomeDashboardLayout::actionsHeight + 20 + footerHeight;
    }
    // Negative when the parts need more height than the box has; the column then runs over equally
    // at top and bottom.
    double y = (H - total) / 2;
    if (g.compact) {
        // Each row divides the full width by its own count, so with three tiles the third one
        // spans the whole second row.
        const int firstRow = std::min(2, groupACount);
        g.groupA = tileRow(y, W, g.largeHeight, firstRow, g.gap);
        y += g.largeHeight + g.gap;
        g.groupA += tileRow(y, W, g.largeHeight, groupACount - firstRow, g.gap);
        y += g.largeHeight + 1.8 * g.gap;
        g.groupB = tileRow(y, W, g.smallHeight, groupBCount, g.gap);
        y += g.smallHeight + 16;
    } else {
        g.groupA = tileRow(y, W, g.largeHeight, groupACount, g.gap);
        y += g.largeHeight + 1.8 * g.gap;
        const double actionsWidth = std::clamp(0.86 * W, 320.0, 1000.0);
        g.actions = QRectF((W - actionsWidth) / 2, y, actionsWidth, HomeDashboardLayout::actionsHeight);
        y += HomeDashboardLayout::actionsHeight + 20;
    }
    g.footer = QRectF(0, y, W, footerHeight);
    return g;
}

HomeDashboardLayout::HomeDashboardLayout(QList<QWidget *> primaryTiles, QList<QWidget *> secondaryTiles,
                                         QWidget *reloadTile, QWidget *footer, QList<QWidget *> actions,
                                         QWidget *parent)
    : QWidget(parent), _actions(std::move(actions)), _footer(footer)
{
    setObjectName(QStringLiteral("home-dashboard"));
    _groupA = primaryTiles;
    if (!secondaryTiles.isEmpty())
        _groupA.append(secondaryTiles.at(0));
    if (secondaryTiles.size() > 1)
        _groupB.append(secondaryTiles.at(1));
    if (reloadTile)
        _groupB.append(reloadTile);
    _groupB += secondaryTiles.mid(2);
    // Must exist before the actions are moved into it and before relayout() places it.
    _actionRow = new QWidget(this);
    _actionRow->setObjectName(QStringLiteral("home-actions"));
    for (QWidget *tile : std::as_const(_groupA))
        tile->setParent(this);
    for (QWidget *tile : std::as_const(_groupB))
        tile->setParent(this);
    for (QWidget *action : std::as_const(_actions))
        action->setParent(_actionRow);
    if (_footer)
        _footer->setParent(this);
    relayout();
}

bool HomeDashboardLayout::event(QEvent *event)
{
    // The window's orientation decides too, and the actions' sizes follow their texts.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show ||
        event->type() == QEvent::LayoutDirectionChange)
        relayout();
    return QWidget::event(event);
}

void HomeDashboardLayout::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void HomeDashboardLayout::relayout()
{
    // The orientation is the whole window's, while the sizes are this widget's own. A square
    // window does not count as portrait.
    const QSize windowSize = window()->size();
    const bool portrait = windowSize.height() > windowSize.width();
    const double footerHeight = _footer ? (_footer->hasHeightForWidth() ? _footer->heightForWidth(width())
                                                                         : _footer->sizeHint().height())
                                        : 0;
    _geometry = HomeDashboardGeometry::compute(QSizeF(size()), portrait, footerHeight, int(_groupA.size()),
                                               int(_groupB.size()));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    auto place = [&](QWidget *w, const QRectF &r) {
        // In a width of 1200, a tile from 0 to 281.25 is mirrored to start at 918.75.
        QRectF mirrored = r;
        if (rtl)
            mirrored.moveLeft(width() - r.right());
        w->setGeometry(snapped(mirrored));
        w->show();
    };
    for (int i = 0; i < _groupA.size(); ++i)
        place(_groupA.at(i), _geometry.groupA.at(i));
    for (int i = 0; i < _groupB.size(); ++i) {
        if (_geometry.compact)
            place(_groupB.at(i), _geometry.groupB.at(i));
        else
            _groupB.at(i)->hide();
    }
    if (_footer)
        place(_footer, _geometry.footer);
    if (!_geometry.actions) {
        _actionRow->hide();
        return;
    }
    place(_actionRow, *_geometry.actions);
    // The actions in one row, 12 apart, centred; shrunk together when they do not fit.
    double natural = 0;
    for (QWidget *a : std::as_const(_actions))
        natural += a->sizeHint().width();
    natural += actionSpacing * std::max<qsizetype>(0, _actions.size() - 1);
    const QRectF box = *_geometry.actions;
    // Widths and spacings shrink by the same factor: a row that needs 1250 in a box of 1000 gets
    // 0.8 and fills the box exactly.
    _actionScale = natural > box.width() && natural > 0 ? box.width() / natural : 1.0;
    double x = (box.width() - natural * _actionScale) / 2;
    for (QWidget *a : std::as_const(_actions)) {
        const QSize hint = a->sizeHint();
        const double w = hint.width() * _actionScale;
        // The height stops shrinking at 0.75, so at a factor of 0.5 an action 44 high is still 33
        // high.
        const double h = std::min<double>(actionsHeight, hint.height()) * std::max(_actionScale, 0.75);
        QRectF r(x, (actionsHeight - h) / 2, w, h);
        if (rtl)
            r.moveLeft(box.width() - r.right());
        a->setGeometry(snapped(r));
        x += w + actionSpacing * _actionScale;
    }
}

} // namespace kestro
