#include "live_tv_fixture.h"

#include "features/channels/presentation/channel_grid_shelf.h"
#include "images/network_image_loader.h"

#include <QTest>

using kestro::testing::waitUntil;

namespace kestro {
namespace {

// The Live TV tab with a 2,000-channel playlist, logos from the loopback server and a guide, at the
// sizes of a laptop window and a portrait screen, in English and in Arabic.
class LiveTvScreenshots : public kestro::testing::LiveTvTest {};

TEST_F(LiveTvScreenshots, TabAtLaptopAndPortraitSizesInEnglishAndArabic)
{
    // A 2,000-channel playlist and its guide take a while on a loaded machine.
    const std::chrono::seconds slow(120);
    addGuidedPlaylist(namedPlaylist(2000, 40, [this](int i) { return server.url(QStringLiteral("/live/%1.ts").arg(i)); }),
                      guideAroundNow(2000, 4, 60), QString(), slow);
    ASSERT_FALSE(container->read(epgTimelineProvider)->isEmpty());

    for (const AppLanguage language : {AppLanguage::en, AppLanguage::ar}) {
        for (const QSize size : {QSize(960, 720), QSize(800, 1280)}) {
            ChannelListScreen *screen = showScreen(size, language);
            ASSERT_TRUE(waitUntil([&] { return screen->bodyState() == ChannelListScreen::BodyState::channels; }, slow));
            screen->selectGroup(QStringLiteral("Sports"));
            ChannelGridShelf *shelf = screen->shelf();
            ASSERT_TRUE(waitUntil([&] { return shelf->shelf().title == QStringLiteral("Sports"); }));
            EXPECT_EQ(shelf->visibleCount(), 72) << "280 sports channels, 72 at first";
            // The logos of the cards in view arrive from the server.
            const QImage shot = saveScreenshot(screenshotName(QStringLiteral("live_tv"), size, language));
            EXPECT_EQ(shot.size(), size);
            window.reset();
        }
    }
}

} // namespace
} // namespace kestro
