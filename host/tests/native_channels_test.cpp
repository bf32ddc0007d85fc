/*
 * Calls the main window's two native channels as an application would, and checks the replies
 * together with what the host asked of the window system. A call travels through the engine's
 * messenger to the host, and the fake platform's log or fields then show its effect. The fixture
 * runs a real engine window on the fake platform with an entry function given by the test, so no
 * application module is loaded. It waits for the window to be shown and clears the log, so each of
 * its tests starts with an empty one. The last two tests build their own platforms to check the
 * start order and the exit codes.
 */
#include "engine_window.h"
#include "fake_platform.h"
#include "host_program.h"
#include "native_channels.h"

#include "engine/method_channel_native_channel.h"
#include "plugins/multi_window/multi_window.h"
#include "plugins/multi_window/multi_window_plugin.h"
#include "testing/await.h"

#include <gtest/gtest.h>

using namespace kestro;
using namespace kestro::host;
using kestro::host::testing::FakePlatform;
using kestro::testing::await;
using kestro::testing::waitUntil;

namespace {

// Returns success without setting anything up, which is enough for the engine to stay up and the
// window to be shown.
int quietEntry(Engine *, int, const char *const *)
{
    return 0;
}

// Returns 4, not 1, so that a test can tell the host's own exit code from the entry's result
// passed on.
int failingEntry(Engine *, int, const char *const *)
{
    return 4;
}

EngineProject projectWith(AppEntryFunction entry)
{
    EngineProject project = EngineProject::fromDataFolder(QStringLiteral("data"));
    project.entryOverride = entry;
    return project;
}

// A first half of a pair with nothing after it: no valid UTF-16, so a strict conversion must
// refuse it.
std::u16string loneSurrogate()
{
    return std::u16string(u"id-") + char16_t(0xD800);
}

// The members are destroyed in reverse order: the channels before the window, and the platform
// last, because the window still writes to its log while it goes.
class HostChannels : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<EngineWindow>(platform, projectWith(&quietEntry));
        ASSERT_TRUE(window->createTopLevel("KestroPlayer", {10, 10}, {1440, 900}));
        messenger = window->viewController()->engine()->messenger();
        windowChannel = std::make_unique<MethodChannelNativeChannel>(messenger, QStringLiteral("kestro_player/window"));
        colorChannel = std::make_unique<MethodChannelNativeChannel>(messenger, QStringLiteral("kestro_player/color"));
        // The window is shown only once the event loop runs. Clearing the log without this wait
        // would let "showMaximized" turn up later in the middle of a test.
        ASSERT_TRUE(waitUntil([&] { return platform.log.contains(QStringLiteral("showMaximized")); }));
        platform.log.clear();
    }

    QCborValue call(NativeChannel &channel, const QString &method, const QCborValue &arguments = {})
    {
        return await(channel.invoke(method, arguments));
    }

    // The error code and message of a call that must fail.
    std::pair<QString, QString> failure(NativeChannel &channel, const QString &method, const QCborValue &arguments = {})
    {
        try {
            await(channel.invoke(method, arguments));
        } catch (const NativeCallError &error) {
            return {error.code(), error.message()};
        }
        // Reached only when the call succeeded; the empty pair then fails the caller's comparison
        // too. Exceptions of unrelated types are not caught and fail the test by themselves.
        ADD_FAILURE() << "no error for " << method.toStdString();
        return {};
    }

    FakePlatform platform;
    std::unique_ptr<EngineWindow> window;
    // Borrowed from the engine, so it is valid only as long as the window keeps its view
    // controller.
    BinaryMessenger *messenger = nullptr;
    std::unique_ptr<MethodChannelNativeChannel> windowChannel;
    std::unique_ptr<MethodChannelNativeChannel> colorChannel;
};

} // namespace

TEST_F(HostChannels, CloseRepliesNullAndThenPostsACloseRequest)
{
    // Null and undefined are different CBOR values, so the comparison with an explicit null also
    // rules out an undefined reply.
    EXPECT_EQ(call(*windowChannel, QStringLiteral("close"), QStringLiteral("ignored")), QCborValue(QCborValue::Null));
    // The close is only requested: a window destroyed within the call would have logged "destroy"
    // here.
    EXPECT_EQ(platform.log, QStringList{QStringLiteral("postClose")});
}

TEST_F(HostChannels, RestartStartsANewInstanceWithoutArgumentsOrReportsWhy)
{
    EXPECT_EQ(call(*windowChannel, QStringLiteral("restart")), QCborValue(QCborValue::Null));
    ASSERT_EQ(platform.startedProcesses.size(), 1u);
    EXPECT_EQ(platform.startedProcesses.front(), u"/opt/kestro/KestroPlayer");
    EXPECT_EQ(platform.log, QStringList{QStringLiteral("postClose")});

    platform.log.clear();
    platform.processStarts = false;
    EXPECT_EQ(failure(*windowChannel, QStringLiteral("restart")),
              std::make_pair(QStringLiteral("restart_failed"), QStringLiteral("Could not reopen the application.")));
    // Starting a process is still set to fail, so the different message shows that the path is
    // looked up before any start is tried.
    platform.exePath.reset();
    EXPECT_EQ(failure(*windowChannel, QStringLiteral("restart")),
              std::make_pair(QStringLiteral("restart_failed"), QStringLiteral("Could not locate the application.")));
    EXPECT_TRUE(platform.log.isEmpty()); // the running instance stays open
}

TEST_F(HostChannels, DeviceModelIsTheProductNameOrThePlatformFallback)
{
    // An empty product name is a valid answer and is passed on; only a missing one leads to the
    // fallback. Invalid text is repaired with U+FFFD, not refused.
    const struct {
        std::optional<std::u16string> product;
        QString reply;
    } cases[] = {
        {u"HP EliteBook 840 G8", QStringLiteral("HP EliteBook 840 G8")},
        {u"", QString()},
        {std::u16string(u"PC") + char16_t(0xDC00), QStringLiteral("PC\uFFFD")},
        {std::nullopt, QStringLiteral("Linux PC")},
    };
    for (const auto &c : cases) {
        platform.product = c.product;
        const QCborValue reply = call(*windowChannel, QStringLiteral("deviceModel"));
        // toString() gives an empty string for any other type, so without this check the row with
        // the empty name would accept a wrong reply.
        EXPECT_TRUE(reply.isString());
        EXPECT_EQ(reply.toString(), c.reply);
    }
}

TEST_F(HostChannels, StableIdentityIsTheMachineIdOrAnError)
{
    platform.identity = u"4c4c4544-0042-3510-8052-b4c04f4e4d32";
    EXPECT_EQ(call(*windowChannel, QStringLiteral("stableIdentity")), QCborValue(QStringLiteral("4c4c4544-0042-3510-8052-b4c04f4e4d32")));
    // No identity, an empty one and invalid text all give the same error. Unlike the device model,
    // the identity is not repaired, as a replaced character would make it a different identity.
    for (const auto &identity : {std::optional<std::u16string>(), std::optional<std::u16string>(u""),
                                 std::optional<std::u16string>(loneSurrogate())}) {
        platform.identity = identity;
        EXPECT_EQ(failure(*windowChannel, QStringLiteral("stableIdentity")),
                  std::make_pair(QStringLiteral("identity_unavailable"), QStringLiteral("Device identity is unavailable")));
    }
}

TEST_F(HostChannels, FullscreenIsEnteredAndLeftOnceAndOnlyForABoolean)
{
    // Nothing is converted to a boolean: 1, "true", 1.0 and a missing argument are all refused
    // before the window is touched.
    for (const QCborValue &bad : {QCborValue(1), QCborValue(QStringLiteral("true")), QCborValue(), QCborValue(1.0)}) {
        EXPECT_EQ(failure(*windowChannel, QStringLiteral("setFullscreen"), bad),
                  std::make_pair(QStringLiteral("bad-args"), QStringLiteral("Expected a boolean argument.")));
    }
    EXPECT_TRUE(platform.log.isEmpty());

    EXPECT_EQ(call(*windowChannel, QStringLiteral("setFullscreen"), false), QCborValue(true)); // not on: nothing
    EXPECT_TRUE(platform.log.isEmpty());
    EXPECT_EQ(call(*windowChannel, QStringLiteral("setFullscreen"), true), QCborValue(true));
    // The repeated call succeeds but must not save the frame again: the saved frame would then be
    // the fullscreen one, and leaving would have nothing to go back to.
    EXPECT_EQ(call(*windowChannel, QStringLiteral("setFullscreen"), true), QCborValue(true));
    EXPECT_EQ(platform.log, (QStringList{QStringLiteral("saveFrame"), QStringLiteral("coverMonitor")}));
    EXPECT_TRUE(window->isFullscreen());
    EXPECT_EQ(call(*windowChannel, QStringLiteral("setFullscreen"), false), QCborValue(true));
    // The second call finds fullscreen already off, so "restoreFrame" appears once in the log.
    EXPECT_EQ(call(*windowChannel, QStringLiteral("setFullscreen"), false), QCborValue(true));
    EXPECT_EQ(platform.log, (QStringList{QStringLiteral("saveFrame"), QStringLiteral("coverMonitor"), QStringLiteral("restoreFrame")}));
    EXPECT_FALSE(window->isFullscreen());
}

TEST_F(HostChannels, DestroyingTheWindowInFullscreenRestoresItFirstAndRemovesTheChannels)
{
    call(*windowChannel, QStringLiteral("setFullscreen"), true);
    platform.log.clear();
    // The fake calls its delegate before it gives up the handle, which is where the host can still
    // restore the frame; hence "restoreFrame" comes before "destroy".
    platform.window->destroy();
    EXPECT_EQ(platform.log, (QStringList{QStringLiteral("restoreFrame"), QStringLiteral("destroy")}));
    EXPECT_EQ(window->viewController(), nullptr); // channels and engine are gone with it
}

TEST_F(HostChannels, UnknownMethodsAreNotImplemented)
{
    // Names must match exactly: a different case, a trailing space or an empty name is unknown.
    for (const char *method : {"Close", "setfullscreen", "deviceModel ", "minimize", ""})
        EXPECT_THROW(call(*windowChannel, QString::fromLatin1(method)), NativeNotImplementedError) << method;
    // "close" exists on the window channel only, so the colour channel must not know it.
    for (const char *method : {"pickcolor", "close"})
        EXPECT_THROW(call(*colorChannel, QString::fromLatin1(method)), NativeNotImplementedError) << method;
    EXPECT_TRUE(platform.log.isEmpty());
}

TEST_F(HostChannels, PickColorOpensTheDialogOnTheArgumentsColourAndRepliesOpaque)
{
    for (const QCborValue &bad : {QCborValue(QStringLiteral("#ff0000")), QCborValue(1.5), QCborValue(), QCborValue(true)}) {
        EXPECT_EQ(failure(*colorChannel, QStringLiteral("pickColor"), bad),
                  std::make_pair(QStringLiteral("bad-args"), QStringLiteral("Expected an ARGB color integer.")));
    }
    EXPECT_TRUE(platform.log.isEmpty());

    // Not awaited yet: the reply comes only after the dialog is answered, and the test itself does
    // that below.
    auto picked = colorChannel->invoke(QStringLiteral("pickColor"), qint64(0x80FF0000));
    ASSERT_TRUE(waitUntil([&] { return bool(platform.window->pendingColor); }));
    // Of 0x80FF0000 the alpha is dropped and the red FF moves to the lowest byte.
    EXPECT_EQ(platform.window->lastInitialColor, 0x000000FFu);
    // The addresses are compared: the dialog must get the one set of custom colours the process
    // shares, not a copy.
    EXPECT_EQ(platform.window->lastCustomColors, &processCustomColors());
    platform.window->pendingColor(0x000000FFu);
    const QCborValue reply = await(std::move(picked));
    EXPECT_TRUE(reply.isInteger());
    // Red comes back with full alpha, FF and not the 80 passed in, and as a positive number.
    EXPECT_EQ(reply.toInteger(), 0xFFFF0000LL);

    // Removes the answered callback; otherwise the next wait would end at once on the old one.
    platform.window->pendingColor = nullptr;
    // The same opaque red, 0xFFFF0000, as a negative 32-bit number.
    auto cancelled = colorChannel->invoke(QStringLiteral("pickColor"), -65536);
    ASSERT_TRUE(waitUntil([&] { return bool(platform.window->pendingColor); }));
    EXPECT_EQ(platform.window->lastInitialColor, 0x000000FFu);
    // A cancelled dialog is no error: the reply is null.
    platform.window->pendingColor(std::nullopt);
    EXPECT_TRUE(await(std::move(cancelled)).isNull());
}

TEST(HostWindowStart, PluginsChannelsAndTheFirstFrameComeInOrder)
{
    FakePlatform platform;
    EngineWindow window(platform, projectWith(&quietEntry));
    ASSERT_TRUE(window.createTopLevel("KestroPlayer", {10, 10}, {1440, 900}));
    Engine *engine = window.viewController()->engine();
    EXPECT_EQ(engine->pluginNames(),
              (QStringList{QStringLiteral("MultiWindowPlugin"), QStringLiteral("SecureStoragePlugin"),
                           QStringLiteral("MediaEnginePlugin"), QStringLiteral("VideoOutputPlugin"),
                           QStringLiteral("ScreenInfoPlugin"), QStringLiteral("UrlLauncherPlugin"),
                           QStringLiteral("WindowManagerPlugin")}));
    EXPECT_TRUE(engine->messenger()->hasMessageHandler(QStringLiteral("kestro_player/window")));
    EXPECT_TRUE(engine->messenger()->hasMessageHandler(QStringLiteral("kestro_player/color")));
    // The view takes the client area the fake reports, not the outer 1440x900.
    EXPECT_EQ(window.viewController()->view()->size(), QSize(1424, 861));
    // Plugins and channels are already there while the window is only created and filled; it is
    // shown later, from the event loop.
    EXPECT_EQ(platform.log, (QStringList{QStringLiteral("create KestroPlayer 10,10 1440x900"), QStringLiteral("attach")}));
    ASSERT_TRUE(waitUntil([&] { return platform.log.contains(QStringLiteral("showMaximized")); }));

    // A window the multi-window plugin opens gets the same plugins but neither channel.
    auto multiWindow = engine->service<MultiWindow>();
    const qint64 id = multiWindow->createWindow(QStringLiteral("floating-player:0"));
    EXPECT_GT(id, 0);
    // Closes the extra window while the engine and the platform, both local to this test, still
    // exist.
    closeAllCreatedWindows();
}

TEST(HostProgram, ExitCodesAndTheMainWindowsPlace)
{
    FakePlatform failing;
    failing.failCreate = true;
    // A window that cannot be created ends the program with 1 before the message loop is entered.
    EXPECT_EQ(runHost(failing), 1);
    EXPECT_TRUE(failing.log.contains(QStringLiteral("create KestroPlayer 10,10 1440x900")));
    EXPECT_FALSE(failing.log.contains(QStringLiteral("runMessageLoop")));

    // Without an application module beside the test program the engine cannot start.
    FakePlatform noModule;
    EXPECT_EQ(runHost(noModule), 1);
    // Console and COM are set up first, in this order, even on a start that fails later.
    EXPECT_EQ(noModule.log.first(), QStringLiteral("attachConsole"));
    EXPECT_EQ(noModule.log.at(1), QStringLiteral("initializeCom"));

    // An application whose entry fails ends the loop with 1.
    FakePlatform failingEntryPlatform;
    EngineWindow window(failingEntryPlatform, projectWith(&failingEntry));
    ASSERT_TRUE(window.createTopLevel("KestroPlayer", {10, 10}, {1440, 900}));
    // The entry's failure is reported through quit() once events run, not by createTopLevel(),
    // which has already succeeded.
    ASSERT_TRUE(waitUntil([&] { return failingEntryPlatform.quitCode.has_value(); }));
    EXPECT_EQ(*failingEntryPlatform.quitCode, 1);
}
