#include "focus/focus_chain.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>
#include <QWidget>

using namespace kestro;

namespace {

QWidget *stop(QWidget *parent, const QString &name, Qt::FocusPolicy policy = Qt::StrongFocus)
{
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    w->setFocusPolicy(policy);
    return w;
}

// The names of the widgets Tab stops at, in order.
QStringList tabOrder(QWidget &window)
{
    QStringList names;
    for (QWidget *w = window.nextInFocusChain(); w && w != &window; w = w->nextInFocusChain()) {
        if (w->focusPolicy() & Qt::TabFocus)
            names.append(w->objectName());
    }
    return names;
}

} // namespace

// A part made after the rest of the window joins the chain at its end until it is placed.
TEST(FocusChain, APartMadeLaterIsReachedRightAfterItsAnchorAndWhatTheAnchorHolds)
{
    QWidget window;
    stop(&window, "first");
    // The anchor is a container without focus of its own, holding two stops.
    QWidget *column = stop(&window, "column", Qt::NoFocus);
    stop(column, "column-a");
    stop(column, "column-b");
    stop(&window, "last");
    // Made later: a pane with a stop nested in a container, and one that takes no focus yet.
    QWidget *pane = stop(&window, "pane", Qt::NoFocus);
    QWidget *inner = stop(pane, "inner", Qt::NoFocus);
    stop(inner, "pane-a");
    stop(pane, "pane-b");
    QWidget *later = stop(pane, "pane-later", Qt::NoFocus);
    ASSERT_EQ(tabOrder(window), (QStringList{"first", "column-a", "column-b", "last", "pane-a", "pane-b"}));

    placeInFocusChainAfter(column, pane);
    EXPECT_EQ(tabOrder(window), (QStringList{"first", "column-a", "column-b", "pane-a", "pane-b", "last"}));

    // Placed again, nothing moves; an anchor inside the part, or the part inside the anchor, is refused.
    placeInFocusChainAfter(column, pane);
    placeInFocusChainAfter(inner, pane);
    placeInFocusChainAfter(pane, inner);
    EXPECT_EQ(tabOrder(window), (QStringList{"first", "column-a", "column-b", "pane-a", "pane-b", "last"}));
    later->setFocusPolicy(Qt::StrongFocus);
    EXPECT_EQ(tabOrder(window).last(), "pane-later") << "a widget that took no focus keeps its place";
}
