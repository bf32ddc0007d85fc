#include "live_tv_fixture.h"

#include "features/channels/presentation/channel_grid_shelf.h"
#include "images/network_image_loader.h"
#include "ports/playlist_catalog_repository.h"
#include "testing/xmltv_fixture.h"

#include <QDateTime>
#include <QDir>
#include <QTest>

using kestro::testing::await;
using kestro::testing::ScriptedResponse;
using kestro::testing::waitUntil;

namespace kestro {
namespace {

// The Live TV tab with a 2,000-channel playlist, logos from the loopback server and a guide, at the
// sizes of a laptop window and a portrait screen, in English and in Arabic.
class LiveTvScreenshots : public kestro::testing::LiveTvTest {
protected:
    QByteArray namedPlaylist(int count)
    {
        static const char *const names[] = {"Nova News", "Atlas Sport", "Kids Planet", "Cinema One", "Music Hits",
                                            "Travel World", "Science Now", "Comedy Central Plus", "Documentary Hub",
                                            "Weather 24"};
        static const char *const groups[] = {"News", "Sports", "Kids", "Movies", "Music", "Lifestyle", "Documentaries"};
        QByteArray text = "#EXTM3U\n";
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("%1 %2").arg(QLatin1String(names[i % 10])).arg(i / 10 + 1);
            // Every seventh channel has no logo (its monogram shows), the rest a logo of their own.
            const QString logo = i % 7 == 3 ? QString()
                                            : QStringLiteral(" tvg-logo=\"%1\"").arg(server.url(QStringLiteral("/logo/%1.png").arg(i)));
            text += QStringLiteral("#EXTINF:-1 tvg-id=\"Channel%1.example\"%2 group-title=\"%3\",%4\n")
                        .arg(i)
                        .arg(logo, QLatin1String(groups[(i / 40) % 7]), name)
                        .toUtf8();
            text += server.url(QStringLiteral("/live/%1.ts").arg(i)).toUtf8() + "\n";
        }
        return text;
    }
};

TEST_F(LiveTvScreenshots, TabAtLaptopAndPortraitSizesInEnglishAndArabic)
{
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    kestro::testing::XmltvFixtureOptions guide;
    guide.channels = 2000;
    guide.programmesPerChannel = 4;
    guide.firstStartMillis = now - 90 * 60 * 1000;
    guide.programmeMinutes = 60;
    guide.descriptionBytes = 0;
    guide.displayNamesPerChannel = 0;
    server.route("GET", "/guide.xml", ScriptedResponse::text(kestro::testing::xmltvFixture(guide), 200, "text/xml"));
    server.route("GET", "/playlist.m3u", ScriptedResponse::text(namedPlaylist(2000), 200, "audio/x-mpegurl"));
    SourceProfile profile = m3uProfile(QStringLiteral("p1"), server.url(QStringLiteral("/playlist.m3u")));
    profile.epgUrl = server.url(QStringLiteral("/guide.xml"));
    saveProfile(profile);
    select(profile.id);
    // A 2,000-channel playlist and its guide take a while on a loaded machine.
    const std::chrono::seconds slow(120);
    await(container->read(catalogSyncControllerProvider)->downloadSection(HomeCatalogSection::liveTv), slow);
    await(container->read(playlistCatalogRepositoryProvider)->refreshGuide(profile), slow);
    container->invalidate(availableProgramsProvider);
    await(container->future(epgPreparationProvider), slow);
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
            const QImage shot = saveScreenshot(QStringLiteral("live_tv_%1x%2_%3")
                                                   .arg(size.width())
                                                   .arg(size.height())
                                                   .arg(languageTag(language)));
            EXPECT_EQ(shot.size(), size);
            window.reset();
        }
    }
}

} // namespace
} // namespace kestro
