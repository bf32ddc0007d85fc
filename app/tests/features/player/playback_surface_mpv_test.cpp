// The playback surface over the real libmpv engine: decoded frames of generated media reach the screen.
#include "features/player/presentation/playback_surface.h"

#include "features/player/application/playback_controller.h"
#include "silent_mpv_engine.h"
#include "l10n/app_localizations.h"

#include "testing/await.h"
#include "testing/fake_timer_scheduler.h"
#include "testing/loopback_server.h"
#include "testing/screenshots.h"
#include "testing/temp_dir.h"
#include "testing/test_media.h"

#include <gtest/gtest.h>

namespace kestro::testing {
namespace {

// Limits instead of exact colours, since lossy video coding and colour conversion shift the values
// a little.
bool isRed(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60; }
bool isBlue(QRgb pixel) { return qBlue(pixel) > 200 && qRed(pixel) < 60 && qGreen(pixel) < 60; }

TEST(PlaybackSurfaceMpv, GrabShowsTheTestPatternAndTheControls)
{
    TempDir media;
    generateTestMedia(media.file(QStringLiteral("halves.mp4")),
                      {.seconds = 6, .size = {320, 180}, .pattern = QStringLiteral("halves"), .audioLanguages = {}});
    LoopbackServer server;
    server.mount("/media", media.path());
    auto store = await(LocalMetadataStore::openWorker(media.file(QStringLiteral("metadata.db"))));
    FakeTimerScheduler timers;
    PlaybackControllerEnvironment environment;
    // The controller and the surface share a scheduler that nothing here fires, so the hide timer
    // cannot remove the controls before the screenshot.
    environment.timers = &timers;
    PlaybackController controller(QtFuture::makeReadyFuture(store), silentMpvEngine(),
                                  environment);

    // One window per language over the same controller. Arabic also turns the layout from right to
    // left, while the picture must keep red on the left and blue on the right.
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::ar}) {
        QWidget window;
        AppLocalizationScope::install(&window, language);
        window.setLayoutDirection(language == AppLanguage::ar ? Qt::RightToLeft : Qt::LeftToRight);
        window.resize(1280, 720);
        auto *surface = new PlaybackSurface(&controller, nullptr, new QWidget, &window);
        surface->setTimerScheduler(&timers);
        surface->setGeometry(window.rect());
        // The surface is the connection's context object, so the connection ends with it when the
        // window goes at the end of the pass.
        QObject::connect(controller.stateListenable(), &PlaybackStateListenable::changed, surface, [&] {
            PlaybackSurfaceInputs in;
            in.state = controller.state();
            in.isFullscreen = true;
            in.interactive = true;
            in.showControls = true;
            surface->setInputs(in);
        });
        window.show();
        await(controller.playStream({}, PlaybackSourceKind::movie, QStringLiteral("halves"), QStringLiteral("Test pattern"),
                                    QStringLiteral("Halves"), server.url(QStringLiteral("/media/halves.mp4"))));
        // The video view may not exist yet and the first frames take time, so the surface is
        // grabbed again until both halves show their colour, sampled at a quarter and three
        // quarters of the width.
        ASSERT_TRUE(waitUntil([&] {
            if (!surface->videoView())
                return false;
            const QImage shot = surface->grab().toImage();
            return isRed(shot.pixel(shot.width() / 4, shot.height() / 2))
                && isBlue(shot.pixel(shot.width() * 3 / 4, shot.height() / 2));
        }));
        saveScreenshot(&window, QStringLiteral("playback-surface-1280x720-") + appLanguageCode(language));
        // Ends playback while this pass's window still exists, so the next language starts from a
        // stopped controller.
        await(controller.stop());
    }
    // The player is released before the store closes, as the controller may still use the store
    // until then.
    await(controller.releasePlayer());
    await(store->close());
}

} // namespace
} // namespace kestro::testing
