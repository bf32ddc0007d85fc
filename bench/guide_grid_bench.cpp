// The programme guide on a big playlist: 10,000 channels with 100 half-hour programmes each
// (1,000,000 programmes). A frame of the grid while scrolling, and a three-hour page step (the window
// moves, every visible row asks the timeline for its new segments, the frame is painted).
#include "core/theme/app_theme_context.h"
#include "features/channels/presentation/programme_guide_grid.h"
#include "l10n/app_localizations.h"

#include "testing/fake_clock.h"
#include "testing/fake_timer_scheduler.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>

namespace {

using namespace kestro;

constexpr int kChannels = 10000;
constexpr int kProgrammesPerChannel = 100;
constexpr Instant kHalfHour = 1800LL * 1'000'000;
// 2026-03-15 10:44:59 UTC: the guide runs from a day before.
constexpr Instant kNow = 1'773'571'499'000'000;

struct BigGuide {
    QList<Channel> channels;
    std::shared_ptr<EpgTimeline> timeline;
};

const BigGuide &bigGuide(const Clock &clock)
{
    static const BigGuide guide = [&] {
        BigGuide g;
        g.channels.reserve(kChannels);
        QList<EpgProgram> programmes;
        programmes.reserve(qsizetype(kChannels) * kProgrammesPerChannel);
        const Instant first = kNow - 48 * kHalfHour;
        static const char *const words[] = {"Morning News", "Football Live", "The Great Film", "Cartoon Hour",
                                            "Top Hits", "Wild Planet", "Science Today", "Late Talk"};
        for (int c = 0; c < kChannels; ++c) {
            const QString guideId = QStringLiteral("channel%1.example").arg(c);
            g.channels.append(Channel(QString::number(c + 1), guideId, QStringLiteral("channel%1example").arg(c),
                                      QStringLiteral("Channel %1 HD").arg(c + 1),
                                      QStringLiteral("http://tv.example/live/%1.ts").arg(c), QStringLiteral("All"),
                                      std::nullopt, c + 1, std::nullopt));
            Instant start = first + (c % 3) * 600'000'000; // staggered starts
            for (int p = 0; p < kProgrammesPerChannel; ++p) {
                const Instant length = (p % 4 == 0 ? 2 : 1) * kHalfHour / (1 + (c + p) % 2);
                programmes.append(EpgProgram::create(guideId, QString::fromLatin1(words[(c + p) % 8]), start,
                                                     start + length));
                start += length;
            }
        }
        g.timeline = std::make_shared<EpgTimeline>(EpgTimeline::fromPrograms(std::move(programmes), clock));
        return g;
    }();
    return guide;
}

struct GridWindow {
    explicit GridWindow(const Clock &clock)
    {
        AppThemeContext::install(&window);
        AppLocalizationScope::install(&window, AppLanguage::en);
        window.resize(1920, 1080);
        grid = new EpgGrid(&window, &clock, &timers);
        grid->setGeometry(window.rect());
        grid->setUse24HourClock(true);
        const BigGuide &guide = bigGuide(clock);
        grid->setChannels(guide.channels);
        grid->setTimeline(guide.timeline);
        window.show();
        QCoreApplication::processEvents();
    }
    // One frame of the body as the window paints it.
    void paint(QImage &frame)
    {
        frame.fill(QColor::fromRgba(0xFF0A0D14));
        grid->body()->viewport()->render(&frame, QPoint(), QRegion(), QWidget::RenderFlags());
    }

    kestro::testing::FakeTimerScheduler timers;
    QWidget window;
    EpgGrid *grid = nullptr;
};

// A frame while scrolling through the rows: new rows come into view and ask for their segments.
void BM_GuideGridFrame(benchmark::State &state)
{
    kestro::testing::FakeClock clock(kNow);
    GridWindow view(clock);
    QScrollBar *bar = view.grid->body()->verticalScrollBar();
    QImage frame(view.grid->body()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const int start = bar->maximum() / 3;
    int step = 0;
    for (auto _ : state) {
        bar->setValue(start + (step++ * 211) % 200000);
        view.paint(frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["rows"] = view.grid->body()->paintedRows().second - view.grid->body()->paintedRows().first;
}
BENCHMARK(BM_GuideGridFrame)->Unit(benchmark::kMillisecond);

// The next-page button to the painted frame: the window moves three hours, every visible row's
// segments are worked out for the new window and the frame is painted. Alternates forward and back
// over a twelve-hour span, each step on another screenful of rows, so no row finds its window cached.
void BM_GuideGridPageStep(benchmark::State &state)
{
    kestro::testing::FakeClock clock(kNow);
    GridWindow view(clock);
    QScrollBar *bar = view.grid->body()->verticalScrollBar();
    QImage frame(view.grid->body()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        // A different screenful each time, so the segment cache never holds the answer.
        bar->setValue((step * 1543) % std::max(1, bar->maximum()));
        if ((step / 4) % 2 == 0)
            view.grid->nextPage();
        else
            view.grid->previousPage();
        ++step;
        view.paint(frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_GuideGridPageStep)->Unit(benchmark::kMillisecond);

} // namespace
