/*
 * Tests the startup screen, the setup page and the reload flow, mostly on real widgets. The
 * startup layout is first checked as plain numbers from KestroStartupLayout::compute; after that,
 * widgets are built in a themed Window, resized, shown and saved as screenshots. For the reload
 * flow, ReloadHarness supplies a navigator with a home page and an operation that the test steers
 * through its gate and failNext members. runFlow awaits the whole flow and sets a flag at its end.
 * The reload tests go in steps: press a button found by its object name, then pump events until
 * the coroutine has reached the next state.
 */
#include "core/theme/app_theme_context.h"
#include "navigation/navigator.h"
#include "startup/kestro_startup_screen.h"
#include "startup/reload_flow.h"
#include "startup/setup_presentation.h"
#include "buttons/app_button.h"

#include "testing/await.h"
#include "testing/screenshots.h"

#include <QDir>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPromise>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

#include <QCoro/QCoroFuture>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

void saveShot(QWidget *widget, const QString &name)
{
    kestro::testing::saveScreenshot(widget, name);
}

QImage testLogo()
{
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    // A QImage of a given size starts with uninitialised pixels, so the corners outside the
    // rounded rectangle are transparent only because of this fill.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QLinearGradient fill(0, 0, 128, 128);
    fill.setColorAt(0, QColor(0x1E, 0x88, 0xE5));
    fill.setColorAt(1, QColor(0x0D, 0x2A, 0x6B));
    painter.setBrush(fill);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, 128, 128), 28, 28);
    return image;
}

// A themed top-level window of a size.
struct Window {
    // Tests pass the address of this member as the parent of their widgets, so those widgets are
    // deleted with the Window at the end of its scope.
    QWidget top;
    explicit Window(QSize size)
    {
        AppThemeContext::install(&top);
        top.resize(size);
    }
};

template <typename T>
T *findNamed(QWidget *root, const QString &name)
{
    return root->findChild<T *>(name);
}

} // namespace

TEST(KestroStartupScreen, ShortAndTallFormsAndScaling)
{
    struct Case {
        QSize window;
        bool shortForm;
        double logo;
        double wordmark;
        double wordmarkBox;
    };
    // The short form holds below a height of 450 and has fixed sizes. In the tall form the logo
    // stays between 150 and 220: a window 170 wide gives 170, one 120 wide gives 150.
    const Case cases[] = {
        {{1280, 420}, true, 80, 30, 220},
        {{1280, 449}, true, 80, 30, 220},
        {{1280, 450}, false, 220, 42, 300}, // 450 is already the tall form
        {{1280, 800}, false, 220, 42, 300}, // clamped to 220
        {{1280, 600}, false, 220, 42, 300},
        {{170, 900}, false, 170, 42, 300},
        {{120, 900}, false, 150, 42, 300}, // never below 150
    };
    for (const Case &c : cases) {
        const KestroStartupLayout l = KestroStartupLayout::compute(c.window, 24);
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.window.width()).arg(c.window.height()).toStdString());
        // These are sizes before scaling. A window 120 wide still reports a wordmark box of 300;
        // fitting the column into the window is left to the scale factor checked further down.
        EXPECT_EQ(l.shortForm, c.shortForm);
        EXPECT_DOUBLE_EQ(l.logoSize, c.logo);
        EXPECT_DOUBLE_EQ(l.wordmarkHeight, c.wordmark);
        EXPECT_DOUBLE_EQ(l.wordmarkBoxWidth, c.wordmarkBox);
        EXPECT_DOUBLE_EQ(l.spinner.width(), 34);
        // Order from top to bottom, with the form's spaces.
        EXPECT_DOUBLE_EQ(l.wordmark.top() - l.logo.bottom(), c.shortForm ? 10 : 24);
        EXPECT_DOUBLE_EQ(l.message.top() - l.wordmark.bottom(), 8);
        EXPECT_DOUBLE_EQ(l.spinner.top() - l.message.bottom(), c.shortForm ? 12 : 32);
    }
    // Room enough: never scaled up. Too low for the column: scaled down as a whole.
    EXPECT_DOUBLE_EQ(KestroStartupLayout::compute({1280, 800}, 24).scale, 1.0);
    // A height of 150 selects the short form, whose column is still too high. The scale must make
    // the column fill the 150 exactly, not merely fit inside it.
    const KestroStartupLayout low = KestroStartupLayout::compute({1280, 150}, 24);
    EXPECT_LT(low.scale, 1.0);
    EXPECT_NEAR(low.columnHeight * low.scale, 150, 1e-9);
    // The logo fits in 200, but the wordmark box needs 300, so width decides here and the scale is
    // 200 / 300, about 0.67.
    const KestroStartupLayout narrow = KestroStartupLayout::compute({200, 800}, 24);
    EXPECT_NEAR(narrow.scale, 200.0 / 300.0, 1e-9); // the wordmark box is the widest part

    for (QSize size : {QSize(1280, 420), QSize(1280, 800)}) {
        Window window(size);
        // Created before its parent is shown, so showing the window shows the screen as well. A
        // child added to a window already visible would stay hidden until it was shown itself.
        auto *screen = new KestroStartupScreen(testLogo(), QStringLiteral("Loading…"), &window.top);
        screen->resize(size);
        window.top.show();
        // The spinner follows visibility: nothing here starts or stops it except showing and
        // hiding the window, so a hidden screen does not keep turning.
        EXPECT_TRUE(screen->spinning());
        saveShot(screen, QStringLiteral("startup-screen-%1x%2").arg(size.width()).arg(size.height()));
        window.top.hide();
        EXPECT_FALSE(screen->spinning());
    }
}

TEST(KestroStartupScreen, ATurnOfTheSpinnerLeavesThePictureAsAWholePaintDrawsIt)
{
    // Tall and short forms, one scaled down; each turn repaints only the spinner's square, which must
    // leave the picture a paint of the whole screen at that turn gives.
    for (QSize size : {QSize(1280, 800), QSize(1280, 420), QSize(400, 160)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        Window window(size);
        auto *screen = new KestroStartupScreen(testLogo(), QStringLiteral("Loading…"), &window.top);
        screen->resize(size);
        // Renders the complete screen at its present turn. The image format has no alpha, so the
        // comparison below is about the colours alone.
        const auto whole = [screen] {
            QImage image(screen->size(), QImage::Format_RGB32);
            screen->render(&image);
            return image;
        };
        const QImage first = whole();
        // This copy collects the partial paints. Each turn is drawn over the result of the one
        // before, so remains of an earlier turn would still be there at the end.
        QImage turned = first;
        auto *spin = screen->findChild<QTimer *>();
        ASSERT_NE(spin, nullptr);
        for (int turn = 0; turn < 3; ++turn) {
            // The test runs no event loop, so the timer cannot fire by itself. Calling its signal
            // by name gives exactly one turn per pass.
            QMetaObject::invokeMethod(spin, "timeout");
            const QRect square = screen->spinnerArea();
            ASSERT_FALSE(square.isEmpty());
            // The offset puts the patch at the place it was taken from. Without it, render() would
            // draw the square at the image's top left corner.
            screen->render(&turned, square.topLeft(), QRegion(square));
        }
        // Taken after the last turn, so both pictures stand at the same spinner position.
        const QImage expected = whole();
        // Guards the comparison below, which would also pass if the timer had changed nothing.
        EXPECT_NE(expected, first); // the spinner has turned
        // The same picture; a gradient drawn for part of a row may round one level apart.
        ASSERT_EQ(turned.size(), expected.size());
        // The largest difference found in one colour channel of one pixel. Taking the maximum
        // rather than a sum keeps many harmless roundings from adding up to a failure.
        int largest = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x) {
                const QRgb a = turned.pixel(x, y);
                const QRgb b = expected.pixel(x, y);
                largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(largest, 1);
    }
}

namespace {

SetupPresentation::Texts setupTexts()
{
    return {QStringLiteral("Your playlists. Your screen."),
            QStringLiteral("Connect your playlist to start watching Live TV, movies and series."),
            QStringLiteral("Live TV"), QStringLiteral("Movies"), QStringLiteral("Series"),
            QStringLiteral("KestroPlayer is a media player only and does not include channels.")};
}

} // namespace

TEST(SetupPresentation, ColumnsAndCompactSizes)
{
    struct Case {
        QSize size;
        bool twoColumns;
        bool compact;
    };
    // Two columns need a width of 760. Compact is decided separately: 360x800 is compact through
    // its width, while 1000x499 is compact through its height and still keeps two columns.
    const Case cases[] = {
        {{1000, 700}, true, false},
        {{760, 700}, true, false},
        {{759, 700}, false, false},
        {{700, 800}, false, false},
        {{360, 800}, false, true},
        {{1000, 499}, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.size.width()).arg(c.size.height()).toStdString());
        Window window(c.size);
        auto *action = new AppButton(QStringLiteral("Start Setup"), AppButtonVariant::primary);
        auto *setup = new SetupPresentation(testLogo(), setupTexts(), action, &window.top);
        setup->resize(c.size);
        window.top.show();
        // Qt lays widgets out through posted events, so the geometry below is read only after
        // these have been handled.
        QCoreApplication::processEvents();
        EXPECT_EQ(setup->twoColumns(), c.twoColumns);
        EXPECT_EQ(setup->compact(), c.compact);
        // geometry() is relative to a widget's parent, so the comparisons below hold only as long
        // as the three blocks share one parent.
        const QRect intro = setup->intro()->geometry();
        const QRect tiles = setup->destinations()->geometry();
        const QRect action_ = setup->actionBlock()->geometry();
        if (c.twoColumns) {
            // Intro and action on the left, the tiles on the right, 6 to 4.
            EXPECT_LT(intro.right(), tiles.left());
            EXPECT_LT(intro.bottom(), action_.top());
            // 6 to 4 is a ratio of 1.5; the tolerance leaves room for whole pixels and for spacing
            // between the columns.
            EXPECT_NEAR(double(intro.width()) / tiles.width(), 1.5, 0.1);
        } else {
            EXPECT_LT(intro.bottom(), tiles.top());
            EXPECT_LT(tiles.bottom(), action_.top());
            EXPECT_EQ(intro.width(), tiles.width());
        }
        EXPECT_LE(setup->card()->width(), 1040);
        const int outer = c.compact ? 12 : 24;
        // A lower bound only, since a card narrower than the space it has may start further in.
        EXPECT_GE(setup->card()->geometry().left(), outer);
        saveShot(setup, QStringLiteral("setup-presentation-%1x%2").arg(c.size.width()).arg(c.size.height()));
    }
}

// The action is the page's only stop for the keyboard: whatever moves the focus on (a window that is
// activated again, a Tab) lands on it, never on the scroll area around it, so Return always presses it.
TEST(SetupPresentation, TheActionIsTheOnlyStopOfTheKeyboard)
{
    for (const QSize size : {QSize(1000, 700), QSize(360, 500)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        Window window(size);
        auto *action = new AppButton(QStringLiteral("Start Setup"), AppButtonVariant::primary);
        action->setOnPressed([] {});
        auto *setup = new SetupPresentation(testLogo(), setupTexts(), action, &window.top);
        setup->resize(size);
        window.top.show();
        QCoreApplication::processEvents();
        QStringList stops;
        // The focus chain is a ring through the whole window, so the walk ends when it comes back
        // to the action, and widgets outside the page have to be filtered out.
        for (QWidget *w = action->nextInFocusChain(); w && w != action; w = w->nextInFocusChain()) {
            // The mask also catches StrongFocus and WheelFocus, which include TabFocus; a widget
            // that takes focus by click only is not a stop.
            if (setup->isAncestorOf(w) && w->isVisibleTo(setup) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
                stops << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
        }
        EXPECT_TRUE(stops.isEmpty()) << stops.join(u' ').toStdString();
    }
}

namespace {

// A window with a navigator whose first page holds a button to start the flow from.
struct ReloadHarness {
    // Declared first because members are initialised in order and the navigator needs this window
    // as its parent. The window also deletes the navigator.
    Window window{{1280, 800}};
    Navigator *navigator = new Navigator(&window.top);
    QPointer<QWidget> home;
    int runs = 0;
    // The operation does not reset this, so each run fails, the retry included, until a test sets
    // it to false.
    bool failNext = true;
    // While set, a run waits for this promise before it ends; while empty, the run goes straight
    // on.
    std::optional<QPromise<void>> gate;

    ReloadHarness()
    {
        navigator->resize(window.top.size());
        auto first = navigator->push(PageRoute::create([this]() -> QWidget * {
            auto *page = new QLabel(QStringLiteral("home"));
            home = page;
            return page;
        }));
        Q_UNUSED(first);
        window.top.show();
    }

    // The harness comes in as a pointer that the coroutine frame copies, so it stays usable after
    // the wait. The harness itself must outlive the task.
    static QCoro::Task<void> runOperation(ReloadHarness *self)
    {
        // Counted before the wait, so a test can see that a run has begun while the gate still
        // holds it.
        ++self->runs;
        if (self->gate) {
            // The future is kept in a local of its own, so the test may reset the gate while this
            // coroutine is suspended on it.
            QFuture<void> waiting = self->gate->future();
            co_await waiting;
        }
        if (self->failNext)
            throw std::runtime_error("server unreachable");
    }
    ReloadOperation operation()
    {
        // Each call makes a new task, which lets Retry run the operation a second time.
        return [this] { return runOperation(this); };
    }

    static ReloadActionsBuilder actions()
    {
        // Both buttons answer by popping the dialog from the navigator around it, with true for
        // Reload and false for Cancel.
        return [](QWidget *dialog) {
            auto *cancel = new AppButton(QStringLiteral("Cancel"), AppButtonVariant::secondary);
            cancel->setObjectName(QStringLiteral("dialog-cancel"));
            cancel->setOnPressed([dialog] { Navigator::of(dialog)->pop(false); });
            auto *reload = new AppButton(QStringLiteral("Reload"), AppButtonVariant::primary);
            reload->setObjectName(QStringLiteral("dialog-reload"));
            reload->setOnPressed([dialog] { Navigator::of(dialog)->pop(true); });
            return QList<QWidget *>{cancel, reload};
        };
    }

    // Searched afresh on each call, and null when the navigator holds no reload page, so waits can
    // use it as a condition.
    ReloadScreen *screen() const { return navigator->findChild<ReloadScreen *>(); }
};

// Coroutines take what they use as parameters (a lambda's captures would not outlive its call).
QCoro::Task<void> runFlow(ReloadHarness &h, bool *ended)
{
    // The harness is taken by reference and not copied into the frame, so it has to outlive the
    // flow; both tests declare it before the task.
    QCoro::Task<void> running = confirmLibraryReload(h.home, ReloadHarness::actions(), testLogo(), h.operation());
    co_await std::move(running);
    *ended = true;
}

} // namespace

TEST(ReloadFlow, ConfirmFailRetryAndBack)
{
    ReloadHarness h;
    bool ended = false;
    auto flow = runFlow(h, &ended);
    QCoreApplication::processEvents();
    ASSERT_EQ(h.navigator->depth(), 2);
    auto *title = h.navigator->findChild<QLabel *>(QStringLiteral("confirmation-title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Reload the app?"));
    EXPECT_EQ(h.navigator->findChild<QLabel *>(QStringLiteral("confirmation-message"))->text(),
              QStringLiteral("Refresh all libraries and the programme guide, then restart. This may take several minutes."));
    saveShot(&h.window.top, QStringLiteral("reload-confirmation"));

    // The operation waits: the loading page shows and the back action does nothing.
    h.gate.emplace();
    // The gate must be in place before Reload is pressed, because a run looks at it only once,
    // when it begins.
    h.gate->start();
    h.navigator->findChild<AppButton *>(QStringLiteral("dialog-reload"))->press();
    // Waits for both, so the checks do not depend on whether the page or the operation comes
    // first.
    kestro::testing::waitUntil([&] { return h.screen() && h.runs == 1; });
    ASSERT_TRUE(h.screen());
    EXPECT_FALSE(h.screen()->failed());
    EXPECT_EQ(h.screen()->findChild<KestroStartupScreen *>()->message(), QStringLiteral("Loading…"));
    EXPECT_FALSE(h.navigator->maybePop());
    QTest::keyClick(h.screen(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.screen());

    // The operation fails: the failure page, Retry focused.
    h.gate->finish();
    // Reset only after finish(), as destroying an unfinished QPromise cancels its future. With the
    // gate empty, the retry below does not wait.
    h.gate.reset();
    kestro::testing::waitUntil([&] { return h.screen()->failed(); });
    auto *retry = h.screen()->findChild<AppButton *>(QStringLiteral("reload-retry"));
    EXPECT_TRUE(h.screen()->findChild<QLabel *>(QStringLiteral("reload-failed-title"))->isVisible());
    EXPECT_EQ(h.screen()->findChild<QLabel *>(QStringLiteral("reload-failed-title"))->text(),
              QStringLiteral("Reload could not finish"));
    EXPECT_EQ(h.screen()->findChild<QLabel *>(QStringLiteral("reload-failed-message"))->text(),
              QStringLiteral("Check your connection and try again."));
    // Keyboard focus exists only in an active window, so the check gives way where the window
    // system has not activated this one.
    EXPECT_TRUE(retry->hasFocus() || QApplication::focusWidget() == retry || !h.window.top.isActiveWindow());
    saveShot(&h.window.top, QStringLiteral("reload-failed"));

    // Retry runs the operation again (and fails again); Back closes the page and ends the flow.
    retry->press();
    // The run count is part of the condition because failed() alone could still be true from the
    // first run.
    kestro::testing::waitUntil([&] { return h.runs == 2 && h.screen()->failed(); });
    EXPECT_FALSE(ended);
    h.screen()->findChild<AppButton *>(QStringLiteral("reload-back"))->press();
    kestro::testing::waitUntil([&] { return ended; });
    EXPECT_EQ(h.navigator->depth(), 1);
    EXPECT_EQ(h.runs, 2);
}

TEST(ReloadFlow, AnythingButTrueEndsAtOnce)
{
    // Cancel pops false and an outside tap pops no result at all; the flow must treat both as a no
    // and never start the operation.
    for (const QString &how : {QStringLiteral("cancel"), QStringLiteral("outside")}) {
        ReloadHarness h;
        bool ended = false;
        auto flow = runFlow(h, &ended);
        QCoreApplication::processEvents();
        ASSERT_EQ(h.navigator->depth(), 2);
        if (how == QLatin1String("cancel"))
            h.navigator->findChild<AppButton *>(QStringLiteral("dialog-cancel"))->press();
        else
            EXPECT_TRUE(h.navigator->maybePop()); // an outside tap closes without a result
        kestro::testing::waitUntil([&] { return ended; });
        EXPECT_EQ(h.navigator->depth(), 1) << how.toStdString();
        EXPECT_EQ(h.runs, 0);
    }
}
