// What the program leaves to the X display server ahead of a window's first frame.
#include "engine/display_server_catch_up.h"
#include "engine/window_buffer_preparation.h"

#include "testing/await.h"
#include "testing/page_faults.h"
#include "testing/window_helpers.h"

#include <QBackingStore>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kestro;
using kestro::testing::waitUntil;

using PaintedWindow = kestro::testing::PaintedWindow;

TEST(DisplayServerCatchUp, TheCallbackComesOnceTheServerHasAnsweredAndNeverOnceItsContextIsGone)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    auto *gone = new QObject;
    int goneCalls = 0;
    whenDisplayServerCaughtUp(gone, [&] { ++goneCalls; });
    delete gone;

    QObject context;
    int calls = 0;
    whenDisplayServerCaughtUp(&context, [&] { ++calls; });
    EXPECT_EQ(calls, 0) << "never while the request is on its way";
    // Answered in order: the second request's answer comes after the first's, which no one takes.
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(goneCalls, 0);
    // The connection goes on answering requests that wait for their reply.
    const QPoint at(17, 23);
    QCursor::setPos(at);
    EXPECT_TRUE(waitUntil([&] { return QCursor::pos() == at; }));
}

TEST(WindowBufferPreparation, OnXTheWindowShowsItsOwnFirstFrameOverTheBufferHandedToTheServer)
{
    PaintedWindow window(QColor(200, 60, 30));
    window.resize(300, 200);
    // Larger than the window, as for a window about to be maximised.
    auto *preparation = new WindowBufferPreparation(&window, QSize(400, 300), 3);
    ASSERT_TRUE(waitUntil([&] { return preparation->isDone(); }));
    EXPECT_EQ(window.paints, 0);

    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.paints > 0; }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitUntil([&] {
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
        return !shown.isNull() && shown.pixelColor(shown.width() / 2, shown.height() / 2) == QColor(200, 60, 30);
    }));
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
    for (const QPoint at : {QPoint(0, 0), QPoint(shown.width() - 1, 0), QPoint(0, shown.height() - 1),
                            QPoint(shown.width() - 1, shown.height() - 1)})
        EXPECT_EQ(shown.pixelColor(at), QColor(200, 60, 30)) << at.x() << "," << at.y();
}

TEST(WindowBufferPreparation, TheBandsFindTheBuffersPagesMadeOnAThreadOfItsOwn)
{
    PaintedWindow window(QColor(200, 60, 30));
    window.resize(300, 200);
    // A full-screen buffer: about two thousand pages of memory shared with the server.
    const QSize size(1920, 1080);
    const long pages = long(size.width()) * size.height() * 4 / 4096;
    const long before = kestro::testing::threadPageFaults();
    auto *preparation = new WindowBufferPreparation(&window, size);
    ASSERT_TRUE(waitUntil([&] { return preparation->isDone(); }));
    EXPECT_LT(kestro::testing::threadPageFaults() - before, pages / 4);

    window.show();
    ASSERT_TRUE(waitUntil([&] {
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
        return !shown.isNull() && shown.pixelColor(shown.width() / 2, shown.height() / 2) == QColor(200, 60, 30);
    }));
}
