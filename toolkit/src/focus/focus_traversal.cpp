/*
 * Moves the keyboard focus by geometry when an unhandled arrow key reaches a widget marked as a
 * group. The mark is a dynamic property that points to the group object, which is the widget's
 * child and filters its events. A key goes from eventFilter through directionOf to moveFocus,
 * which has findInDirection score the widgets that readingOrder collects. Positions, visibility
 * and nesting are read afresh for each key, so layout changes need no notice. Nested groups
 * cooperate through the filter's result: false lets the key climb to the next group.
 */
#include "focus/focus_traversal.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace kestro {

namespace {

constexpr const char *groupProperty = "_kestro_traversal_group";

// The mask accepts StrongFocus and WheelFocus, which contain the Tab bit, and rejects ClickFocus.
// isVisible() and isEnabled() also turn false when an ancestor is hidden or disabled.
bool takesKeyboardFocus(const QWidget *w)
{
    return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible();
}

// Both corners are mapped to the window because mapTo() needs an ancestor as its target, and the
// widget need not lie inside the reference. With the widget at (50, 40) and the reference at (20,
// 10), the result starts at (30, 30). Both must share a window.
QRect rectIn(const QWidget *w, const QWidget *reference)
{
    return QRect(w->mapTo(reference->window(), QPoint(0, 0)), w->size())
        .translated(-reference->mapTo(reference->window(), QPoint(0, 0)));
}

// Doubled centre, so that centres of odd-sized views stay integers.
QPoint centre2(const QRect &r)
{
    // At x = 10 and width 5 the centre is 12.5, kept here as 25.
    return QPoint(2 * r.x() + r.width(), 2 * r.y() + r.height());
}

// The ranges are half-open, so 0-10 and 10-20 touch without overlapping. Callers add 1 to QRect's
// bottom() and right(), which name the last pixel inside.
bool overlaps(int a0, int a1, int b0, int b1)
{
    return a0 < b1 && b0 < a1;
}

} // namespace

FocusTraversalGroup::FocusTraversalGroup(QWidget *widget) : QObject(widget)
{
    // Stored as QObject * because of() reads that same type back before casting; the two must
    // change together.
    widget->setProperty(groupProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    widget->installEventFilter(this);
}

FocusTraversalGroup *FocusTraversalGroup::install(QWidget *widget)
{
    // A second object would replace the property and leave two filters answering the same key.
    if (FocusTraversalGroup *existing = of(widget))
        return existing;
    return new FocusTraversalGroup(widget);
}

FocusTraversalGroup *FocusTraversalGroup::of(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    return qobject_cast<FocusTraversalGroup *>(widget->property(groupProperty).value<QObject *>());
}

QWidget *FocusTraversalGroup::enclosingGroup(const QWidget *widget)
{
    // The walk starts at the parent, so a group asking about itself gets the one around it.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (of(w))
            return w;
        // Tested after the group check, so a window can itself be the answer, while a dialog never
        // reaches a group in its owner window.
        if (w->isWindow())
            break;
    }
    return nullptr;
}

QWidget *FocusTraversalGroup::widget() const
{
    return static_cast<QWidget *>(parent());
}

// Later matches overwrite earlier ones, so the outermost nested group wins: with this group
// holding A, A holding B and B holding the view, the result is A. A view that is itself a group
// does not count as its own subgroup.
const QWidget *FocusTraversalGroup::subgroupHolding(const QWidget *from) const
{
    const QWidget *found = nullptr;
    for (const QWidget *w = from; w && w != widget(); w = w->parentWidget()) {
        if (w != from && of(w))
            found = w;
    }
    return found;
}

QList<QWidget *> FocusTraversalGroup::traversalOrder(const QWidget *excludedSubgroup) const
{
    return readingOrder(widget(), excludedSubgroup);
}

QList<QWidget *> FocusTraversalGroup::readingOrder(const QWidget *group, const QWidget *excludedSubgroup)
{
    struct Item {
        QWidget *widget;
        QRect rect;
    };
    QList<Item> items;
    const QList<QWidget *> descendants = group->findChildren<QWidget *>();
    for (QWidget *w : descendants) {
        // findChildren() also descends into child windows such as dialogs, whose widgets must not
        // mix with this window's.
        if (w->window() != group->window() || !takesKeyboardFocus(w))
            continue;
        // isAncestorOf() is false for the subgroup itself, so a focusable subgroup widget stays a
        // candidate and only its contents drop out.
        if (excludedSubgroup && excludedSubgroup->isAncestorOf(w))
            continue;
        items.append({w, rectIn(w, group)});
    }

    const bool rtl = group->isRightToLeft();
    const auto leading = [rtl](const Item &a, const Item &b) {
        return rtl ? a.rect.right() > b.rect.right() : a.rect.left() < b.rect.left();
    };
    // Top to bottom first; stable so that views in the same place keep their order in the widget tree.
    std::stable_sort(items.begin(), items.end(), [&](const Item &a, const Item &b) {
        if (a.rect.top() != b.rect.top())
            return a.rect.top() < b.rect.top();
        return leading(a, b);
    });

    QList<QWidget *> ordered;
    ordered.reserve(items.size());
    while (!items.isEmpty()) {
        // Copied, since the loop below removes this item from the list. Rows are measured against
        // this rectangle and do not grow: with spans 0-40, 30-70 and 60-100, the third overlaps
        // only the second and starts a new row.
        const QRect first = items.first().rect;
        QList<Item> row;
        for (qsizetype i = 0; i < items.size();) {
            if (overlaps(items[i].rect.top(), items[i].rect.bottom() + 1, first.top(), first.bottom() + 1)) {
                row.append(items[i]);
                items.removeAt(i);
            } else {
                ++i;
            }
        }
        // The items arrive sorted by top edge, so the row needs its own sort along the reading
        // direction.
        std::stable_sort(row.begin(), row.end(), leading);
        for (const Item &item : row)
            ordered.append(item.widget);
    }
    return ordered;
}

QWidget *FocusTraversalGroup::findInDirection(const QWidget *from, TraversalDirection direction) const
{
    if (!from)
        return nullptr;
    QWidget *group = widget();
    const QRect origin = rectIn(from, group);
    const QPoint c0 = centre2(origin);
    const bool horizontal = direction == TraversalDirection::Left || direction == TraversalDirection::Right;
    const QPoint d = direction == TraversalDirection::Left    ? QPoint(-1, 0)
                     : direction == TraversalDirection::Right ? QPoint(1, 0)
                     : direction == TraversalDirection::Up    ? QPoint(0, -1)
                                                              : QPoint(0, 1);

    QWidget *bestInBand = nullptr;
    QWidget *bestAny = nullptr;
    qint64 bestInBandDistance = std::numeric_limits<qint64>::max();
    qint64 bestAnyDistance = std::numeric_limits<qint64>::max();
    // An arrow key gets here from a nested group only after that group found no target, so its
    // contents are left out. Otherwise the focus could land back inside it.
    const QList<QWidget *> order = traversalOrder(subgroupHolding(from));
    for (QWidget *candidate : order) {
        if (candidate == from)
            continue;
        const QRect r = rectIn(candidate, group);
        const QPoint v = centre2(r) - c0; // twice the real offset
        // The dot product keeps the offset along the key's direction. As offsets are doubled, 2
        // means one real pixel: centres at 10 and 11 give 2 and are skipped, 10 and 11.5 give 3
        // and pass.
        if (v.x() * d.x() + v.y() * d.y() <= 2)
            continue;
        // Widened before multiplying: an offset of 30000 pixels doubles to 60000, whose square,
        // 3.6 billion, overflows a 32-bit int.
        const qint64 distance = qint64(v.x()) * v.x() + qint64(v.y()) * v.y();
        const bool inBand = horizontal ? overlaps(r.top(), r.bottom() + 1, origin.top(), origin.bottom() + 1)
                                       : overlaps(r.left(), r.right() + 1, origin.left(), origin.right() + 1);
        // Strictly less, so that of two equally near views the earlier in reading order stays
        // chosen.
        if (inBand && distance < bestInBandDistance) {
            bestInBand = candidate;
            bestInBandDistance = distance;
        }
        if (distance < bestAnyDistance) {
            bestAny = candidate;
            bestAnyDistance = distance;
        }
    }
    // Left and right move along a row only, so the end of a row is an edge; up and down may move to the
    // nearest view of a shorter row.
    if (horizontal)
        return bestInBand;
    return bestInBand ? bestInBand : bestAny;
}

bool FocusTraversalGroup::moveFocus(TraversalDirection direction)
{
    QWidget *from = QApplication::focusWidget();
    if (!from || !widget()->isAncestorOf(from))
        return false;
    QWidget *target = findInDirection(from, direction);
    if (!target)
        return false;
    // The reason tells the target how it was reached; a QLineEdit, for instance, selects its text
    // on Tab and Backtab focus.
    const Qt::FocusReason reason = direction == TraversalDirection::Left || direction == TraversalDirection::Up
                                       ? Qt::BacktabFocusReason
                                       : Qt::TabFocusReason;
    target->setFocus(reason);
    return true;
}

bool FocusTraversalGroup::directionOf(const QKeyEvent *event, TraversalDirection &direction)
{
    // Arrow keys can carry the keypad flag, on macOS even those off the keypad, so it is masked
    // out. Shift and the other modifiers leave the key to someone else.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Left: direction = TraversalDirection::Left; return true;
    case Qt::Key_Right: direction = TraversalDirection::Right; return true;
    case Qt::Key_Up: direction = TraversalDirection::Up; return true;
    case Qt::Key_Down: direction = TraversalDirection::Down; return true;
    default: return false;
    }
}

bool FocusTraversalGroup::eventFilter(QObject *watched, QEvent *event)
{
    // Key events that the focused view left unhandled climb to its parents; the innermost group sees them
    // first. A group that is itself focused leaves the key to the group around it, where it is a member.
    if (watched != widget() || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Holds no value until directionOf() returns true, so it must not be read on the false path.
    TraversalDirection direction;
    if (!directionOf(key, direction))
        return false;
    QWidget *focus = QApplication::focusWidget();
    if (!focus || focus == widget() || !widget()->isAncestorOf(focus))
        return false;
    if (moveFocus(direction)) {
        key->accept();
        return true;
    }
    if (enclosingGroup(widget()))
        return false; // the enclosing group looks beyond this one
    key->accept();    // the outermost edge: the focus stays
    return true;
}

} // namespace kestro
