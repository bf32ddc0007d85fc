#include "core/window_resize_watcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QResizeEvent>
#include <QShowEvent>

namespace kestro {
namespace {

void resize(QWidget &window, QSize size)
{
    window.resize(size);
    QResizeEvent event(size, QSize());
    QCoreApplication::sendEvent(&window, &event);
}

// A view made on its own (its own window until a layout takes it) follows each window it moves into.
TEST(WindowResizeWatcher, FollowsItsOwnerFromWindowToWindow)
{
    auto *owner = new QWidget;
    int calls = 0;
    auto *watcher = new WindowResizeWatcher(owner, [&calls] { ++calls; });
    EXPECT_EQ(watcher->watchedWindow(), owner);

    QWidget first;
    owner->setParent(&first);
    EXPECT_EQ(watcher->watchedWindow(), &first);
    EXPECT_EQ(calls, 1);
    resize(first, {640, 480});
    EXPECT_EQ(calls, 2);

    QWidget second;
    owner->setParent(&second);
    EXPECT_EQ(watcher->watchedWindow(), &second) << "still listening to its owner";
    EXPECT_EQ(calls, 3);
    resize(first, {800, 600});
    EXPECT_EQ(calls, 3) << "the window it left";
    resize(second, {640, 480});
    EXPECT_EQ(calls, 4);

    // Shown again in the same window: once more, for a page frame that may have changed around it.
    QShowEvent shown;
    QCoreApplication::sendEvent(owner, &shown);
    EXPECT_EQ(calls, 5);
}

// A view that is its own window follows its own size.
TEST(WindowResizeWatcher, AWindowOfItsOwnFollowsItsOwnSize)
{
    QWidget owner;
    int calls = 0;
    new WindowResizeWatcher(&owner, [&calls] { ++calls; });
    resize(owner, {300, 200});
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace kestro
