// The player's keys: the surface's own bindings and the outer shortcut layer over the real controller.
#include "features/player/presentation/playback_keyboard_shortcuts.h"

#include "controller_fixture.h"

#include "navigation/navigator.h"
#include "testing/window_helpers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace kestro;
using namespace kestro::testing;
using namespace std::chrono_literals;

namespace {

// A page in a navigator with a focusable content widget wrapped by the shortcuts.
class ShortcutsTest : public ControllerFixture {
protected:
    // The order matters: the page's builder fills pageContent, focusable and search, and the
    // shortcuts are built last because they attach to pageContent. The window is shown and its
    // events are processed before that, so that the tests can move the focus.
    void SetUp() override
    {
        ControllerFixture::SetUp();
        window.resize(800, 500);
        navigator = new Navigator(&window);
        navigator->setGeometry(window.rect());
        auto page = PageRoute::create([this] {
            auto *content = new QWidget;
            auto *column = new QVBoxLayout(content);
            focusable = new QWidget(content);
            focusable->setFocusPolicy(Qt::StrongFocus);
            search = new QLineEdit(content);
            column->addWidget(focusable);
            column->addWidget(search);
            pageContent = content;
            return content;
        });
        (void)navigator->push(page);
        window.show();
        QCoreApplication::processEvents();
        shortcuts = new PlaybackKeyboardShortcuts(pageContent, options());
    }

    // Describes a fullscreen player whose callbacks write to the log instead of changing a window.
    // Tests that need another setup take a copy, change one field and hand it to setOptions().
    PlaybackKeyboardShortcuts::Options options()
    {
        PlaybackKeyboardShortcuts::Options o;
        o.controller = controller.get();
        o.isFullscreen = true;
        o.onToggleFullscreen = [this] { log << QStringLiteral("toggle"); };
        o.onExitFullscreen = [this] { log << QStringLiteral("exit"); };
        return o;
    }

    // Starts from a seekable movie at 30 s of 100 s. The engine's calls are cleared at the end, so
    // seeks() afterwards holds what the keys caused and nothing from starting the movie.
    void playMovieWithDuration()
    {
        playMovie(QStringLiteral("m1"));
        engine->reportDuration(100s);
        engine->reportPosition(30s);
        engine->calls.clear();
    }

    QStringList seeks() const { return engine->callsStartingWith(QStringLiteral("seek ")); }

    QWidget window;
    // The raw pointers own nothing: the navigator is a child of the window, and the two focus
    // targets belong to the page's content widget.
    Navigator *navigator = nullptr;
    QWidget *pageContent = nullptr;
    QWidget *focusable = nullptr;
    QLineEdit *search = nullptr;
    PlaybackKeyboardShortcuts *shortcuts = nullptr;
    QStringList log;
};

} // namespace

TEST(PlaybackKeyIntent, SurfaceBindingTable)
{
    using I = PlaybackKeyIntent;
    // An empty intent means that the surface does not bind the key in that situation. Up and Down
    // are volume keys while the controls are hidden and free for moving the focus while they show.
    // Escape counts in fullscreen, and a modifier turns a bound key into an unbound one. Left and
    // F have no entry of their own because the outer shortcut layer handles them.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool visible, fullscreen;
        std::optional<I> intent;
    } cases[] = {
        {Qt::Key_Space, {}, true, false, I::activate},        {Qt::Key_Return, {}, true, false, I::activate},
        {Qt::Key_Enter, {}, false, false, I::activate},       {Qt::Key_Select, {}, true, true, I::activate},
        {Qt::Key_M, {}, true, false, I::mute},                {Qt::Key_M, Qt::ControlModifier, true, false, {}},
        {Qt::Key_Space, Qt::ShiftModifier, true, false, {}},  {Qt::Key_MediaTogglePlayPause, {}, true, false, I::playPause},
        {Qt::Key_AudioRewind, {}, true, false, I::seekBackward}, {Qt::Key_AudioForward, {}, true, false, I::seekForward},
        {Qt::Key_Up, {}, false, false, I::volumeUp},          {Qt::Key_Down, {}, false, false, I::volumeDown},
        {Qt::Key_Up, {}, true, false, {}},                    {Qt::Key_Down, {}, true, false, {}},
        {Qt::Key_Escape, {}, true, true, I::dismiss},         {Qt::Key_Escape, {}, true, false, {}},
        {Qt::Key_Left, {}, false, true, {}},                  {Qt::Key_F, {}, true, true, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(playbackKeyIntent(c.key, c.modifiers, c.visible, c.fullscreen), c.intent)
            << c.key << " visible " << c.visible << " fullscreen " << c.fullscreen;
}

TEST_F(ShortcutsTest, ArrowsSeekOnEveryRepeatAndFToggleOnce)
{
    playMovieWithDuration();
    focusable->setFocus();
    // The fourth argument marks an auto-repeat. Three presses of Right and one of Left give four
    // seeks, the first from 30 s to 40 s.
    EXPECT_TRUE(sendKey(focusable, Qt::Key_Right));
    EXPECT_TRUE(sendKey(focusable, Qt::Key_Right, {}, true));
    EXPECT_TRUE(sendKey(focusable, Qt::Key_Right, {}, true));
    EXPECT_TRUE(sendKey(focusable, Qt::Key_Left));
    QCoreApplication::processEvents();
    EXPECT_EQ(seeks().size(), 4);
    EXPECT_EQ(seeks().first(), QStringLiteral("seek 40.0000"));
    EXPECT_FALSE(sendKey(focusable, Qt::Key_Right, {}, false, QEvent::KeyRelease)); // key-up passes on

    // Repeats of F are taken as well but do not toggle again, so holding the key down does not
    // flip fullscreen back and forth.
    EXPECT_TRUE(sendKey(focusable, Qt::Key_F));
    EXPECT_TRUE(sendKey(focusable, Qt::Key_F, {}, true));
    EXPECT_TRUE(sendKey(focusable, Qt::Key_F, {}, true));
    EXPECT_EQ(log, QStringList{QStringLiteral("toggle")});
}

// sendKey() tells whether the key was taken; false means that it went on to other handlers. Each
// block sets up one reason for passing keys on, and the log and the seeks show that nothing
// happened on the side.
TEST_F(ShortcutsTest, KeysThatArePassedOn)
{
    // No source: only Escape of a fullscreen player is taken.
    focusable->setFocus();
    EXPECT_FALSE(sendKey(focusable, Qt::Key_F));
    EXPECT_TRUE(sendKey(focusable, Qt::Key_Escape));
    EXPECT_EQ(log, QStringList{QStringLiteral("exit")});
    log.clear();

    // A live channel has no duration: Left and Right go on.
    playLive();
    EXPECT_FALSE(sendKey(focusable, Qt::Key_Left));
    EXPECT_FALSE(sendKey(focusable, Qt::Key_Right));

    playMovieWithDuration();
    // The movie can seek and F would toggle, so the modifiers are the sole reason why these two
    // are passed on.
    EXPECT_FALSE(sendKey(focusable, Qt::Key_F, Qt::ShiftModifier));
    EXPECT_FALSE(sendKey(focusable, Qt::Key_Right, Qt::ControlModifier));

    // Typing in a text field of the page.
    search->setFocus();
    // The letter must arrive in the field as text. That it did not toggle fullscreen as well shows
    // in the log check further down, which finds a single exit.
    QTest::keyClick(search, Qt::Key_F);
    EXPECT_EQ(search->text(), QStringLiteral("f"));
    EXPECT_FALSE(sendKey(search, Qt::Key_Escape));

    // A fullscreen transition: everything but Escape goes on.
    focusable->setFocus();
    // The transition stays open until it is cancelled below, so all three keys fall inside it.
    ASSERT_TRUE(controller->beginFullscreenTransition());
    EXPECT_FALSE(sendKey(focusable, Qt::Key_F));
    EXPECT_FALSE(sendKey(focusable, Qt::Key_Right));
    EXPECT_TRUE(sendKey(focusable, Qt::Key_Escape));
    controller->cancelFullscreenTransition();
    // Covers everything since the movie was started: the modified Right and the one during the
    // transition sent no seek.
    EXPECT_EQ(seeks(), QStringList{});
    EXPECT_EQ(log, QStringList{QStringLiteral("exit")});
    log.clear();

    // An embedded surface (not fullscreen) leaves Escape alone; a disabled handler takes nothing.
    auto embedded = options();
    // Changes one field of fresh options, so Escape is passed on because of the missing fullscreen
    // and nothing else.
    embedded.isFullscreen = false;
    shortcuts->setOptions(embedded);
    EXPECT_FALSE(sendKey(focusable, Qt::Key_Escape));
    auto disabled = options();
    disabled.enabled = false;
    shortcuts->setOptions(disabled);
    EXPECT_FALSE(sendKey(focusable, Qt::Key_F));
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(ShortcutsTest, ADialogAboveThePageTakesTheKeys)
{
    playMovieWithDuration();
    QWidget *dialogFocus = nullptr;
    (void)navigator->push(ModalRoute::create([&] {
        auto *frame = new QWidget;
        frame->resize(200, 100);
        dialogFocus = new QWidget(frame);
        dialogFocus->setFocusPolicy(Qt::StrongFocus);
        return frame;
    }));
    // Lets the pushed dialog settle above the page before keys are sent.
    QCoreApplication::processEvents();
    // Keys still reaching the page (for example sent to it directly) are passed on.
    EXPECT_FALSE(sendKey(focusable, Qt::Key_F));
    // Escape gets through even without a source and during a transition, but not while another
    // route covers the page.
    EXPECT_FALSE(sendKey(focusable, Qt::Key_Escape));
    EXPECT_FALSE(sendKey(focusable, Qt::Key_Right));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(seeks().isEmpty());
}

TEST_F(ShortcutsTest, SurfaceBindingsActOnlyWhenInteractive)
{
    playMovieWithDuration();
    // Both flags are captured by reference, so changing them below changes what the bindings see
    // without building them again.
    bool interactive = false;
    bool visible = false;
    QStringList actions;
    PlaybackSurfaceKeyBindings::Surface surface;
    surface.controlsVisible = [&] { return visible; };
    surface.isFullscreen = [] { return false; };
    surface.interactive = [&] { return interactive; };
    surface.canSeek = [] { return true; };
    surface.primaryAction = [&] { actions << QStringLiteral("primary"); };
    surface.toggleMute = [&] { actions << QStringLiteral("mute"); };
    surface.seekBy = [&](int s) { actions << QStringLiteral("seek %1").arg(s); };
    surface.changeVolume = [&](int d) { actions << QStringLiteral("volume %1").arg(d); };
    surface.scheduleHide = [&] { actions << QStringLiteral("hide timer"); };
    // The bindings sit on the focused widget and the shortcuts on the page content around it, so a
    // key that the bindings pass on can still reach the shortcuts.
    new PlaybackSurfaceKeyBindings(focusable, surface);
    focusable->setFocus();

    // The controls are hidden, so Up would mean volume here; being non-interactive is what
    // silences mute, volume and seek.
    sendKey(focusable, Qt::Key_M);
    sendKey(focusable, Qt::Key_Up);
    sendKey(focusable, Qt::Key_AudioForward);
    sendKey(focusable, Qt::Key_Space); // still the primary action (which itself restarts the timer)
    EXPECT_EQ(actions.join(u'|').toStdString(), "primary");
    actions.clear();

    interactive = true;
    sendKey(focusable, Qt::Key_M);
    sendKey(focusable, Qt::Key_Up);
    sendKey(focusable, Qt::Key_AudioRewind, {}, true);
    // Each action is followed by a restart of the hide timer. The volume step is 5 and the seek
    // step 10 s back, and a repeated rewind key counts as well.
    EXPECT_EQ(actions.join(u'|').toStdString(), "mute|hide timer|volume 5|hide timer|seek -10|hide timer");
    actions.clear();

    // With the controls shown Up moves the focus (passed on) and restarts the timer; Right reaches the
    // outer layer, which seeks.
    visible = true;
    EXPECT_FALSE(sendKey(focusable, Qt::Key_Up));
    EXPECT_TRUE(sendKey(focusable, Qt::Key_Right));
    // One restart per key: Right restarts the timer even though the bindings do not take it.
    EXPECT_EQ(actions.join(u'|').toStdString(), "hide timer|hide timer");
    QCoreApplication::processEvents();
    // This seek went through the controller to the engine, not through the surface's seekBy, so it
    // is missing from the actions.
    EXPECT_EQ(seeks().size(), 1);
}
