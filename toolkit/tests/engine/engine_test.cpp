/*
 * Checks how an engine and its view controller start, draw and shut down, with a recording
 * function standing in for the application's entry. The entry reports through one global log, so a
 * test that runs it clears the log before creating its controller. Creation returns before the
 * entry has run; tests use that gap to publish services, connect spies and install filters, then
 * spin the event loop until the expected count is reached. The engine tests without a controller
 * call the engine directly and need no event loop.
 */
#include "engine/engine.h"
#include "engine/event_turn.h"
#include "engine/plugin_registrar.h"
#include "engine/view_controller.h"

#include "testing/await.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kestro;
using kestro::testing::letTurnsPass;
using kestro::testing::waitUntil;

namespace {

struct Marker {
    static constexpr const char *serviceName = "kestro.test.marker";
    int value = 0;
};

// Carries data both ways: a test sets result and busyMilliseconds before the entry runs, and reads
// the other fields afterwards.
struct EntryLog {
    int runs = 0;
    QStringList arguments;
    bool sawMarker = false;
    int result = 0;
    int busyMilliseconds = 0; // how long the entry keeps the thread
};
EntryLog entryLog;

// Has no captures, so everything it learns goes into entryLog. The value it returns is the one
// entryFailed reports when it is not zero.
int recordingEntry(Engine *engine, int argc, const char *const *argv)
{
    ++entryLog.runs;
    entryLog.arguments.clear();
    for (int i = 0; i < argc; ++i)
        entryLog.arguments.append(QString::fromUtf8(argv[i]));
    entryLog.sawMarker = engine->service<Marker>() != nullptr;
    engine->setRootWidget(new QLabel(QStringLiteral("root")));
    QElapsedTimer busy;
    busy.start();
    // Spins without processing events, so timers that fall due meanwhile stay pending until the
    // entry returns. With 0 milliseconds the loop ends at its first check.
    while (busy.elapsed() < entryLog.busyMilliseconds) {
    }
    return entryLog.result;
}

// Counts the paint events of the widget it watches.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on, so the watched widget still paints.
        return false;
    }
};

EngineProject testProject(QStringList arguments = {})
{
    EngineProject project = EngineProject::fromDataFolder(QStringLiteral("data"));
    project.entrypointArguments = std::move(arguments);
    project.entryOverride = &recordingEntry;
    return project;
}

} // namespace

TEST(EngineProject, PathsLieInsideTheDataFolder)
{
    const EngineProject project = EngineProject::fromDataFolder(QStringLiteral("data"));
    EXPECT_EQ(project.applicationModulePath, QStringLiteral("data/app.so"));
    EXPECT_EQ(project.icuDataPath, QStringLiteral("data/icudtl.dat"));
    EXPECT_EQ(project.assetsPath, QStringLiteral("data/assets"));
    EXPECT_TRUE(project.entrypoint.isEmpty());
}

TEST(Engine, AModuleThatCannotBeFoundOrLiesOutsideTheProgramFolderFailsToLoad)
{
    EngineProject missing = EngineProject::fromDataFolder(QStringLiteral("no-such-folder"));
    Engine engine(missing);
    EXPECT_FALSE(engine.load());
    EXPECT_TRUE(engine.errorString().contains(QStringLiteral("no-such-folder/app.so was not found")))
        << engine.errorString().toStdString();

    EngineProject absolute;
    absolute.applicationModulePath = QStringLiteral("/tmp/app.so");
    Engine outside(absolute);
    EXPECT_FALSE(outside.load());

    // Construction does not throw when loading fails; engine and view are both null instead, so
    // callers must check before using either.
    ViewController controller(100, 100, missing);
    EXPECT_EQ(controller.engine(), nullptr);
    EXPECT_EQ(controller.view(), nullptr);
}

TEST(ViewController, TheEntryRunsAfterCreationSoPluginsRegisteredFirstAreSeen)
{
    entryLog = {};
    // The non-ASCII letter shows that arguments survive the trip through UTF-8, and the spaces
    // that one argument is not split.
    ViewController controller(320, 200, testProject({QStringLiteral("floating-player:0"), QStringLiteral("a b é")}));
    ASSERT_NE(controller.engine(), nullptr);
    // Still zero because the entry waits for the event loop. The marker published next is
    // therefore in place when the entry looks it up.
    EXPECT_EQ(entryLog.runs, 0);
    controller.engine()->registrarForPlugin(QStringLiteral("Marker"))->publish(std::make_shared<Marker>());
    ASSERT_TRUE(waitUntil([] { return entryLog.runs == 1; }));
    EXPECT_TRUE(entryLog.sawMarker);
    EXPECT_EQ(entryLog.arguments, (QStringList{QStringLiteral("floating-player:0"), QStringLiteral("a b é")}));
    ASSERT_NE(controller.engine()->rootWidget(), nullptr);
    EXPECT_EQ(controller.engine()->rootWidget()->parentWidget(), controller.view());
    EXPECT_EQ(controller.view()->size(), QSize(320, 200));
}

TEST(ViewController, AFailingEntryIsReported)
{
    entryLog = {};
    entryLog.result = 3;
    ViewController controller(10, 10, testProject());
    // Connecting after construction misses nothing, since the entry cannot fail before events are
    // processed.
    QSignalSpy failed(controller.engine(), &Engine::entryFailed);
    ASSERT_TRUE(waitUntil([&] { return failed.count() == 1; }));
    EXPECT_EQ(failed.at(0).at(0).toInt(), 3);
    entryLog.result = 0;
}

TEST(ViewController, TheNextFrameCallbackRunsOnceAfterARedrawOfAHiddenView)
{
    entryLog = {};
    ViewController controller(200, 100, testProject());
    int frames = 0;
    controller.onNextFrame([&] { ++frames; });
    controller.forceRedraw();
    ASSERT_TRUE(waitUntil([&] { return frames == 1; }));
    EXPECT_FALSE(controller.view()->isVisible());
    // The callback was used up by the first frame. This redraw and the extra event pass below give
    // it a chance to run again, and the count must stay at 1.
    controller.forceRedraw();
    ASSERT_TRUE(waitUntil([&] { return entryLog.runs == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(frames, 1);
}

TEST(ViewController, TheEntryAndTheFirstFrameOfAHiddenViewRunInTurnsOfTheirOwn)
{
    entryLog = {};
    // Five milliseconds against a heartbeat of one: the beat is overdue by the time the entry
    // returns, so it can fire before the frame is drawn.
    entryLog.busyMilliseconds = 5;
    ViewController controller(200, 100, testProject());
    int frames = 0;
    controller.onNextFrame([&] { ++frames; });
    controller.forceRedraw();
    PaintCounter painted;
    controller.view()->installEventFilter(&painted);
    // A heartbeat due while the entry runs comes before the frame is drawn (a queued call would be
    // run first, ahead of a due timer).
    bool seenBetween = false;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    beat.setInterval(1);
    // The entry blocks the thread, so a beat that sees runs == 1 comes after it returned; paints
    // == 0 puts it before the drawing. The |= keeps a hit when later beats see the frame painted.
    QObject::connect(&beat, &QTimer::timeout, [&] { seenBetween |= entryLog.runs == 1 && painted.paints == 0; });
    beat.start();
    ASSERT_TRUE(waitUntil([&] { return frames == 1; }));
    EXPECT_TRUE(seenBetween);
}

TEST(EventTurn, WorkRunsAfterTheTimersAlreadyDueAndNotOnceItsContextIsGone)
{
    QStringList order;
    QObject context;
    QTimer due;
    due.setSingleShot(true);
    QObject::connect(&due, &QTimer::timeout, [&] { order << QStringLiteral("timer"); });
    due.start(0);
    runInOwnTurn(&context, [&] { order << QStringLiteral("work"); });
    ASSERT_TRUE(waitUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (QStringList{QStringLiteral("timer"), QStringLiteral("work")}));

    bool ran = false;
    {
        QObject gone;
        // The context dies at the end of this block, before the event loop runs again, so the
        // queued work must be dropped.
        runInOwnTurn(&gone, [&] { ran = true; });
    }
    letTurnsPass(); // its own turn has come and gone
    EXPECT_FALSE(ran);
}

TEST(Engine, AHeldFirstShowingWaitsForItsReleaseAndThenRunsOnce)
{
    Engine engine(testProject());
    int shows = 0;
    engine.whenFirstShowAllowed([&] { ++shows; });
    EXPECT_EQ(shows, 1) << "nothing held: at once";

    engine.holdFirstShow();
    engine.whenFirstShowAllowed([&] { ++shows; });
    EXPECT_EQ(shows, 1);
    engine.releaseFirstShow();
    EXPECT_EQ(shows, 2);
    engine.releaseFirstShow(); // a second release (the longest wait running out) changes nothing
    EXPECT_EQ(shows, 2);
    // The release is lasting: later callbacks run at once, as before the hold.
    engine.whenFirstShowAllowed([&] { ++shows; });
    EXPECT_EQ(shows, 3);
}

TEST(Engine, ServicesAndTopLevelHandlers)
{
    Engine engine(testProject());
    auto first = std::make_shared<Marker>();
    first->value = 1;
    auto second = std::make_shared<Marker>();
    second->value = 2;
    engine.registrarForPlugin(QStringLiteral("A"))->publish(first);
    // Asking twice under one name gives the same registrar.
    EXPECT_EQ(engine.registrarForPlugin(QStringLiteral("A")), engine.registrarForPlugin(QStringLiteral("A")));
    EXPECT_EQ(engine.service<Marker>()->value, 1);
    // Both plugins publish the same type, and the later one wins: the lookup gives 1 before this
    // line and 2 after it.
    engine.registrarForPlugin(QStringLiteral("B"))->publish(second);
    EXPECT_EQ(engine.service<Marker>()->value, 2);

    EXPECT_FALSE(engine.offerTopLevelMessage(TopLevelMessage::CloseRequest));
    bool consume = true;
    // Captures consume by reference, so one registered handler can both take and decline the
    // message.
    const int id = engine.addTopLevelHandler([&](TopLevelMessage) { return consume; });
    EXPECT_TRUE(engine.offerTopLevelMessage(TopLevelMessage::CloseRequest));
    consume = false;
    EXPECT_FALSE(engine.offerTopLevelMessage(TopLevelMessage::CloseRequest));
    consume = true;
    engine.removeTopLevelHandler(id);
    EXPECT_FALSE(engine.offerTopLevelMessage(TopLevelMessage::CloseRequest));
}

TEST(Engine, ShutdownWorkRunsInReverseOrderBeforeServicesGo)
{
    QStringList order;
    {
        Engine engine(testProject());
        auto marker = std::make_shared<Marker>();
        std::weak_ptr<Marker> weak = marker;
        // Moving the pointer leaves the test without a strong reference, so weak expires as soon
        // as the engine lets its services go.
        engine.registrarForPlugin(QStringLiteral("A"))->publish(std::move(marker));
        engine.addShutdownHook([&] { order << QStringLiteral("first"); });
        // Copies weak because the local one, declared after the engine, is destroyed before the
        // engine's shutdown runs this hook.
        engine.addShutdownHook([&, weak] { order << (weak.expired() ? QStringLiteral("gone") : QStringLiteral("second")); });
        auto *owned = new QObject(&engine);
        QObject::connect(owned, &QObject::destroyed, [&, weak] {
            order << (weak.expired() ? QStringLiteral("child after services") : QStringLiteral("child"));
        });
    }
    // The hook added last runs first and still finds the marker. The child object goes after both
    // hooks, also while the marker is alive, otherwise its entry would read "child after
    // services".
    EXPECT_EQ(order, (QStringList{QStringLiteral("second"), QStringLiteral("first"), QStringLiteral("child")}));
}
