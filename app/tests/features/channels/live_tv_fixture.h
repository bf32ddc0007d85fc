#pragma once

// The Live TV tab in a themed window over the real container and store, with a loopback server that
// serves the playlist, the logos and the streams.
#include "../../app/app_container_fixture.h"

#include "core/theme/app_theme_context.h"
#include "features/channels/presentation/channel_list_screen.h"
#include "features/player/application/playback_controller.h"
#include "features/player/data/mpv_playback_engine.h"
#include "images/network_image_loader.h"
#include "l10n/app_localizations.h"
#include "navigation/page_storage.h"
#include "testing/catalog_fixtures.h"
#include "testing/loopback_server.h"
#include "testing/temp_dir.h"
#include "testing/test_media.h"

#include <QBuffer>
#include <QDir>
#include <QTest>
#include <QFileInfo>
#include <QPainter>
#include <QImage>
#include <QWidget>

namespace kestro::testing {

class LiveTvTest : public AppContainerTest {
protected:
    void SetUp() override
    {
        AppContainerTest::SetUp();
        if (IsSkipped())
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

    ChannelListScreen *showScreen(QSize size = {960, 720}, AppLanguage language = AppLanguage::en)
    {
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(appLayoutDirection(language));
        AppThemeContext::install(window.get());
        AppLocalizationScope::install(window.get(), language);
        container->attachTo(window.get());
        storage = new PageStorage(window.get());
        storage->attachTo(window.get());
        window->setAutoFillBackground(true);
        window->resize(size);
        auto *screen = new ChannelListScreen(window.get());
        screen->setGeometry(QRect(QPoint(0, 0), size));
        window->show();
        return screen;
    }

    // Waits until the logos in view have arrived, then saves the window as `name`.png into the folder
    // that KESTRO_TEST_SCREENSHOTS names (nothing when it is unset); gives the picture.
    QImage saveScreenshot(const QString &name)
    {
        QTest::qWait(50);
        EXPECT_TRUE(waitUntil([] { return NetworkImageLoader::instance().pendingRequests() == 0; }, std::chrono::seconds(120)));
        QTest::qWait(50);
        const QImage shot = window->grab().toImage();
        const QString folder = qEnvironmentVariable("KESTRO_TEST_SCREENSHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            shot.save(folder + u'/' + name + QStringLiteral(".png"));
        }
        return shot;
    }
    static QString languageTag(AppLanguage language) { return language == AppLanguage::ar ? QStringLiteral("ar") : QStringLiteral("en"); }

    LoopbackServer server;
    std::unique_ptr<QWidget> window;
    PageStorage *storage = nullptr;
};

// The same with the real player (without picture or sound) and a generated stream at /media/live.ts.
class LiveTvPlayerTest : public LiveTvTest {
protected:
    void SetUp() override
    {
        customizeEnvironment = [](AppEnvironment &environment) {
            environment.makePlaybackEngine = [] {
                MpvPlaybackEngine::Options options;
                options.player.overrides = {{"ao", "null"}};
                options.video = false;
                return std::unique_ptr<PlaybackEngine>(std::make_unique<MpvPlaybackEngine>(options));
            };
        };
        LiveTvTest::SetUp();
        if (IsSkipped())
            return;
        generateTestMedia(media.file("live.ts"), {.seconds = 3, .audioLanguages = {}, .container = QStringLiteral("mpegts")});
        server.mount("/media", media.path());
    }
    void TearDown() override
    {
        ChannelListScreen::setFullscreenPlayerOpener({});
        if (container && container->exists(playbackControllerProvider))
            await(container->read(playbackControllerProvider)->releasePlayer());
        LiveTvTest::TearDown();
    }
    TempDir media;
};

} // namespace kestro::testing
