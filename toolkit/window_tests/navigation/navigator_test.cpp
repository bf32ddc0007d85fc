/*
 * Drives a Navigator inside a real, activated window and checks how its routes open, close and
 * report back. The tests push page and modal routes, act on them with synthetic clicks and keys or
 * with direct calls, then drain the event queue before reading any outcome. A push that a test
 * awaits goes through track, whose shared Result tells whether the push has completed and with
 * what value. The widgets are found again by object name, so the names given by the builder
 * functions are part of what the assertions rely on. The fixture leaves the entry page as the
 * first route, which is why a depth of 1 means that everything pushed later is gone.
 */
#include "navigation/navigator.h"
#include "testing/window_helpers.h"
#include "navigation/page_storage.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace kestro;

namespace {

// Runs several rounds because handling one event may post another, such as a resumed coroutine or
// a widget put up for deletion. processEvents leaves DeferredDelete events alone when called
// outside an event loop, so they are sent explicitly; without that, a widget closed through
// deleteLater would still be found by name.
void drainEvents()
{
    for (int i = 0; i < 8; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Runs a push's task in the background and keeps its result.
template <typename T>
struct Result {
    // Kept apart from the value because an empty value has two meanings: with done false the route
    // is still open, with done true it closed without a result.
    bool done = false;
    std::optional<T> value;
};

// Both parameters are taken by value so that the coroutine frame owns them: the task outlives the
// caller's statement, and the result stays alive even if the test has dropped its own pointer.
template <typename T>
QCoro::Task<> collect(QCoro::Task<std::optional<T>> task, std::shared_ptr<Result<T>> result)
{
    result->value = co_await std::move(task);
    result->done = true;
}

// The task returned by collect is dropped on purpose: a QCoro task starts at once and its
// coroutine carries on after the handle is gone. The caller polls the shared result instead of
// awaiting it.
template <typename T>
std::shared_ptr<Result<T>> track(QCoro::Task<std::optional<T>> task)
{
    auto result = std::make_shared<Result<T>>();
    collect(std::move(task), result);
    return result;
}

// A dialog frame of fixed size with one button that pops its route with `true`.
QWidget *confirmDialog()
{
    auto *frame = new QWidget;
    frame->setObjectName(QStringLiteral("dialog"));
    // The fixed size makes the centred position computable: in an 800 by 600 navigator the frame
    // starts at ((800 - 200) / 2, (600 - 120) / 2), that is (300, 240).
    frame->setFixedSize(200, 120);
    auto *layout = new QVBoxLayout(frame);
    auto *yes = new QPushButton(QStringLiteral("Yes"), frame);
    yes->setObjectName(QStringLiteral("yes"));
    layout->addWidget(yes);
    // The navigator is looked up at the click, not here, because the frame has no parent yet while
    // it is being built. Using the frame as context ends the connection with it.
    QObject::connect(yes, &QPushButton::clicked, frame, [frame] { Navigator::of(frame)->pop(true); });
    return frame;
}

// Gives the page the plain name and its button the name with "-button" added, so "entry" and
// "entry-button" can be looked up separately.
QWidget *page(const QString &name)
{
    auto *widget = new QWidget;
    widget->setObjectName(name);
    auto *layout = new QVBoxLayout(widget);
    auto *button = new QPushButton(name, widget);
    button->setObjectName(name + QStringLiteral("-button"));
    layout->addWidget(button);
    return widget;
}

class NavigatorWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(800, 600);
        navigator = new Navigator(&window);
        navigator->setGeometry(0, 0, 800, 600);
        // The table has to be in place before the entry route is pushed by name just below.
        navigator->setRouteTable({
            {QStringLiteral("/"), [] { return PageRoute::create([] { return page(QStringLiteral("entry")); }, QStringLiteral("/")); }},
            {QStringLiteral("/player"), [] { return PageRoute::create([] { return page(QStringLiteral("player")); }, QStringLiteral("/player")); }},
        });
        navigator->pushNamed(QStringLiteral("/"));
        // Xvfb runs without a window manager: the test activates its window itself.
        kestro::testing::showActive(window);
    }

    // Searches the whole tree under the window and gives nullptr when nothing has that name, which
    // the tests also use to prove that a closed page was deleted.
    QWidget *find(const QString &name) const { return window.findChild<QWidget *>(name); }

    QWidget window;
    // A child of the window, which deletes it; the fixture never does.
    Navigator *navigator = nullptr;
};

// Records what observers hear, with the kind of each route.
class RecordingObserver : public NavigatorObserver {
public:
    void didPush(Route &route, Route *) override { events.push_back(QStringLiteral("push ") + label(route)); }
    void didPop(Route &route, Route *) override { events.push_back(QStringLiteral("pop ") + label(route)); }
    void didRemove(Route &route, Route *) override { events.push_back(QStringLiteral("remove ") + label(route)); }
    void didChangeTop(Route &top, Route *) override
    {
        events.push_back(QStringLiteral("top ") + label(top));
        topIsPage = top.isPage();
    }
    // Reads the content widget's name, so a route must still have its content when an observer
    // hears of it, also on pop and remove.
    static QString label(const Route &route)
    {
        return (route.isPage() ? QStringLiteral("page ") : QStringLiteral("modal ")) + route.content()->objectName();
    }
    std::vector<QString> events;
    bool topIsPage = true;
};

} // namespace

TEST_F(NavigatorWindow, ModalRoutesCompleteWithTheirResultOrWithoutOne)
{
    auto confirmed = track(navigator->push<bool>(ModalRoute::create(confirmDialog)));
    drainEvents();
    QTest::mouseClick(find(QStringLiteral("yes")), Qt::LeftButton);
    drainEvents();
    ASSERT_TRUE(confirmed->done);
    EXPECT_EQ(confirmed->value, true);

    // Escape closes a dismissible modal without a result.
    auto escaped = track(navigator->push<bool>(ModalRoute::create(confirmDialog)));
    drainEvents();
    // The key goes to whatever has the focus, so this step also depends on the modal having taken
    // the focus when it opened.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    drainEvents();
    ASSERT_TRUE(escaped->done);
    EXPECT_EQ(escaped->value, std::nullopt);

    // A press inside the frame keeps it; a press on the scrim outside closes it without a result.
    auto outside = track(navigator->push<bool>(ModalRoute::create(confirmDialog)));
    drainEvents();
    QWidget *barrier = find(QStringLiteral("modal-barrier"));
    ASSERT_NE(barrier, nullptr);
    QWidget *dialog = find(QStringLiteral("dialog"));
    EXPECT_EQ(dialog->geometry(), QRect(300, 240, 200, 120)) << "centred in the window";
    // The point is in the dialog's own coordinates, near its corner and away from the middle where
    // a click would go by default.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    drainEvents();
    EXPECT_FALSE(outside->done);
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(20, 20));
    drainEvents();
    ASSERT_TRUE(outside->done);
    EXPECT_EQ(outside->value, std::nullopt);
    EXPECT_EQ(navigator->depth(), 1);

    // A result of another type than the one awaited counts as none.
    auto mistyped = track(navigator->push<QString>(ModalRoute::create(confirmDialog)));
    drainEvents();
    // An int is popped while the push awaits a QString: the push must still complete, only with an
    // empty value.
    navigator->pop(42);
    drainEvents();
    ASSERT_TRUE(mistyped->done);
    EXPECT_EQ(mistyped->value, std::nullopt);
}

TEST_F(NavigatorWindow, NonDismissibleModalsAndGuardsVetoClosing)
{
    ModalRoute::Options options;
    options.dismissible = false;
    auto fixed = track(navigator->push<bool>(ModalRoute::create(confirmDialog, options)));
    drainEvents();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::mouseClick(find(QStringLiteral("modal-barrier")), Qt::LeftButton, {}, QPoint(10, 10));
    drainEvents();
    EXPECT_FALSE(fixed->done);
    // A direct pop is not held back by dismissible, which concerns Escape and the scrim. The value
    // checked below is an optional holding false, which differs from an empty one.
    navigator->pop(false);
    drainEvents();
    EXPECT_EQ(fixed->value, false);

    bool allow = false;
    auto route = ModalRoute::create(confirmDialog);
    // The guard captures the flag by reference, so changing allow later changes its answer without
    // setting a new guard.
    route->setPopGuard([&] { return allow; });
    auto guarded = track(navigator->push<bool>(route));
    drainEvents();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(navigator->maybePop());
    drainEvents();
    EXPECT_FALSE(guarded->done) << "the guard refused";
    allow = true;
    EXPECT_TRUE(navigator->maybePop());
    drainEvents();
    EXPECT_TRUE(guarded->done);

    // The first route never goes by maybePop or pop.
    EXPECT_FALSE(navigator->maybePop());
    EXPECT_FALSE(navigator->pop());
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(NavigatorWindow, PagesStayAliveBelowAndTheCurrentRouteIsKnown)
{
    // This pointer stays usable to the end of the test because the first route is never closed,
    // whereas playerRoute is not touched after popToFirst.
    Route *entry = navigator->top();
    EXPECT_EQ(entry->name(), QStringLiteral("/"));
    EXPECT_TRUE(entry->isCurrent());

    auto player = track(navigator->pushNamed<bool>(QStringLiteral("/player")));
    drainEvents();
    Route *playerRoute = navigator->top();
    EXPECT_EQ(playerRoute->name(), QStringLiteral("/player"));
    EXPECT_FALSE(entry->isCurrent());
    EXPECT_TRUE(playerRoute->isCurrent());
    QWidget *entryPage = find(QStringLiteral("entry"));
    ASSERT_NE(entryPage, nullptr) << "a covered page stays alive";
    EXPECT_FALSE(entryPage->isVisible());

    // A modal leaves the page below it on screen.
    auto dialog = track(navigator->push<bool>(ModalRoute::create(confirmDialog)));
    drainEvents();
    EXPECT_TRUE(find(QStringLiteral("player"))->isVisible());
    EXPECT_FALSE(playerRoute->isCurrent());

    // Closes the modal and the player in one call. Both pushes must complete, the player's with an
    // empty value since nothing was popped with a result.
    navigator->popToFirst();
    drainEvents();
    EXPECT_TRUE(dialog->done);
    EXPECT_TRUE(player->done);
    EXPECT_EQ(player->value, std::nullopt);
    EXPECT_TRUE(entry->isCurrent());
    EXPECT_TRUE(entryPage->isVisible());
    EXPECT_EQ(find(QStringLiteral("player")), nullptr) << "closed routes are deleted";

    // A name missing from the route table must not leave its caller waiting: the push completes
    // and the stack keeps its depth.
    auto unknown = track(navigator->pushNamed<bool>(QStringLiteral("/nowhere")));
    drainEvents();
    EXPECT_TRUE(unknown->done);
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(NavigatorWindow, PopUntilAndObserversTellPagesFromModals)
{
    RecordingObserver observer;
    navigator->addObserver(&observer);
    EXPECT_EQ(observer.navigator(), navigator);
    auto first = track(navigator->push<bool>(PageRoute::create([] { return page(QStringLiteral("details")); })));
    auto second = track(navigator->push<bool>(ModalRoute::create(confirmDialog)));
    drainEvents();
    EXPECT_FALSE(observer.topIsPage);

    // The route is kept in a variable because removeRoute needs the route itself, unlike pop,
    // which takes the top one.
    auto removable = ModalRoute::create([] { return page(QStringLiteral("notice")); });
    auto removed = track(navigator->push<bool>(removable));
    navigator->removeRoute(*removable);
    drainEvents();
    EXPECT_TRUE(removed->done);

    // The stack is entry, details, dialog here. The dialog is no page and is popped; details
    // matches and stays, so only the second push completes.
    navigator->popUntil([](const Route &route) { return route.isPage(); });
    drainEvents();
    EXPECT_TRUE(second->done);
    EXPECT_FALSE(first->done);
    EXPECT_TRUE(observer.topIsPage);
    // The observer is a local that dies before the navigator, so it is taken off the list first.
    navigator->removeObserver(&observer);
    EXPECT_EQ(observer.navigator(), nullptr);

    // Five changes of the stack give ten entries, the change itself first and the new top after
    // it. The entry page is absent because it was pushed before the observer was added.
    const std::vector<QString> expected{
        QStringLiteral("push page details"),   QStringLiteral("top page details"),
        QStringLiteral("push modal dialog"),   QStringLiteral("top modal dialog"),
        QStringLiteral("push modal notice"),   QStringLiteral("top modal notice"),
        QStringLiteral("remove modal notice"), QStringLiteral("top modal dialog"),
        QStringLiteral("pop modal dialog"),    QStringLiteral("top page details"),
    };
    EXPECT_EQ(observer.events, expected);
}

TEST_F(NavigatorWindow, FocusStaysInTheModalAndComesBackAfterwards)
{
    QWidget *button = find(QStringLiteral("entry-button"));
    button->setFocus();
    drainEvents();
    ASSERT_EQ(QApplication::focusWidget(), button);

    auto dialog = track(navigator->push<bool>(ModalRoute::create(confirmDialog)));
    drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), find(QStringLiteral("yes")));
    button->setFocus(); // focus that strays below the modal is pulled back
    drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), find(QStringLiteral("yes")));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    drainEvents();
    EXPECT_TRUE(dialog->done);
    EXPECT_EQ(QApplication::focusWidget(), button);
}

// A form over a page and a bar beside the navigator: the keyboard stays in the form.
TEST_F(NavigatorWindow, TabAndShiftTabGoRoundTheModalAndNeverReachWhatIsBehind)
{
    auto *bar = new QPushButton(QStringLiteral("bar"), &window);
    bar->setObjectName(QStringLiteral("bar"));
    // A child added to a window already on screen stays hidden until shown, and a hidden button
    // could not take the focus in the last step.
    bar->show();
    auto form = [] {
        auto *frame = new QWidget;
        frame->setObjectName(QStringLiteral("form"));
        frame->setFixedSize(240, 200);
        auto *layout = new QVBoxLayout(frame);
        auto *field = new QLineEdit(frame);
        field->setObjectName(QStringLiteral("field"));
        auto *hidden = new QPushButton(QStringLiteral("hidden"), frame);
        // The hidden and the disabled button sit between the field and Cancel in the layout, so
        // Tab has to step over both.
        hidden->hide();
        auto *disabled = new QPushButton(QStringLiteral("disabled"), frame);
        disabled->setEnabled(false);
        auto *cancel = new QPushButton(QStringLiteral("Cancel"), frame);
        cancel->setObjectName(QStringLiteral("cancel"));
        auto *ok = new QPushButton(QStringLiteral("OK"), frame);
        ok->setObjectName(QStringLiteral("ok"));
        for (QWidget *w : {static_cast<QWidget *>(field), static_cast<QWidget *>(hidden), static_cast<QWidget *>(disabled),
                           static_cast<QWidget *>(cancel), static_cast<QWidget *>(ok)})
            layout->addWidget(w);
        return frame;
    };
    auto dialog = track(navigator->push<bool>(ModalRoute::create(form)));
    drainEvents();
    ASSERT_EQ(QApplication::focusWidget(), find(QStringLiteral("field")));

    QStringList reached; // every widget that had the focus, however briefly
    QObject listening;   // the recording ends with the test, before the window goes
    QObject::connect(qApp, &QApplication::focusChanged, &listening, [&](QWidget *, QWidget *now) {
        reached.append(now ? now->objectName() : QStringLiteral("(none)"));
    });
    auto press = [](Qt::Key key, int times) {
        for (int i = 0; i < times; ++i) {
            // The focus widget is read anew for every press, since the previous press moved it.
            // Backtab carries Shift, as it does from a real keyboard.
            QTest::keyClick(QApplication::focusWidget(), key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            drainEvents();
        }
    };
    press(Qt::Key_Tab, 4);
    press(Qt::Key_Backtab, 3);
    // From the field, four Tabs reach cancel, ok, field, cancel; three Backtabs then go back over
    // field, ok, cancel. A brief visit to the bar or a moment without focus would add a word and
    // fail the comparison.
    EXPECT_EQ(reached.join(QLatin1Char(' ')), QStringLiteral("cancel ok field cancel field ok cancel"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    drainEvents();
    EXPECT_TRUE(dialog->done);
    // With the modal gone, Tab goes its usual way again, out to the bar.
    reached.clear();
    press(Qt::Key_Tab, 3);
    EXPECT_TRUE(reached.contains(QStringLiteral("bar"))) << reached.join(QLatin1Char(' ')).toStdString();
}

namespace {

// A long list whose scroll offset lives in page storage under a fixed key.
QListWidget *storedList(QWidget *parent, const QString &key)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(key);
    // Enough rows for a scroll range that reaches the offsets the test sets.
    for (int i = 0; i < 500; ++i)
        list->addItem(QString::number(i));
    PageStorage::keepScrollOffset(list, key);
    return list;
}

} // namespace

TEST_F(NavigatorWindow, PageStorageSurvivesRebuildsAndTabSwitches)
{
    // Created outside the builder so the test can fill the tabs itself; the builder's layout then
    // takes it into the shell.
    auto *tabs = new QStackedWidget;
    auto shell = PageRoute::create([tabs] {
        auto *frame = new QWidget;
        frame->setObjectName(QStringLiteral("shell"));
        auto *layout = new QVBoxLayout(frame);
        layout->addWidget(tabs);
        return frame;
    });
    auto shellDone = track(navigator->push<bool>(shell));
    auto *liveTab = new QWidget;
    auto *movieTab = new QWidget;
    new QVBoxLayout(liveTab);
    new QVBoxLayout(movieTab);
    // The tabs join the stack before their lists are made, so a list already hangs under the stack
    // when its offset is tied to the storage.
    tabs->addWidget(liveTab);
    tabs->addWidget(movieTab);
    liveTab->layout()->addWidget(storedList(liveTab, QStringLiteral("channel-list")));
    movieTab->layout()->addWidget(storedList(movieTab, QStringLiteral("movie-grid")));
    drainEvents();

    auto *channels = tabs->findChild<QListWidget *>(QStringLiteral("channel-list"));
    channels->verticalScrollBar()->setValue(120);
    tabs->setCurrentIndex(1);
    tabs->findChild<QListWidget *>(QStringLiteral("movie-grid"))->verticalScrollBar()->setValue(40);
    drainEvents();
    tabs->setCurrentIndex(0);
    drainEvents();
    EXPECT_EQ(channels->verticalScrollBar()->value(), 120);

    // The channel list is built anew (a layout change): it reopens where it was.
    delete channels;
    // Same key as the deleted list, which is all that links the two: the offset 120 has to come
    // from the storage.
    auto *rebuilt = storedList(liveTab, QStringLiteral("channel-list"));
    liveTab->layout()->addWidget(rebuilt);
    rebuilt->show();
    drainEvents();
    EXPECT_EQ(rebuilt->verticalScrollBar()->value(), 120);
    EXPECT_EQ(shell->pageStorage().read(QStringLiteral("movie-grid")).toInt(), 40);

    // Composite keys and other routes' storage are kept apart.
    PageStorage *storage = PageStorage::of(rebuilt);
    // The lookup from a widget deep in the page must give the storage of the route that holds it,
    // not a copy or a shared one.
    ASSERT_EQ(storage, &shell->pageStorage());
    storage->write(PageStorage::key({QStringLiteral("channel-shelf-count"), QStringLiteral("News")}), 144);
    EXPECT_EQ(storage->read(PageStorage::key({QStringLiteral("channel-shelf-count"), QStringLiteral("News")})).toInt(), 144);
    // Only the last part of the key differs from the one written, and a key never written reads as
    // an invalid QVariant.
    EXPECT_FALSE(storage->read(PageStorage::key({QStringLiteral("channel-shelf-count"), QStringLiteral("Sport")})).isValid());
    EXPECT_FALSE(navigator->routeAt(0)->pageStorage().contains(QStringLiteral("channel-list")));
}
