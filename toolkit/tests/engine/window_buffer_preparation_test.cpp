// A hidden window's buffer made ahead of its first frame, a band of rows per turn.
#include "engine/window_buffer_preparation.h"

#include "testing/await.h"
#include "testing/window_helpers.h"

#include <QBackingStore>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kestro;
using kestro::testing::waitUntil;

using PaintedWindow = kestro::testing::PaintedWindow;

TEST(WindowBufferPreparation, TheBufferIsMadeInTurnsAndTheWindowShowsOnlyItsOwnFrame)
{
    PaintedWindow window(QColor(20, 120, 200));
    window.resize(300, 200);
    // Larger than the window, as for a window about to be maximised.
    auto *preparation = new WindowBufferPreparation(&window, QSize(400, 300), 5);
    int done = 0;
    preparation->whenDone([&] { ++done; });
    EXPECT_FALSE(preparation->isDone()); // nothing in the turn that starts it
    QCoreApplication::processEvents();
    EXPECT_FALSE(preparation->isDone()); // one band a turn: five take several
    ASSERT_TRUE(waitUntil([&] { return preparation->isDone(); }));
    EXPECT_EQ(done, 1);
    ASSERT_NE(window.backingStore(), nullptr);
    EXPECT_EQ(window.backingStore()->size(), QSize(400, 300));
    EXPECT_EQ(window.paints, 0);
    int late = 0;
    preparation->whenDone([&] { ++late; });
    EXPECT_EQ(late, 1);

    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.paints > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.paints, 1);
    EXPECT_EQ(window.backingStore()->size(), QSize(300, 200));
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
    ASSERT_FALSE(shown.isNull());
    for (const QPoint at : {QPoint(0, 0), QPoint(shown.width() / 2, shown.height() / 2),
                            QPoint(shown.width() - 1, shown.height() - 1)})
        EXPECT_EQ(shown.pixelColor(at), QColor(20, 120, 200)) << at.x() << "," << at.y();
    EXPECT_EQ(done, 1);
}

TEST(WindowBufferPreparation, AWindowShownOrGoneFirstEndsIt)
{
    {
        // Shown meanwhile: its own first frame writes the buffer; whoever waited goes on.
        PaintedWindow window(QColor(20, 120, 200));
        window.resize(200, 1000);
        auto *preparation = new WindowBufferPreparation(&window, window.size(), 100);
        int done = 0;
        preparation->whenDone([&] { ++done; });
        QCoreApplication::processEvents();
        window.show();
        ASSERT_TRUE(waitUntil([&] { return done == 1; }));
        EXPECT_TRUE(preparation->isDone());
    }
    {
        // Gone with its window: what waited never runs.
        int done = 0;
        auto *window = new PaintedWindow(QColor(20, 120, 200));
        window->resize(200, 1000);
        QPointer<WindowBufferPreparation> preparation = new WindowBufferPreparation(window, window->size(), 100);
        preparation->whenDone([&] { ++done; });
        QCoreApplication::processEvents();
        delete window;
        EXPECT_TRUE(preparation.isNull());
        QCoreApplication::processEvents();
        EXPECT_EQ(done, 0);
    }
}
