#include "testing/screenshots.h"

#include <QPainter>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A widget whose shade moves for a few frames and then stays, as a fade does.
struct Fading : QWidget {
    int step = 0;
    QTimer frames;
    Fading()
    {
        resize(40, 20);
        QObject::connect(&frames, &QTimer::timeout, this, [this] {
            if (++step == 6)
                frames.stop();
            update();
        });
        frames.start(16ms);
    }
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(step * 40, 0, 0)); }
};

} // namespace

// The picture is taken once the widget has stopped changing and whatever else the test waits for holds.
TEST(SteadyPicture, WaitsForTheLastFrameAndForWhatTheTestNames)
{
    Fading fading;
    const QImage picture = kestro::testing::steadyPicture(&fading);
    EXPECT_EQ(fading.step, 6);
    EXPECT_EQ(picture.pixelColor(5, 5), QColor(240, 0, 0));

    int asked = 0;
    kestro::testing::steadyPicture(&fading, [&] { return ++asked == 3; });
    EXPECT_EQ(asked, 3) << "steady, but only once the condition holds";
}
