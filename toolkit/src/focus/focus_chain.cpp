#include "focus/focus_chain.h"

#include <QList>
#include <QWidget>

namespace kestro {

namespace {

bool inTree(const QWidget *root, const QWidget *widget)
{
    return widget == root || root->isAncestorOf(widget);
}

} // namespace

void placeInFocusChainAfter(QWidget *anchor, QWidget *subtree)
{
    if (!anchor || !subtree || anchor->window() != subtree->window() || inTree(anchor, subtree) ||
        inTree(subtree, anchor))
        return;
    // The subtree's widgets that take focus, in their order in the chain, which they keep.
    QWidget *window = subtree->window();
    QList<QWidget *> moved;
    for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (inTree(subtree, w) && w->focusPolicy() != Qt::NoFocus)
            moved.append(w);
    }
    // The last widget that takes focus at the end of the anchor's part of the chain (the anchor and
    // the widgets it holds that follow it), or before it.
    QWidget *previous = anchor;
    while (previous->nextInFocusChain() != window && inTree(anchor, previous->nextInFocusChain()))
        previous = previous->nextInFocusChain();
    while (previous != window && previous->focusPolicy() == Qt::NoFocus)
        previous = previous->previousInFocusChain();
    if (previous == window)
        return;
    for (QWidget *w : std::as_const(moved)) {
        QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

} // namespace kestro
