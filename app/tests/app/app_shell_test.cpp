// The tab shell in a real window over the real container and store: pages built on first sight and
// kept, kept pages out of focus and tickers, the busy state and the back action.
#include "app_container_fixture.h"

#include "animation/ticker_mode.h"
#include "app/shell/app_shell.h"
#include "core/theme/app_theme_context.h"
#include "testing/catalog_fixtures.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using kestro::testing::await;
using kestro::testing::testChannel;
using kestro::testing::waitUntil;

namespace kestro {
namespace {

// A page with one text field, so that focus and kept state can be seen.
class CountingPage : public QWidget {
public:
    explicit CountingPage(int tab, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("counting-page-%1").arg(tab));
        auto *layout = new QVBoxLayout(this);
        field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("field-%1").arg(tab));
        layout->addWidget(field);
    }
    QLineEdit *field;
};

class AppShellTest : public testing::AppContainerTest {
protected:
    void SetUp() override
    {
        AppContainerTest::SetUp();
        if (IsSkipped())
            return;
        auto pages = std::make_shared<ShellPages>();
        for (int i = 0; i < ShellTab::count; ++i)
            pages->factories[static_cast<std::size_t>(i)] = [this, i](QWidget *parent) {
                ++built[static_cast<std::size_t>(i)];
                return new CountingPage(i, parent);
            };
        container.reset();
        container = makeContainer({shellPagesProvider.overrideWithValue(std::shared_ptr<const ShellPages>(pages))});
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        AppThemeContext::install(window.get());
        container->attachTo(window.get());
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        shell = new AppShell(window.get());
        layout->addWidget(shell);
        shell->setCloseApplication([this] { ++closes; });
    }
    void TearDown() override
    {
        window.reset();
        AppContainerTest::TearDown();
    }

    void selectTab(int index)
    {
        container->notifier(shellTabProvider)->select(index);
        QCoreApplication::processEvents(); // the shell follows on the next turn
    }
    CountingPage *page(int index) { return static_cast<CountingPage *>(shell->page(index)); }

    std::unique_ptr<QWidget> window;
    AppShell *shell = nullptr;
    std::array<int, ShellTab::count> built{};
    int closes = 0;
};

TEST_F(AppShellTest, BuildsATabOnFirstSightAndKeepsItWithItsState)
{
    EXPECT_EQ(shell->currentTab(), 0);
    EXPECT_TRUE(shell->hasPage(0));
    for (int i = 1; i < ShellTab::count; ++i)
        EXPECT_FALSE(shell->hasPage(i)) << "tab " << i << " is not built before it is shown";
    EXPECT_EQ(built, (std::array<int, 7>{1, 0, 0, 0, 0, 0, 0}));
    EXPECT_NE(shell->findChild<QWidget *>(QStringLiteral("shell-page-0")), nullptr);
    EXPECT_EQ(shell->findChild<QWidget *>(QStringLiteral("shell-page-3")), nullptr);

    selectTab(3);
    ASSERT_TRUE(shell->hasPage(3));
    CountingPage *movies = page(3);
    movies->field->setText(QStringLiteral("kept text"));
    selectTab(4);
    selectTab(3);
    EXPECT_EQ(shell->page(3), movies);
    EXPECT_EQ(movies->field->text(), QStringLiteral("kept text"));
    EXPECT_EQ(built, (std::array<int, 7>{1, 0, 0, 1, 1, 0, 0}));
    EXPECT_FALSE(shell->hasPage(2));
}

TEST_F(AppShellTest, ATabOutsideTheRangeShowsTheNearestTab)
{
    const struct {
        int requested;
        int shown;
    } cases[] = {{9, 6}, {-3, 0}, {7, 6}, {5, 5}};
    for (const auto &c : cases) {
        selectTab(c.requested);
        EXPECT_EQ(shell->currentTab(), c.shown) << c.requested;
        EXPECT_TRUE(shell->page(c.shown)->isVisibleTo(shell)) << c.requested;
    }
}

TEST_F(AppShellTest, KeptPagesTakeNoFocusAndTheirTickersAreOff)
{
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    selectTab(2);
    page(2)->field->setFocus();
    ASSERT_TRUE(page(2)->field->hasFocus());

    selectTab(5);
    EXPECT_TRUE(page(5)->field->hasFocus()) << "focus follows into the tab shown";
    EXPECT_FALSE(page(2)->isVisible());
    EXPECT_FALSE(TickerMode::isEnabled(page(2)->field));
    EXPECT_FALSE(TickerMode::isEnabled(page(0)));
    EXPECT_TRUE(TickerMode::isEnabled(page(5)->field));
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_FALSE(page(2)->isAncestorOf(QApplication::focusWidget())) << "Tab never reaches a kept page";
        EXPECT_FALSE(page(0)->isAncestorOf(QApplication::focusWidget()));
    }

    selectTab(2);
    EXPECT_TRUE(TickerMode::isEnabled(page(2)->field));
    EXPECT_FALSE(TickerMode::isEnabled(page(5)->field));
}

TEST_F(AppShellTest, LeavingAPlayingCatalogueTabLetsItsPlaybackGoButKeepsThePage)
{
    auto playback = container->read(playbackControllerProvider);
    auto *engine = engines.back();
    selectTab(2);
    CountingPage *live = page(2);
    await(playback->playChannel(testChannel("1")));
    container->notifier(selectedChannelProvider)->set(testChannel("1"));

    selectTab(0);
    EXPECT_TRUE(waitUntil([&] { return engine->calls.contains(QStringLiteral("stop")); }));
    EXPECT_TRUE(waitUntil([&] { return !container->read(selectedChannelProvider).has_value(); }));
    EXPECT_EQ(shell->page(2), live) << "the page stays, only its playback goes";

    // Leaving Home or Settings never touches playback.
    await(playback->playChannel(testChannel("2")));
    engine->calls.clear();
    selectTab(6);
    selectTab(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(engine->calls.contains(QStringLiteral("stop")));
}

TEST_F(AppShellTest, TheBackActionWaitsWhileBusyAndOtherwiseClosesTheApplication)
{
    auto downloads = container->notifier(catalogDownloadStateProvider);
    downloads->setDownloading(HomeCatalogSection::movies, {});
    EXPECT_TRUE(shell->isBusy());
    QTest::keyClick(shell, Qt::Key_Back);
    EXPECT_EQ(closes, 0) << "nothing happens while a section downloads";

    downloads->setReady(HomeCatalogSection::movies, 12);
    EXPECT_FALSE(shell->isBusy());

    // The home refresh counts as busy for as long as it runs.
    auto refresh = container->notifier(homeRefreshControllerProvider)->refresh();
    EXPECT_TRUE(shell->isBusy());
    EXPECT_FALSE(shell->handleSystemBack());
    EXPECT_EQ(closes, 0);
    try {
        await(std::move(refresh));
    } catch (...) {
    }
    EXPECT_FALSE(shell->isBusy());

    // The catalogue progress host still animating counts too.
    bool animating = true;
    shell->setProgressLocked([&](const QWidget *) { return animating; });
    EXPECT_FALSE(shell->handleSystemBack());
    animating = false;
    QTest::keyClick(shell, Qt::Key_Back);
    EXPECT_EQ(closes, 1);
}

TEST_F(AppShellTest, FindsItsContainerWhenPutIntoTheWindowLater)
{
    auto *late = new AppShell;
    EXPECT_FALSE(late->hasPage(0));
    window->layout()->addWidget(late);
    EXPECT_TRUE(late->hasPage(0));
    EXPECT_EQ(built[0], 2);
}

} // namespace
} // namespace kestro
