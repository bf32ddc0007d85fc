// A dialog and a notification card over a 1440 x 900 window, and what a small repaint inside them costs
// the interface thread: a focus ring moving between the dialog's two buttons, the card's close button
// repainted. Their drop shadows must not be drawn again from scratch for such an update.
#include "thread_cpu_time.h"

#include "controls/kestro_control_style.h"
#include "controls/kestro_plain_icon_button.h"
#include "core/theme/app_theme_context.h"
#include "dialogs/app_modal.h"
#include "dialogs/app_modal_button.h"
#include "kit/kestro_drop_shadow.h"
#include "navigation/navigator.h"
#include "notifications/app_snack_bar.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

using namespace kestro;

struct Scene {
    Navigator navigator;
    QWidget *page = nullptr;

    Scene()
    {
        AppThemeContext::install(&navigator);
        navigator.resize(1440, 900);
        navigator.push(PageRoute::create([this] {
            page = new QWidget;
            page->setAutoFillBackground(true);
            return page;
        }));
        navigator.show();
        QApplication::processEvents();
    }
};

// Runs repaint once per iteration and reports the interface thread's CPU time per run.
template <typename Repaint>
void measureRepaints(benchmark::State &state, Repaint repaint)
{
    double cpu = 0;
    std::int64_t repaints = 0;
    for (auto _ : state) {
        const double before = ThreadCpuTime::now();
        repaint();
        cpu += ThreadCpuTime::now() - before;
        ++repaints;
    }
    state.counters["thread_cpu_ms_per_repaint"] = repaints ? cpu / double(repaints) : 0;
}

void BM_DialogChildRepaint(benchmark::State &state)
{
    Scene scene;
    AppModalButton *cancel = nullptr;
    AppModalButton *save = nullptr;
    scene.navigator.push(ModalRoute::create([&] {
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        auto *text = new QLabel(QStringLiteral("Enter a PIN of 4 to 6 digits to lock the application."));
        text->setWordWrap(true);
        column->addWidget(text);
        cancel = new AppModalButton(QStringLiteral("Cancel"), [] {}, {}, false, true);
        save = new AppModalButton(QStringLiteral("Save"), [] {});
        AppModalOptions options;
        options.title = QStringLiteral("Parental control");
        options.body = body;
        options.actions = {cancel, save};
        options.maxWidth = 452;
        return AppModal::create(scene.page, options);
    }));
    QApplication::processEvents();
    scene.navigator.repaint();

    measureRepaints(state, [&] {
        // The focus ring moves: both buttons repaint.
        cancel->repaint();
        save->repaint();
    });
}
BENCHMARK(BM_DialogChildRepaint)->Unit(benchmark::kMillisecond);

void BM_SnackBarChildRepaint(benchmark::State &state)
{
    Scene scene;
    AppNotificationCard *card = showAppSnackBar(scene.page, QStringLiteral("Hidden categories updated."));
    QApplication::processEvents();
    scene.navigator.repaint();

    measureRepaints(state, [&] { card->closeButton()->repaint(); });
}
BENCHMARK(BM_SnackBarChildRepaint)->Unit(benchmark::kMillisecond);

// What showing a dialog not seen before costs once: the blur of its corner piece and the picture
// stretched from it (every iteration another shadow colour, so that nothing comes from the cache).
void BM_DialogShadowPicture(benchmark::State &state)
{
    const KestroSilhouette box{[](QPainter &painter, const QRectF &rect) {
                                   paintKestroBox(painter, rect, 16, Qt::white, {Qt::white, 1});
                               },
                               16};
    KestroShadowStyle style = KestroModal::shadowStyle();
    int alpha = 0;
    for (auto _ : state) {
        style.color.setAlpha(1 + alpha++ % 255);
        benchmark::DoNotOptimize(kestroShadowPicture(QSize(452, 300), 1, style, box));
    }
}
BENCHMARK(BM_DialogShadowPicture)->Unit(benchmark::kMillisecond);

} // namespace
