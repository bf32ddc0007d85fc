// A channel opened from the favourites tab in the real shell, with the real player page and the real
// media engine: the page stays until the user leaves it, and the keyboard then is on Live TV.
#include "../../app/shell_window_fixture.h"
#include "../channels/live_tv_fixture.h"

#include "features/favorites/presentation/favorites_screen.h"
#include "features/player/presentation/player_screen.h"
#include "grid/app_responsive_media_grid.h"

#include <QApplication>
#include <QTest>

using kestro::testing::await;
using kestro::testing::letTurnsPass;
using kestro::testing::waitUntil;

namespace kestro {
namespace {

class FavoritesPlayerTest : public kestro::testing::LiveTvPlayerTest {
protected:
    void SetUp() override
    {
        LiveTvPlayerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        routes->openFullscreenPlayer = standardPageRoutes().openFullscreenPlayer;
    }
    void TearDown() override
    {
        kestro::testing::closePagesAboveShell(navigator);
        LiveTvPlayerTest::TearDown();
    }

    // Three favourite channels of a playlist whose streams all play the generated clip.
    void addFavoriteChannels()
    {
        const QString stream = server.url(QStringLiteral("/media/live.ts"));
        addPlaylist(namedPlaylist(9, 3, [stream](int) { return stream; }));
        downloadLive();
        const QList<Channel> channels = value(availableChannelsProvider);
        auto ids = container->notifier(favoriteChannelIdsProvider);
        value(favoriteChannelIdsProvider);
        for (int i : {0, 4, 7})
            await(ids->toggle(channels.at(i).id, channels.at(i)));
    }

    void showShell(QSize size, AppLanguage language = AppLanguage::en)
    {
        kestro::testing::ShellWindow shown =
            kestro::testing::showShellWindow(*container, size, language, ShellTab::favorites);
        window = std::move(shown.window);
        navigator = shown.navigator;
        shell = shown.shell;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
    }
    FavoritesScreen *favorites() const { return shell->findChild<FavoritesScreen *>(); }
    QWidget *liveTv() const { return shell->page(ShellTab::liveTv); }
    bool playerShown() const
    {
        const Route *top = navigator->top();
        return top && top->name() == u"/player" && top->content()->isVisible();
    }
    PlaybackController &controller() { return *container->read(playbackControllerProvider); }

    Navigator *navigator = nullptr;
    AppShell *shell = nullptr;
};

// Opened again and again from the favourites tab, by a click, by Enter and by a double click, the player
// page stays up with its channel playing until Escape; once it is closed, Live TV shows with the channel
// selected and the keyboard on Live TV.
TEST_F(FavoritesPlayerTest, ThePlayerPageStaysUntilLeftAndTheKeyboardThenIsOnLiveTv)
{
    addFavoriteChannels();
    showShell({1280, 800});
    enum Way { click, enter, doubleClick };
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        const Way way = Way(round % 3);
        container->notifier(shellTabProvider)->select(ShellTab::favorites);
        ASSERT_TRUE(waitUntil([&] {
            FavoritesScreen *screen = favorites();
            return screen && screen->isVisible() && screen->liveGrid() && screen->liveGrid()->visualRect(2).width() > 0;
        }));
        FavoritesScreen *screen = favorites();
        AppResponsiveMediaGrid *grid = screen->liveGrid();
        const int index = round / 3 % 3;
        const Channel channel = screen->shownChannels().at(index);
        const QPoint card = grid->visualRect(index).center().toPoint();
        const QPoint inWindow = grid->viewport()->mapTo(window.get(), card);
        if (way == enter) {
            grid->setFocus(Qt::TabFocusReason);
            grid->setCurrentIndex(index);
            QTest::keyClick(grid, Qt::Key_Return);
        } else {
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, card);
        }
        ASSERT_TRUE(waitUntil([&] { return playerShown() && controller().state()->isFullscreen; }));
        if (way == doubleClick) {
            // The second click of the double click comes once the page is up: the window gives it to
            // what lies under the pointer now, as a press and a double-click event.
            QWidget *under = window->childAt(inWindow);
            ASSERT_NE(under, nullptr);
            const QPoint local = under->mapFrom(window.get(), inWindow);
            QTest::mousePress(under, Qt::LeftButton, {}, local);
            QTest::mouseDClick(under, Qt::LeftButton, {}, local);
            QTest::mouseRelease(under, Qt::LeftButton, {}, local);
        }
        // The page stays while the channel plays and the window's turns go by.
        for (int turn = 0; turn < 40; ++turn) {
            letTurnsPass(1);
            ASSERT_TRUE(playerShown()) << "the player page closed by itself at turn " << turn;
            ASSERT_TRUE(controller().state()->source) << "playback stopped by itself at turn " << turn;
        }
        ASSERT_EQ(controller().state()->currentChannel->id, channel.id);

        // One Escape leaves.
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 1; }));
        QCoreApplication::processEvents();
        // Live TV with the channel selected, still playing in its pane; the keyboard on the page shown.
        EXPECT_EQ(container->read(shellTabProvider), ShellTab::liveTv);
        ASSERT_TRUE(liveTv() && liveTv()->isVisible());
        EXPECT_EQ(container->read(selectedChannelProvider)->id, channel.id);
        focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(focused->isVisible()) << focused->objectName().toStdString();
        EXPECT_TRUE(liveTv()->isAncestorOf(focused)) << focused->objectName().toStdString();
    }
}

} // namespace
} // namespace kestro
