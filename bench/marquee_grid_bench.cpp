// A grid of 500 scrolling captions scrolled for two seconds of frames: captions out of view must do no
// animation work at all, only those on screen move.
#include "testing/fake_clock.h"
#include "testing/fake_timer_scheduler.h"
#include "text/app_marquee_text.h"
#include "text/kestro_motion.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGridLayout>
#include <QScrollArea>
#include <QScrollBar>

#include <vector>

namespace {

// Scrolls a grid of captions under a fake clock and fake timers, and splits the animation work the
// captions report by whether they are in view. Each round returns to the top and fires the waiting
// timers outside the measured time. Then, for each frame, it notes every caption's running totals,
// advances the clock, moves the scroll bar, lets events run and books the differences. The motion
// override is shared through a singleton, so it is set before the captions are made and removed at
// the end.
void BM_MarqueeGridScroll(benchmark::State &state)
{
    using namespace kestro;
    constexpr int captions = 500;
    constexpr int columns = 5;
    constexpr int frames = 120;      // two seconds at 60 frames a second
    // 120 frames reach offset 2,880. A row takes 314 pixels (300 and a gap of 14), so about nine
    // of the 100 rows pass by and the bar never reaches its end.
    constexpr int pixelsPerFrame = 24;
    constexpr std::int64_t frameMicros = 16'667;

    KestroMotion::instance().setResumedOverride(true);
    // The captions are given pointers to the clock and timers, so both are declared before the
    // scroll area that owns the captions and are destroyed after it.
    kestro::testing::FakeClock clock;
    kestro::testing::FakeTimerScheduler timers;

    QScrollArea area;
    auto *content = new QWidget;
    auto *grid = new QGridLayout(content);
    grid->setSpacing(14);
    std::vector<AppMarqueeText *> marquees;
    marquees.reserve(captions);
    for (int i = 0; i < captions; ++i) {
        auto *cell = new QWidget;
        cell->setFixedSize(200, 300);
        auto *caption = new AppMarqueeText(
            QStringLiteral("Film number %1 with a title far too long to fit under its poster").arg(i + 1), cell);
        caption->setGeometry(0, 260, 200, 30);
        caption->setClock(&clock);
        caption->setTimerScheduler(&timers);
        caption->setFrameInterval(std::chrono::milliseconds(0)); // one frame per event-loop turn
        grid->addWidget(cell, i / columns, i % columns);
        marquees.push_back(caption);
    }
    area.setWidget(content);
    area.resize(1920, 1080);
    area.show();
    QApplication::processEvents();
    QScrollBar *bar = area.verticalScrollBar();

    // One shared pixel counts as in view. At this size three or four rows of captions qualify at a
    // time, 15 or 20 of the 500.
    auto inView = [&](const AppMarqueeText *m) {
        const QRect r(m->mapTo(area.viewport(), QPoint()), m->size());
        return r.intersects(area.viewport()->rect());
    };

    double outOfViewNanos = 0;
    double outOfViewFrames = 0;
    double inViewNanos = 0;
    double inViewFrames = 0;
    double scrollingAtEnd = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bar->setValue(0);
        QApplication::processEvents();
        while (timers.fireNext()) {
        }
        state.ResumeTiming();
        for (int f = 1; f <= frames; ++f) {
            std::vector<quint64> framesBefore(captions);
            std::vector<qint64> nanosBefore(captions);
            for (int i = 0; i < captions; ++i) {
                framesBefore[i] = marquees[i]->framesAnimated();
                nanosBefore[i] = marquees[i]->animationNanos();
            }
            // Time moves before the events run, so that whatever the captions animate in this turn
            // sees the new frame's time.
            clock.advanceMicros(frameMicros);
            bar->setValue(f * pixelsPerFrame);
            QApplication::processEvents();
            for (int i = 0; i < captions; ++i) {
                const double nanos = double(marquees[i]->animationNanos() - nanosBefore[i]);
                const double advanced = double(marquees[i]->framesAnimated() - framesBefore[i]);
                // The position is taken after the scroll, so work by a caption that left the view
                // in this very frame is booked as out of view.
                if (inView(marquees[i])) {
                    inViewNanos += nanos;
                    inViewFrames += advanced;
                } else {
                    outOfViewNanos += nanos;
                    outOfViewFrames += advanced;
                }
            }
        }
        int scrolling = 0;
        for (const AppMarqueeText *m : marquees)
            scrolling += m->isScrolling() ? 1 : 0;
        scrollingAtEnd += scrolling;
    }
    using benchmark::Counter;
    // kAvgIterations divides each sum by the number of rounds: 60 frames over three rounds are
    // reported as 20, the total for one scroll and not for one caption.
    state.counters["out_of_view_ns"] = Counter(outOfViewNanos, Counter::kAvgIterations);
    state.counters["out_of_view_frames"] = Counter(outOfViewFrames, Counter::kAvgIterations);
    state.counters["in_view_ns"] = Counter(inViewNanos, Counter::kAvgIterations);
    state.counters["in_view_frames"] = Counter(inViewFrames, Counter::kAvgIterations);
    state.counters["scrolling_at_end"] = Counter(scrollingAtEnd, Counter::kAvgIterations);
    KestroMotion::instance().setResumedOverride(std::nullopt);
}

BENCHMARK(BM_MarqueeGridScroll)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
