// The catalogue progress host and its gate, on a fake clock and fake timers: timings of the rise and
// the finish, the idle future, nested scopes, and what the gate lets through.
#include "home/catalog_progress_scope.h"
#include "core/async/user_hold_limit.h"
#include "testing/fake_clock.h"
#include "testing/fake_timer_scheduler.h"
#include "testing/window_helpers.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kestro;
using namespace kestro::testing;
using namespace std::chrono_literals;

namespace {

class CatalogProgressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        first = new QPushButton(QStringLiteral("first"));
        first->setObjectName(QStringLiteral("first"));
        second = new QPushButton(QStringLiteral("second"));
        second->setObjectName(QStringLiteral("second"));
        layout->addWidget(first);
        layout->addWidget(second);
        QObject::connect(first, &QPushButton::clicked, [this] { ++clicks; });
        QObject::connect(second, &QPushButton::clicked, [this] { ++clicks; });
        scope = new CatalogProgressScope(content, &window);
        scope->setClock(&clock);
        scope->setTimerScheduler(&timers);
        window.resize(400, 300);
        scope->setGeometry(window.rect());
    }

    // Moves the clock in frame steps and runs every timer that is due meanwhile (frames and the
    // zero-delay steps after a frame).
    void advance(std::chrono::milliseconds total)
    {
        for (auto done = 0ms; done < total; done += CatalogProgressScope::frameInterval) {
            clock.advanceMillis(std::min(CatalogProgressScope::frameInterval, total - done).count());
            runDue();
        }
    }
    void runDue()
    {
        // What is due now; a timer started by one of them waits for the next step.
        for (int due = timers.pendingCount(); due > 0; --due)
            timers.fireNext();
    }
    double value(int section) { return CatalogProgressScope::progressOf(first, section).value_or(-1); }

    FakeClock clock;
    FakeTimerScheduler timers;
    QWidget window;
    QWidget *content;
    QPushButton *first;
    QPushButton *second;
    CatalogProgressScope *scope;
    int clicks = 0;
};

TEST_F(CatalogProgressTest, WithNothingLockedThereIsNoProgressAndIdleIsDone)
{
    EXPECT_TRUE(scope->isHost());
    EXPECT_FALSE(CatalogProgressScope::lockedOf(first));
    EXPECT_TRUE(CatalogProgressScope::whenIdle(first).isFinished());
    EXPECT_FALSE(scope->gate()->isBlocking());
    EXPECT_EQ(timers.pendingCount(), 0) << "no frames run while nothing animates";
}

TEST_F(CatalogProgressTest, ALockedSectionRisesTowardsHalfThenFinishesAndGoesOneFrameLater)
{
    scope->setLockedSections({1});
    EXPECT_TRUE(CatalogProgressScope::lockedOf(first));
    EXPECT_TRUE(scope->gate()->isBlocking()) << "blocks from the first frame";
    EXPECT_DOUBLE_EQ(value(1), 0.0);
    EXPECT_EQ(value(0), -1) << "only the locked section has a value";
    const QFuture<void> idle = CatalogProgressScope::whenIdle(first);
    EXPECT_FALSE(idle.isFinished());

    advance(900ms);
    const double halfway = value(1);
    EXPECT_GT(halfway, 0.3) << "fast at first (ease-out)";
    EXPECT_LT(halfway, 0.5);
    advance(900ms);
    EXPECT_DOUBLE_EQ(value(1), 0.5);
    advance(10s);
    EXPECT_DOUBLE_EQ(value(1), 0.5) << "it waits at half for as long as the download runs";
    EXPECT_EQ(timers.pendingCount(), 1) << "no frames while the value stands still (only the hold's timer waits)";

    // The phase leaves downloading: 260 ms to 1.0, then gone one frame later.
    scope->setLockedSections({});
    EXPECT_TRUE(CatalogProgressScope::lockedOf(first)) << "locked during the finish";
    advance(240ms);
    EXPECT_GT(value(1), 0.5);
    EXPECT_TRUE(CatalogProgressScope::lockedOf(first));
    EXPECT_FALSE(idle.isFinished());
    clock.advanceMillis(20);
    ASSERT_TRUE(timers.fireNext()) << "the frame that ends the finish";
    EXPECT_DOUBLE_EQ(value(1), 1.0);
    EXPECT_FALSE(idle.isFinished()) << "the section goes one frame after its finish";
    runDue();
    EXPECT_EQ(value(1), -1);
    EXPECT_FALSE(CatalogProgressScope::lockedOf(first));
    EXPECT_TRUE(idle.isFinished());
    EXPECT_FALSE(scope->gate()->isBlocking());
}

TEST_F(CatalogProgressTest, TwoSectionsShareOneIdleAndARestartDuringTheFinishBeginsAgainFromZero)
{
    scope->setLockedSections({0});
    const QFuture<void> idle = scope->idle();
    advance(500ms);
    scope->setLockedSections({0, 2});
    advance(300ms);
    scope->setLockedSections({2});
    advance(400ms);
    EXPECT_EQ(value(0), -1) << "live TV finished";
    EXPECT_FALSE(idle.isFinished()) << "series still downloads";

    // Series finishes, then locks again halfway through its finish.
    scope->setLockedSections({});
    advance(100ms);
    scope->setLockedSections({2});
    EXPECT_DOUBLE_EQ(value(2), 0.0) << "a new lock starts from 0";
    advance(1s);
    EXPECT_LT(value(2), 0.5) << "the cancelled finish never ran to 1.0";
    EXPECT_FALSE(idle.isFinished());
    scope->setLockedSections({});
    advance(400ms);
    EXPECT_TRUE(idle.isFinished());
    EXPECT_TRUE(scope->progress().isEmpty());
}

TEST_F(CatalogProgressTest, ANestedScopeOnlyHoldsItsChild)
{
    auto *inner = new QWidget;
    auto *nested = new CatalogProgressScope(inner, content);
    EXPECT_FALSE(nested->isHost());
    EXPECT_EQ(nested->gate(), nullptr) << "no second gate";
    EXPECT_EQ(inner->parentWidget(), nested);
    nested->setLockedSections({0});
    EXPECT_FALSE(CatalogProgressScope::lockedOf(inner)) << "the outer host decides";
    scope->setLockedSections({0});
    EXPECT_EQ(CatalogProgressScope::hostOf(inner), scope);
    EXPECT_TRUE(CatalogProgressScope::lockedOf(inner));

    // Without any scope: nothing locked, idle at once, no value.
    QWidget alone;
    EXPECT_FALSE(CatalogProgressScope::lockedOf(&alone));
    EXPECT_TRUE(CatalogProgressScope::whenIdle(&alone).isFinished());
    EXPECT_FALSE(CatalogProgressScope::progressOf(&alone, 0));
}

TEST_F(CatalogProgressTest, AHostGoneCompletesItsIdle)
{
    scope->setLockedSections({1});
    const QFuture<void> idle = scope->idle();
    delete scope;
    EXPECT_TRUE(idle.isFinished());
}

TEST_F(CatalogProgressTest, TileProgressFollowsItsSection)
{
    QList<std::optional<double>> seen;
    auto *tile = new CatalogTileProgress(1, new QWidget, [&](std::optional<double> v) { seen.append(v); }, second);
    EXPECT_EQ(tile->objectName(), "");
    scope->setLockedSections({1});
    ASSERT_TRUE(tile->value());
    EXPECT_EQ(tile->objectName(), "catalog-progress-1");
    EXPECT_EQ(tile->accessibleName(), "Loading");
    scope->setLockedSections({});
    advance(400ms);
    EXPECT_FALSE(tile->value());
    EXPECT_EQ(tile->objectName(), "");
    EXPECT_GE(seen.size(), 3);
    EXPECT_EQ(seen.last(), std::nullopt);
}

TEST_F(CatalogProgressTest, TheGateSwallowsKeysAndClicksAndParksTheFocus)
{
    showActive(window);
    first->setFocus();
    ASSERT_EQ(focusName(), "first");
    scope->setLockedSections({0});
    runDue();
    EXPECT_EQ(focusName(), "Preparing content") << "focus parked";

    for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Down, Qt::Key_Return, Qt::Key_Space, Qt::Key_Escape})
        QTest::keyClick(QApplication::focusWidget(), key);
    EXPECT_EQ(focusName(), "Preparing content") << "no key moves the focus";
    QTest::keyClick(first, Qt::Key_Space);
    EXPECT_EQ(clicks, 0) << "keys sent to a control below are swallowed too";
    QTest::mouseClick(scope->gate()->absorber(), Qt::LeftButton, {}, first->geometry().center());
    EXPECT_EQ(clicks, 0) << "the pointer is absorbed";

    scope->setLockedSections({});
    advance(400ms);
    runDue();
    EXPECT_EQ(focusName(), "first") << "the focus goes back where it was";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_NE(focusName(), "Preparing content") << "traversal never lands on the parked node";
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST_F(CatalogProgressTest, TheGateHoldsTheWindowAtMostTheHoldLimitWhileTheProgressGoesOn)
{
    showActive(window);
    first->setFocus();
    scope->setLockedSections({0});
    const QFuture<void> idle = scope->idle();
    advance(kUserHoldLimit - 100ms);
    EXPECT_TRUE(scope->gate()->isBlocking()) << "a timer that runs early does not open the gate";
    QTest::mouseClick(scope->gate()->absorber(), Qt::LeftButton, {}, first->geometry().center());
    EXPECT_EQ(clicks, 0);

    advance(200ms);
    EXPECT_FALSE(scope->gate()->isBlocking()) << "the download is slow: the window takes input again";
    EXPECT_DOUBLE_EQ(value(0), 0.5) << "while its progress goes on";
    EXPECT_TRUE(CatalogProgressScope::lockedOf(first));
    EXPECT_FALSE(idle.isFinished());
    runDue();
    EXPECT_EQ(focusName(), "first") << "the focus goes back where it was";
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);

    // Another section starting holds the window again, for its own limit.
    scope->setLockedSections({0, 1});
    EXPECT_TRUE(scope->gate()->isBlocking());
    advance(kUserHoldLimit + 16ms);
    EXPECT_FALSE(scope->gate()->isBlocking());

    // The end is as before: both finish, idle completes, and no timer is left behind.
    scope->setLockedSections({});
    advance(400ms);
    runDue();
    EXPECT_TRUE(idle.isFinished());
    EXPECT_FALSE(CatalogProgressScope::lockedOf(first));
    EXPECT_EQ(timers.pendingCount(), 0);
}

// Where the keyboard goes when the gate opens. A page can come up while the gate is closed (the PIN
// page shows as the first live download ends), and at start the window may not have the keyboard yet
// (no window manager on the display, or another program has it): the window then remembers its focus
// view without the application having one.
struct OpenCase {
    const char *name;
    bool windowActive;
    bool pageShown;     // a PIN-like page (a field in a scroll area) comes up while the gate is closed
    bool pageAsks;      // ... and asks for the focus (on itself, its field being its proxy)
    bool focusedHidden; // the view that had the focus went away meanwhile
    const char *expected;
};

void PrintTo(const OpenCase &c, std::ostream *out)
{
    *out << c.name;
}

class GateOpening : public CatalogProgressTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(GateOpening, GivesTheKeyboardToTheRightView)
{
    const OpenCase c = GetParam();
    QWidget elsewhere; // the window that has the keyboard when this one has not
    if (c.windowActive) {
        showActive(window);
    } else {
        showActive(elsewhere);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_FALSE(window.isActiveWindow());
    }
    first->setFocus();
    ASSERT_EQ(window.focusWidget(), first);
    scope->setLockedSections({0});
    runDue();
    EXPECT_EQ(window.focusWidget(), scope->gate()->parkedFocus());

    QLineEdit *field = nullptr;
    if (c.pageShown) {
        auto *page = new QWidget(content);
        page->setObjectName(QStringLiteral("page"));
        auto *scroll = new QScrollArea(page);
        ASSERT_TRUE(scroll->focusPolicy() & Qt::TabFocus) << "the scroll area comes first in the focus chain";
        auto *card = new QWidget;
        field = new QLineEdit(card);
        field->setObjectName(QStringLiteral("pin-field"));
        new QPushButton(QStringLiteral("Unlock"), card);
        scroll->setWidget(card);
        page->setFocusProxy(field);
        page->setGeometry(content->rect());
        scroll->setGeometry(page->rect());
        page->show();
        if (c.pageAsks)
            page->setFocus(Qt::OtherFocusReason);
    }
    if (c.focusedHidden) {
        first->hide();
        second->hide();
    }
    if (c.windowActive && field)
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("99"));

    scope->setLockedSections({});
    advance(400ms);
    runDue();
    ASSERT_FALSE(scope->gate()->isBlocking());
    QWidget *focused = window.focusWidget();
    EXPECT_EQ((focused ? focused->objectName() : QStringLiteral("<none>")).toStdString(), c.expected);
    if (!c.windowActive)
        showActive(window);
    EXPECT_EQ(focusName().toStdString(), c.expected) << "the window's keys go there";
    if (field) {
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2468"));
        EXPECT_EQ(field->text().toStdString(), field == QApplication::focusWidget() ? "2468" : "")
            << "what was typed while the gate was closed is lost, what is typed after it opens arrives";
    }
}

INSTANTIATE_TEST_SUITE_P(
    CatalogProgressTest, GateOpening,
    ::testing::Values(OpenCase{"PageAskedWhileClosed", true, true, true, false, "pin-field"},
                      OpenCase{"PageAskedWhileClosedWindowWithoutKeyboard", false, true, true, false, "pin-field"},
                      OpenCase{"FocusBeforeWindowWithoutKeyboard", false, false, false, false, "first"},
                      OpenCase{"FocusedViewGonePageFirstField", true, true, false, true, "pin-field"},
                      OpenCase{"FocusedViewGonePageFirstFieldWindowWithoutKeyboard", false, true, false, true,
                               "pin-field"}),
    [](const ::testing::TestParamInfo<OpenCase> &info) { return std::string(info.param.name); });

// A view beside the gate (the root's loading cover) takes the keyboard and the gated content is
// switched off under it; when it goes, the keyboard returns to the view it was taken from, whatever
// the gate did meanwhile.
struct CoverCase {
    const char *name;
    bool closedBefore; // the gate closed before the cover came
    bool closedAfter;  // ... and is still (or only then) closed when the cover goes
};

void PrintTo(const CoverCase &c, std::ostream *out)
{
    *out << c.name;
}

class GateUnderCover : public CatalogProgressTest, public ::testing::WithParamInterface<CoverCase> {};

TEST_P(GateUnderCover, TheCoveredViewGetsTheKeyboardBack)
{
    const CoverCase c = GetParam();
    showActive(window);
    second->setFocus();
    if (c.closedBefore) {
        scope->setLockedSections({0});
        runDue();
    }
    QWidget *taken = window.focusWidget();
    auto *cover = new QPushButton(QStringLiteral("cover"), &window);
    cover->setObjectName(QStringLiteral("cover"));
    cover->setGeometry(window.rect());
    cover->show();
    cover->setFocus();
    scope->setEnabled(false);
    scope->setLockedSections(c.closedAfter ? QSet<int>{0} : QSet<int>{});
    advance(400ms);
    runDue();
    ASSERT_EQ(focusName().toStdString(), "cover");

    delete cover;
    scope->setEnabled(true);
    scope->gate()->handFocusBack(taken);
    if (c.closedAfter) {
        EXPECT_EQ(focusName().toStdString(), "Preparing content") << "parked while the gate is closed";
        scope->setLockedSections({});
        advance(400ms);
        runDue();
    }
    EXPECT_EQ(focusName().toStdString(), "second");
}

INSTANTIATE_TEST_SUITE_P(CatalogProgressTest, GateUnderCover,
                         ::testing::Values(CoverCase{"GateOpenThroughout", false, false},
                                           CoverCase{"GateOpenedUnderTheCover", true, false},
                                           CoverCase{"GateClosedUnderTheCover", false, true},
                                           CoverCase{"GateClosedThroughout", true, true}),
                         [](const ::testing::TestParamInfo<CoverCase> &info) { return std::string(info.param.name); });

} // namespace
