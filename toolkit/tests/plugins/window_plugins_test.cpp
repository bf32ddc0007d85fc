/*
 * Runs the window manager and multi-window plugins on engines whose views sit in real top-level
 * widgets. HostWindow builds a view controller whose project names an entry function of the test;
 * each test then registers a plugin on that engine and fetches its service. For multi-window,
 * windowEntry records each start in the shared list and answers calls from other windows, so the
 * test can see what each engine was given. Starts, listener calls and window closing are waited
 * for, as they need not have happened when the triggering call returns.
 */
#include "engine/plugin_registrar.h"
#include "engine/view_controller.h"
#include "plugins/multi_window/multi_window.h"
#include "plugins/multi_window/multi_window_plugin.h"
#include "plugins/window_manager/window_manager.h"
#include "plugins/window_manager/window_manager_plugin.h"

#include "ports/native_channel.h"
#include "testing/await.h"

#include <QCborArray>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kestro;
using kestro::testing::await;
using kestro::testing::waitUntil;

namespace {

// Lets one reply carry both the caller's id and its arguments; the test builds its expected values
// the same way.
QCborValue pair(const QCborValue &first, const QCborValue &second)
{
    QCborArray array;
    array.append(first);
    array.append(second);
    return array;
}

struct StartedWindow {
    QString arguments;
    bool hadMultiWindow = false;
};
// Kept in start order: index 0 is the host's engine, index 1 the created window's. It outlives a
// test, so a test that counts entries clears it first.
QList<StartedWindow> started;

int windowEntry(Engine *engine, int argc, const char *const *argv)
{
    started.append({argc > 0 ? QString::fromUtf8(argv[0]) : QString(), engine->service<MultiWindow>() != nullptr});
    // An engine gets a handler only if the plugin was registered before its entry ran, so
    // registration has to come ahead of the event loop's turn.
    if (auto multiWindow = engine->service<MultiWindow>()) {
        multiWindow->setMethodHandler([](qint64 from, const MethodCall &call, std::unique_ptr<MethodResult> result) {
            if (call.method == QLatin1String("whoAreYou"))
                result->success(pair(from, call.arguments));
            else
                result->notImplemented();
        });
    }
    return 0;
}

// A window like the host's: a top-level widget holding the view of one view controller.
struct HostWindow {
    QWidget window;
    std::unique_ptr<ViewController> controller;
    explicit HostWindow(AppEntryFunction entry)
    {
        EngineProject project;
        project.entryOverride = entry;
        controller = std::make_unique<ViewController>(400, 300, project);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(controller->view());
    }
    // The layout made window the parent of the view, and a parent deletes its children, so the
    // controller goes while window is still alive.
    ~HostWindow() { controller.reset(); }
};

int emptyEntry(Engine *, int, const char *const *)
{
    return 0;
}

} // namespace

TEST(WindowManager, ControlsTheWindowThatHoldsTheEngine)
{
    HostWindow host(&emptyEntry);
    registerWindowManagerPlugin(host.controller->engine()->registrarForPlugin(QString::fromLatin1(windowManagerPluginName)));
    auto manager = host.controller->engine()->service<WindowManager>();
    ASSERT_NE(manager, nullptr);
    // The test hands the plugin only a registrar, so the window has to be found from the engine's
    // view.
    ASSERT_EQ(manager->window(), &host.window);

    manager->setMinimumSize(QSize(320, 220));
    // Below the minimum in both directions, so 320x220 results; the 520x330 that follows is above
    // it and is taken as given.
    manager->setSize(QSize(100, 100));
    EXPECT_EQ(manager->size(), QSize(320, 220));
    manager->setSize(QSize(520, 330));
    EXPECT_EQ(manager->size(), QSize(520, 330));
    manager->setTitle(QStringLiteral("KestroPlayer"));
    EXPECT_EQ(host.window.windowTitle(), QStringLiteral("KestroPlayer"));
    manager->show();
    manager->setAlwaysOnTop(true);
    EXPECT_TRUE(manager->isAlwaysOnTop());
    EXPECT_TRUE(manager->isVisible());
    manager->centerIn(QRect(1000, 0, 1000, 1000));
    // The frame counts, decorations included. QRect rounds down: x is (1000 + 1999) / 2 = 1499 and
    // y is (0 + 999) / 2 = 499.
    EXPECT_EQ(host.window.frameGeometry().center(), QRect(1000, 0, 1000, 1000).center());
}

TEST(WindowManager, ClosingCanBeInterceptedAndAllowedAgain)
{
    HostWindow host(&emptyEntry);
    registerWindowManagerPlugin(host.controller->engine()->registrarForPlugin(QString::fromLatin1(windowManagerPluginName)));
    auto manager = host.controller->engine()->service<WindowManager>();
    int requests = 0;
    manager->addCloseListener([&] { ++requests; });
    host.window.show();

    manager->setPreventClose(true);
    // True means the request was handled here; with prevention off the same message returns false
    // and the listener stays silent.
    EXPECT_TRUE(host.controller->handleTopLevelMessage(TopLevelMessage::CloseRequest));
    EXPECT_EQ(requests, 0); // listeners hear of it on the next turn
    ASSERT_TRUE(waitUntil([&] { return requests == 1; }));

    manager->setPreventClose(false);
    EXPECT_FALSE(host.controller->handleTopLevelMessage(TopLevelMessage::CloseRequest));
    // Gives a listener call queued by mistake its turn, so that the unchanged count proves
    // something.
    QCoreApplication::processEvents();
    EXPECT_EQ(requests, 1);
}

TEST(MultiWindow, CreatedWindowsRunTheApplicationWithTheirArgumentsAndTalkToEachOther)
{
    started.clear();
    HostWindow host(&windowEntry);
    QList<ViewController *> createdControllers;
    // Runs inside createWindow, before the new engine's entry, which is why the controller is
    // already listed when that call returns.
    setWindowCreatedCallback([&](ViewController *controller) {
        createdControllers.append(controller);
        registerMultiWindowPlugin(controller->engine()->registrarForPlugin(QString::fromLatin1(multiWindowPluginName)));
    });
    registerMultiWindowPlugin(host.controller->engine()->registrarForPlugin(QString::fromLatin1(multiWindowPluginName)));
    auto main = host.controller->engine()->service<MultiWindow>();
    ASSERT_TRUE(waitUntil([] { return started.size() == 1; }));
    // The host's window has id 0, and created ones get ids above it.
    EXPECT_EQ(main->currentWindowId(), 0);
    EXPECT_TRUE(main->currentArguments().isEmpty());

    const qint64 id = main->createWindow(QStringLiteral("floating-player:0"));
    EXPECT_GT(id, 0);
    ASSERT_EQ(createdControllers.size(), 1);
    ASSERT_TRUE(waitUntil([] { return started.size() == 2; }));
    EXPECT_EQ(started.at(1).arguments, QStringLiteral("floating-player:0"));
    EXPECT_TRUE(started.at(1).hadMultiWindow); // registered by the callback before the application started
    auto floating = createdControllers.at(0)->engine()->service<MultiWindow>();
    EXPECT_EQ(floating->currentWindowId(), id);
    EXPECT_EQ(floating->currentArguments(), QStringLiteral("floating-player:0"));
    EXPECT_FALSE(createdControllers.at(0)->view()->window()->isVisible()); // created hidden

    // Both ways, with the caller's id; unknown methods and windows fail as such.
    EXPECT_EQ(await(main->invokeMethod(id, QStringLiteral("whoAreYou"), 7)), pair(0, 7));
    // Here the caller is the created window, so the first value is id; in the call above it was
    // the host's 0.
    EXPECT_EQ(await(floating->invokeMethod(0, QStringLiteral("whoAreYou"), QStringLiteral("x"))),
              pair(id, QStringLiteral("x")));
    // The window exists but its handler answers notImplemented; in the next call no window has the
    // id, which gives a different error.
    EXPECT_THROW(await(main->invokeMethod(id, QStringLiteral("floatingReady"))), NativeNotImplementedError);
    EXPECT_THROW(await(main->invokeMethod(id + 100, QStringLiteral("whoAreYou"))), NativeCallError);

    EXPECT_TRUE(main->windowIds().contains(id));
    main->closeWindow(id);
    // The id may stay listed for a while after closeWindow; once it is gone, a call to it fails
    // like one to an unknown window.
    ASSERT_TRUE(waitUntil([&] { return !main->windowIds().contains(id); }));
    EXPECT_THROW(await(main->invokeMethod(id, QStringLiteral("whoAreYou"))), NativeCallError);
    // The callback refers to the local createdControllers, so it must not stay installed after the
    // test returns.
    setWindowCreatedCallback(nullptr);
    closeAllCreatedWindows();
}
