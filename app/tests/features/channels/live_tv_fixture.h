#pragma once

// The Live TV tab in a themed window over the real container and store, with a loopback server that
// serves the playlist, the logos and the streams.
#include "../../app/app_container_fixture.h"
#include "../../app/app_window_fixture.h"
#include "../player/silent_mpv_engine.h"

#include "core/theme/app_theme_context.h"
#include "features/channels/presentation/channel_list_screen.h"
#include "features/player/application/playback_controller.h"
#include "images/network_image_loader.h"
#include "l10n/app_localizations.h"
#include "navigation/page_storage.h"
#include "ports/playlist_catalog_repository.h"
#include "testing/catalog_fixtures.h"
#include "testing/loopback_server.h"
#include "testing/screenshots.h"
#include "testing/temp_dir.h"
#include "testing/test_media.h"
#include "testing/xmltv_fixture.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QTest>
#include <QFileInfo>
#include <QPainter>
#include <QImage>
#include <QWidget>

#include <chrono>
#include <functional>

namespace kestro::testing {

class LiveTvTest : public AppContainerTest {
protected:
    void SetUp() override
    {
        AppContainerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        server.routePrefix("GET", "/logo/", [](const RecordedRequest &request) {
            // A logo per channel: a colour from its name and its number on it.
            const uint hash = qHash(request.path);
            QImage image(256, 128, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            {
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor::fromHsv(int(hash % 360), 150, 225));
                painter.drawRoundedRect(QRectF(8, 8, 240, 112), 28, 28);
                QFont font;
                font.setPixelSize(58);
                font.setBold(true);
                painter.setFont(font);
                painter.setPen(Qt::white);
                const QString number = QFileInfo(QString::fromUtf8(request.path)).completeBaseName();
                painter.drawText(QRectF(8, 8, 240, 112), Qt::AlignCenter, QStringLiteral("TV") + number);
            }
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return ScriptedResponse::text(bytes, 200, "image/png");
        });
    }
    void TearDown() override
    {
        window.reset();
        AppContainerTest::TearDown();
    }

    // An M3U playlist of `count` channels in groups of `perGroup`, channel i streaming `stream`.
    QByteArray playlist(int count, int perGroup, const QString &stream = {}, bool logos = true) const
    {
        QByteArray text = "#EXTM3U\n";
        for (int i = 0; i < count; ++i) {
            const QString group = QStringLiteral("Group %1").arg(i / perGroup + 1, 2, 10, QLatin1Char('0'));
            const QString logo = logos ? QStringLiteral(" tvg-logo=\"%1\"").arg(server.url(QStringLiteral("/logo/%1.png").arg(i))) : QString();
            text += QStringLiteral("#EXTINF:-1 tvg-id=\"Channel%1.example\"%2 group-title=\"%3\",Channel %4\n")
                        .arg(i)
                        .arg(logo, group)
                        .arg(i + 1)
                        .toUtf8();
            text += (stream.isEmpty() ? server.url(QStringLiteral("/live/%1.ts").arg(i)) : stream).toUtf8() + "\n";
        }
        return text;
    }

    // Saves and selects an M3U playlist served at /playlist.m3u.
    SourceProfile addPlaylist(const QByteArray &text)
    {
        server.route("GET", "/playlist.m3u", ScriptedResponse::text(text, 200, "audio/x-mpegurl"));
        SourceProfile profile = m3uProfile(QStringLiteral("p1"), server.url(QStringLiteral("/playlist.m3u")));
        profile.userAgent = QStringLiteral("KestroLive/2");
        profile.referer = QStringLiteral("http://portal.example/");
        saveProfile(profile);
        select(profile.id);
        return profile;
    }
    void downloadLive() { await(container->read(catalogSyncControllerProvider)->downloadSection(HomeCatalogSection::liveTv)); }

    // Named channels ("Nova News 1", ...) whose groups of seven kinds change every `perGroup` channels;
    // every seventh channel has no logo (its monogram shows). Channel i streams `stream(i)`, and
    // `attributes(i)` adds to its entry.
    QByteArray namedPlaylist(int count, int perGroup, const std::function<QString(int)> &stream,
                             const std::function<QString(int)> &attributes = {}) const
    {
        static const char *const names[] = {"Nova News", "Atlas Sport", "Kids Planet", "Cinema One", "Music Hits",
                                            "Travel World", "Science Now", "Comedy Central Plus", "Documentary Hub",
                                            "Weather 24"};
        static const char *const groups[] = {"News", "Sports", "Kids", "Movies", "Music", "Lifestyle", "Documentaries"};
        QByteArray text = "#EXTM3U\n";
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("%1 %2").arg(QLatin1String(names[i % 10])).arg(i / 10 + 1);
            const QString logo = i % 7 == 3 ? QString()
                                            : QStringLiteral(" tvg-logo=\"%1\"").arg(server.url(QStringLiteral("/logo/%1.png").arg(i)));
            text += QStringLiteral("#EXTINF:-1 tvg-id=\"Channel%1.example\"%2%3 group-title=\"%4\",%5\n")
                        .arg(i)
                        .arg(logo, attributes ? attributes(i) : QString(), QLatin1String(groups[(i / perGroup) % 7]), name)
                        .toUtf8();
            text += stream(i).toUtf8() + "\n";
        }
        return text;
    }

    // An XMLTV guide of the playlists' channel ids: programmes of `minutes` from 90 minutes ago.
    static QByteArray guideAroundNow(int channels, int programmesPerChannel, int minutes)
    {
        XmltvFixtureOptions guide;
        guide.channels = channels;
        guide.programmesPerChannel = programmesPerChannel;
        guide.firstStartMillis = QDateTime::currentMSecsSinceEpoch() - 90 * 60 * 1000;
        guide.programmeMinutes = minutes;
        guide.descriptionBytes = 0;
        guide.displayNamesPerChannel = 0;
        return xmltvFixture(guide);
    }

    // Saves and selects the M3U playlist at /playlist.m3u with its XMLTV guide at /guide.xml (and the
    // user agent, when one is given), downloads both and waits until the guide is prepared.
    SourceProfile addGuidedPlaylist(const QByteArray &playlist, const QByteArray &guide, const QString &userAgent = {},
                                    std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        server.route("GET", "/guide.xml", ScriptedResponse::text(guide, 200, "text/xml"));
        server.route("GET", "/playlist.m3u", ScriptedResponse::text(playlist, 200, "audio/x-mpegurl"));
        SourceProfile profile = m3uProfile(QStringLiteral("p1"), server.url(QStringLiteral("/playlist.m3u")));
        profile.epgUrl = server.url(QStringLiteral("/guide.xml"));
        if (!userAgent.isEmpty())
            profile.userAgent = userAgent;
        saveProfile(profile);
        select(profile.id);
        await(container->read(catalogSyncControllerProvider)->downloadSection(HomeCatalogSection::liveTv), timeout);
        await(container->read(playlistCatalogRepositoryProvider)->refreshGuide(profile), timeout);
        container->invalidate(availableProgramsProvider);
        await(container->future(epgPreparationProvider), timeout);
        return profile;
    }

    // The themed window over the container, with its page storage.
    void makeWindow(QSize size, AppLanguage language)
    {
        window = makeAppWindow(*container, size, language);
        storage = new PageStorage(window.get());
        storage->attachTo(window.get());
        window->setAutoFillBackground(true);
    }

    ChannelListScreen *showScreen(QSize size = {960, 720}, AppLanguage language = AppLanguage::en)
    {
        makeWindow(size, language);
        auto *screen = new ChannelListScreen(window.get());
        screen->setGeometry(QRect(QPoint(0, 0), size));
        window->show();
        return screen;
    }

    // Waits until the logos in view have arrived and the window's picture has settled, then saves it as
    // `name`.png into the folder that KESTRO_TEST_SCREENSHOTS names (nothing when it is unset); gives it.
    QImage saveScreenshot(const QString &name)
    {
        const auto noLogoOnItsWay = [] { return NetworkImageLoader::instance().pendingRequests() == 0; };
        EXPECT_TRUE(waitUntil(noLogoOnItsWay, std::chrono::seconds(120)));
        const QImage shot = kestro::testing::steadyPicture(window.get(), noLogoOnItsWay);
        kestro::testing::saveScreenshot(shot, name);
        return shot;
    }
    // The fullscreen player page does not open: `fullscreenOpens` counts the openings instead.
    void countFullscreenOpens()
    {
        routes->openFullscreenPlayer = [this](QWidget *, std::shared_ptr<PlaybackController>) -> QCoro::Task<void> {
            ++fullscreenOpens;
            co_return;
        };
    }

    // "<prefix>_<width>x<height>_<language code>", the names of the Live TV tests' pictures.
    static QString screenshotName(const QString &prefix, QSize size, AppLanguage language)
    {
        return QStringLiteral("%1_%2x%3_%4").arg(prefix).arg(size.width()).arg(size.height()).arg(appLanguageCode(language));
    }

    LoopbackServer server;
    std::unique_ptr<QWidget> window;
    PageStorage *storage = nullptr;
    int fullscreenOpens = 0;
};

// The same with the real player (without picture or sound) and a generated stream at /media/live.ts.
class LiveTvPlayerTest : public LiveTvTest {
protected:
    void SetUp() override
    {
        customizeEnvironment = [](AppEnvironment &environment) {
            environment.makePlaybackEngine = [] { return silentMpvEngine(false); };
        };
        LiveTvTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        generateTestMedia(media.file("live.ts"), {.seconds = 3, .audioLanguages = {}, .container = QStringLiteral("mpegts")});
        server.mount("/media", media.path());
    }
    void TearDown() override
    {
        if (container && container->exists(playbackControllerProvider))
            await(container->read(playbackControllerProvider)->releasePlayer());
        LiveTvTest::TearDown();
    }
    TempDir media;
};

} // namespace kestro::testing
