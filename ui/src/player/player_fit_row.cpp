/*
 * Lays groups of child widgets out in one row and shrinks them together when they need more than
 * the available width. refit() searches for the scale and writes it to the action scope,
 * contentWidth() measures the children's size hints at that scale, and relayout() turns the hints
 * into geometry. Setters and layout requests from the children lead back into these steps. A
 * separate function wraps widgets into centred lines.
 */
#include "player/player_fit_row.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

namespace kestro {

PlayerFitRow::PlayerFitRow(QWidget *parent) : QWidget(parent)
{
    _scope = ReferencePlaybackActionScope::install(this, {});
}

void PlayerFitRow::setScopeDefaults(ReferencePlaybackActionScope::Values values)
{
    // The caller's fit is dropped because refit() owns it; the other defaults may change sizes, so
    // the search runs again.
    values.fit = _scope->values().fit;
    _scope->setValues(values);
    refit();
}

void PlayerFitRow::setGroups(const QList<QList<QWidget *>> &groups)
{
    QList<QList<QPointer<QWidget>>> next;
    QList<QWidget *> named;
    for (const auto &group : groups) {
        QList<QPointer<QWidget>> kept;
        for (QWidget *w : group) {
            if (!w)
                continue;
            kept << w;
            named << w;
        }
        if (!kept.isEmpty())
            next << kept;
    }
    // Only widgets still parented here are hidden: one that has moved to another parent is left
    // alone, and a deleted one has become a null QPointer.
    for (const auto &group : std::as_const(_groups))
        for (const auto &w : group)
            if (w && !named.contains(w.data()) && w->parentWidget() == this)
                w->hide();
    _groups = next;
    for (QWidget *w : named) {
        // setParent() hides a widget, so show() has to come after it.
        if (w->parentWidget() != this)
            w->setParent(this);
        w->show();
    }
    refit();
}

void PlayerFitRow::setAvailableWidth(double width, bool fill)
{
    _available = std::max(0.0, width);
    _fill = fill;
    refit();
}

bool PlayerFitRow::isEmpty() const
{
    return _groups.isEmpty();
}

double PlayerFitRow::contentWidth() const
{
    const double fit = _scope->values().fit;
    double width = 0;
    int groups = 0;
    for (const auto &group : _groups) {
        int n = 0;
        for (const auto &w : group) {
            if (!w || w->isHidden())
                continue;
            width += w->sizeHint().width() + (n > 0 ? _spacing * fit : 0);
            ++n;
        }
        if (n > 0)
            width += groups++ > 0 ? _groupGap * fit : 0;
    }
    return width;
}

double PlayerFitRow::naturalWidth() const
{
    // Undoes the scale: 200 pixels of content at fit 0.5 give 400. The lower bound keeps the
    // divisor away from zero.
    const double fit = std::max(0.05, _scope->values().fit);
    return contentWidth() / fit;
}

void PlayerFitRow::refit()
{
    if (_fitting)
        return;
    _fitting = true;
    // Sizes do not shrink exactly in proportion (whole-pixel fonts, square buttons): search for the
    // largest fit at which the content takes no more than the width it may have.
    auto setFit = [this](double fit) {
        ReferencePlaybackActionScope::Values values = _scope->values();
        if (values.fit != fit) {
            values.fit = fit;
            _scope->setValues(values);
        }
    };
    // Starting from full size lets a row that gained room grow back. An available width of 0 sets
    // no limit and keeps fit 1.
    setFit(1.0);
    if (_available > 0 && contentWidth() > _available) {
        // low ends as a fit that was tried and fitted, or as the 0.05 floor if none did. For 400
        // pixels of content in 300, with exact scaling, 0.525 fits and becomes low, 0.7625 does
        // not and becomes high, and the range closes on 0.75.
        double low = 0.05;
        double high = 1.0;
        for (int step = 0; step < 12; ++step) {
            const double middle = (low + high) / 2;
            setFit(middle);
            if (contentWidth() <= _available)
                low = middle;
            else
                high = middle;
        }
        setFit(low);
    }
    _fitting = false;
    updateGeometry();
    relayout();
}

QSize PlayerFitRow::sizeHint() const
{
    double height = 0;
    for (const auto &group : _groups)
        for (const auto &w : group)
            if (w && !w->isHidden())
                height = std::max(height, double(w->sizeHint().height()));
    const double width = _fill ? _available : std::min(contentWidth(), _available > 0 ? _available : contentWidth());
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void PlayerFitRow::relayout()
{
    if (_laying)
        return;
    _laying = true;
    const double fit = _scope->values().fit;
    // Spare room is split evenly between the gaps: a 500 wide row with 300 of content in three
    // groups adds 100 to both gaps.
    const double extra = std::max(0.0, width() - contentWidth());
    const int gaps = std::max(0, static_cast<int>(_groups.size()) - 1);
    double x = 0;
    for (qsizetype g = 0; g < _groups.size(); ++g) {
        int n = 0;
        for (const auto &w : _groups[g]) {
            if (!w || w->isHidden())
                continue;
            if (n++ > 0)
                x += _spacing * fit;
            const QSize hint = w->sizeHint();
            // Only the placed position is rounded; x keeps its fraction, so rounding errors do not
            // add up along the row.
            const int left = static_cast<int>(std::lround(x));
            // Right to left the first group stands at the right.
            w->setGeometry(layoutDirection() == Qt::RightToLeft ? width() - left - hint.width() : left,
                           (height() - hint.height()) / 2, hint.width(), hint.height());
            x += hint.width();
        }
        if (g + 1 < _groups.size())
            x += _groupGap * fit + (gaps > 0 ? extra / gaps : 0);
    }
    _laying = false;
}

bool PlayerFitRow::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        // A child changed its size: fit again.
        refit();
        return true;
    }
    return QWidget::event(event);
}

void PlayerFitRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The fit depends on the available width, not the actual one, so a resize needs no new search.
    relayout();
}

double layoutCentredLines(const QList<QWidget *> &widgets, QRect box, double spacing)
{
    QList<QList<QWidget *>> lines;
    QList<double> widths;
    double lineWidth = 0;
    for (QWidget *w : widgets) {
        const double wWidth = w->sizeHint().width();
        // A widget wider than the box gets a line to itself. In a box 300 wide with spacing 10,
        // three widgets of 120 make a line of 250 and, as 380 is too much, a second line.
        if (!lines.isEmpty() && lineWidth + spacing + wWidth <= box.width()) {
            lines.last() << w;
            lineWidth += spacing + wWidth;
            widths.last() = lineWidth;
        } else {
            lines.append({w});
            lineWidth = wWidth;
            widths << lineWidth;
        }
    }
    double y = box.top();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        double height = 0;
        for (QWidget *w : lines[i])
            height = std::max(height, double(w->sizeHint().height()));
        double x = box.left() + (box.width() - widths[i]) / 2;
        for (QWidget *w : lines[i]) {
            const QSize hint = w->sizeHint();
            const bool rtl = w->layoutDirection() == Qt::RightToLeft;
            // Mirrors the position within the box: with box left 0, width 300 and x 25, a widget
            // 120 wide lands at 155.
            const double left = rtl ? 2 * box.left() + box.width() - x - hint.width() : x;
            w->setGeometry(static_cast<int>(std::lround(left)), static_cast<int>(y + (height - hint.height()) / 2),
                           hint.width(), hint.height());
            x += hint.width() + spacing;
        }
        y += height + (i + 1 < lines.size() ? spacing : 0);
    }
    return y - box.top();
}

} // namespace kestro
