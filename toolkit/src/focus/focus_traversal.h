#pragma once

#include <QList>
#include <QObject>

class QKeyEvent;
class QWidget;

namespace kestro {

enum class TraversalDirection { Left, Right, Up, Down };

// Arrow-key focus movement for widgets, which Qt Widgets lacks.
//
// A traversal group is a widget (a panel, a grid, a whole page) inside which the arrow keys move the focus
// to the nearest focusable view in the key's direction. Mark one with `FocusTraversalGroup::install(widget)`;
// the group then handles the arrow keys that its focused descendant leaves unhandled (a text field keeps
// its left and right arrows, a button does not use them). Movement is geometric: the left arrow goes to
// the left on screen in right-to-left windows too.
//
// Rules: candidates are the group's visible, enabled descendants that take focus by keyboard (Tab focus).
// A candidate counts when its centre lies more than 1 pixel past the focused view's centre in the key's
// direction. Left and right move along the row: only candidates that overlap the focused view vertically
// count. Up and down prefer candidates that overlap it horizontally (the same column) and otherwise take
// any candidate above or below (into a shorter last row). The nearest centre wins, a tie going to the first
// in reading order. With no candidate the key passes to the enclosing group, if any, which looks outside
// the inner group; at the outermost group's edge the focus stays where it is.
//
// Reading order: rows from top to bottom (views whose vertical extents overlap the row's first view share
// its row), each row from left to right, or from right to left when the group is laid out right to left.
class FocusTraversalGroup : public QObject {
    Q_OBJECT
public:
    // Makes `widget` a traversal group (once; later calls return the same object, owned by the widget).
    static FocusTraversalGroup *install(QWidget *widget);
    // The group object of a widget, or null when it is no group.
    static FocusTraversalGroup *of(const QWidget *widget);
    // The nearest group that holds `widget` (a group holds itself only as a container, see `enclosing`).
    static QWidget *enclosingGroup(const QWidget *widget);

    QWidget *widget() const;

    // The group's candidates in reading order, without those inside `excludedSubgroup` (when given).
    QList<QWidget *> traversalOrder(const QWidget *excludedSubgroup = nullptr) const;
    // The same order over the descendants of any widget, group or not (a focusable card's nested buttons).
    static QList<QWidget *> readingOrder(const QWidget *container, const QWidget *excludedSubgroup = nullptr);
    // The view that the arrow key would focus from `from`, or null (no move).
    QWidget *findInDirection(const QWidget *from, TraversalDirection direction) const;
    // Moves the focus from the current focus view; true when it moved.
    bool moveFocus(TraversalDirection direction);

    // The direction of an arrow key event without modifiers (the keypad flag aside); false for other keys.
    static bool directionOf(const QKeyEvent *event, TraversalDirection &direction);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FocusTraversalGroup(QWidget *widget);

    // The child group of this one on the way up from `from`, or null when `from` sits in this group itself.
    const QWidget *subgroupHolding(const QWidget *from) const;
};

} // namespace kestro
