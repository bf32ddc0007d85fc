/*
 * Follows the player and drives it: bindController() mirrors the controller's source into
 * _playingId and the embedded surface, play() starts an archive stream, and refresh() renews the
 * guide. _starting blocks a second start until runPlay() ends, and _ownedPlaybackId remembers the
 * stream this page began, so that stopOwnedPlayback() leaves others alone. The coroutines are
 * static and hold guarded pointers, because the page and the container can go away while they are
 * suspended.
 */
#include "features/channels/presentation/catchup_screen.h"

#include "features/channels/application/guide_providers.h"
#include "features/player/application/player_providers.h"
#include "features/sources/application/source_providers.h"
#include "services/service_providers.h"
#include "features/catchup/domain/catchup_playback.h"
#include "features/channels/application/catchup_providers.h"
#include "features/channels/application/catchup_rules.h"
#include "features/player/presentation/playback_surface.h"
#include "features/player/presentation/player_screen.h"
#include "l10n/app_localizations.h"
#include "notifications/app_snack_bar.h"
#include "ports/playlist_catalog_repository.h"
#include "state/consumer_binding.h"
#include "core/async/detach.h"

#include <QLoggingCategory>

namespace kestro {

Q_LOGGING_CATEGORY(lcCatchupScreen, "kestro.catchup.screen")

// ---- following what plays

void CatchupScreen::bindController(const std::shared_ptr<PlaybackController> &controller)
{
    // showChannels() calls this on each pass, so an unchanged controller keeps its connection. For
    // a new one _playingId is set without asking for a refresh, since rebuildProgrammes() reads it
    // later in the same pass.
    if (controller == _controller)
        return;
    if (_controllerConnection)
        disconnect(_controllerConnection);
    _controller = controller;
    _playingId = std::nullopt;
    if (!_controller)
        return;
    if (const PlaybackSourcePtr &source = _controller->state()->source)
        _playingId = source->id;
    _controllerConnection = connect(_controller->stateListenable(), &PlaybackStateListenable::changed, this, [this] {
        syncPlayingProgramme();
        updateSurface();
    });
    updateSurface();
}

void CatchupScreen::syncPlayingProgramme()
{
    if (!_controller)
        return;
    const PlaybackSourcePtr &source = _controller->state()->source;
    const std::optional<QString> id = source ? std::optional<QString>(source->id) : std::nullopt;
    // State changes that leave the source's id alone end here; a rebuild is asked for when it
    // differs, for example from p to none.
    if (id == _playingId)
        return;
    _playingId = id;
    _binding->markNeedsRefresh();
}

void CatchupScreen::updateSurface()
{
    if (!_controller)
        return;
    const AppLocalizations &texts = AppLocalizations::of(this);
    PlaybackSurfaceInputs inputs;
    inputs.state = _controller->state();
    const PlaybackSourcePtr &source = inputs.state->source;
    // An archive stream gets its own title and controls; with another source, or none, the surface
    // shows the prompt. An empty title falls back to the current channel's name, then to an empty
    // string.
    if (source && source->kind == PlaybackSourceKind::catchup) {
        inputs.title = !source->title.isEmpty() ? source->title
                                                : (inputs.state->currentChannel ? inputs.state->currentChannel->name
                                                                                : QString());
        inputs.subtitle = source->subtitle;
        inputs.interactive = true;
        inputs.showControls = true;
    } else {
        inputs.title = texts.text(AppText::catchup);
        inputs.subtitle = texts.text(AppText::selectAProgrammeToReplay);
    }
    inputs.videoFit = VideoFit::contain;
    QPointer<CatchupScreen> self(this);
    // Held weakly, so that the callback stored in the surface does not keep the controller alive.
    std::weak_ptr<PlaybackController> weak = _controller;
    inputs.onEnterFullscreen = [self, weak] {
        if (const auto controller = weak.lock(); controller && self) {
            detach(openFullscreenPlayer(self, controller.get()), lcCatchupScreen, "opening the fullscreen player");
        }
    };
    _surface->setInputs(std::move(inputs));
}

// ---- playing a programme

void CatchupScreen::play(const Channel &channel, const EpgProgram &programme)
{
    if (_starting)
        return;
    const Clock *clock = _container->read(appEnvironmentProvider)->clock;
    // Tested before any state changes, so a refused programme leaves _starting and the owned id as
    // they were.
    if (!CatchupPlayback::url(channel, programme, *clock)) {
        showAppSnackBar(this, appText(this, AppText::thisProgrammeIsOutsideTheArchive));
        return;
    }
    // Set before updateProgrammeRows(), which reads it to take the taps away.
    _starting = true;
    _ownedPlaybackId = programmeId(channel, programme);
    // The tiles are disabled at once, before the player's page covers this one.
    updateProgrammeRows();
    _binding->markNeedsRefresh();
    detach(runPlay(this, channel, programme), lcCatchupScreen, "playing a programme");
}

// Channel and programme are taken by value, as the references given to play() may not last through
// the waits. An exception from any step ends in a catch block that shows a message while the page
// exists.
QCoro::Task<void> CatchupScreen::runPlay(QPointer<CatchupScreen> self, Channel channel, EpgProgram programme)
{
    try {
        if (!self || !self->_container)
            throw std::runtime_error("the page is gone");
        QPointer<ProviderContainer> container = self->_container;
        // This shared pointer lives in the coroutine's frame and keeps the controller alive
        // through both waits, including while the fullscreen player uses the raw pointer.
        const std::shared_ptr<PlaybackController> controller = container->read(playbackControllerProvider);
        const Clock *clock = container->read(appEnvironmentProvider)->clock;
        const std::optional<QString> address = CatchupPlayback::url(channel, programme, *clock);
        if (!address)
            throw std::runtime_error("the programme left the archive window");
        const QString id = self->programmeId(channel, programme);
        const QString subtitle = appText(self, AppText::catchup) + QStringLiteral(" · ") + channel.name;
        container->notifier(selectedChannelProvider)->set(std::nullopt);
        const PlaybackHeaders headers = container->read(playbackHeadersProvider);
        QCoro::Task<void> starting =
            controller->playStream(headers, PlaybackSourceKind::catchup, id, subtitle, programme.title(), *address);
        co_await std::move(starting);
        if (self) {
            // Until the user leaves the fullscreen player the rows stay disabled.
            QCoro::Task<void> fullscreen = openFullscreenPlayer(self, controller.get());
            co_await std::move(fullscreen);
        }
    } catch (const std::exception &error) {
        qCWarning(lcCatchupScreen) << "replay failed:" << error.what();
        if (self)
            showAppSnackBar(self, appText(self, AppText::couldNotOpenTheArchiveTry));
    } catch (...) {
        if (self)
            showAppSnackBar(self, appText(self, AppText::couldNotOpenTheArchiveTry));
    }
    // Reached after success and failure alike. _starting is cleared before playFinished(), so a
    // listener can start another programme, and the requested pass gives the tiles their taps
    // back.
    if (self) {
        self->_starting = false;
        self->_binding->markNeedsRefresh();
        emit self->playFinished();
    }
}

// The exchange clears the id first, so a second call finds nothing to stop. Without a bound
// controller, as when the channels were never shown, the provider's one is used.
void CatchupScreen::stopOwnedPlayback()
{
    const std::optional<QString> owned = std::exchange(_ownedPlaybackId, std::nullopt);
    if (!owned || !_container)
        return;
    const std::shared_ptr<PlaybackController> controller = _controller ? _controller
                                                                       : _container->read(playbackControllerProvider);
    if (!controller)
        return;
    const PlaybackSourcePtr &source = controller->state()->source;
    // Something else started since (a live channel, a movie): left alone.
    if (source && source->id == *owned)
        controller->leavePage();
}

// ---- refresh

void CatchupScreen::refresh()
{
    detach(runRefresh(this, _container), lcCatchupScreen, "refreshing the guide");
}

QCoro::Task<void> CatchupScreen::runRefresh(QPointer<CatchupScreen> self, QPointer<ProviderContainer> container)
{
    try {
        if (!container)
            co_return;
        // Copied before the waits, so the marker and the guide belong to the same playlist even if
        // the selection changes meanwhile.
        const std::optional<SourceProfile> profile = container->read(selectedSourceProfileProvider);
        if (!profile)
            co_return;
        PendingMetadataStore pending = container->read(pendingMetadataStoreProvider);
        auto store = co_await awaitStore(pending);
        const QString key = catchup::metadataSettingKey(profile->id);
        const QString stale = QStringLiteral("0");
        QCoro::Task<void> marking = store->writeAppSetting(key, stale);
        co_await std::move(marking);
        if (!container)
            co_return;
        QCoro::Task<void> guide = refreshPlaylistGuide(*container, *profile, false);
        co_await std::move(guide);
        // A page left during the guide refresh ends here, before the providers are invalidated.
        if (!self || !container)
            co_return;
        container->invalidate(catchupChannelsProvider);
        // Named without a channel key, this covers the archives of all channels, unlike the retry
        // in rebuildProgrammes().
        container->invalidate(catchupProgrammesProvider);
        container->invalidate(availableProgramsProvider);
    } catch (const std::exception &error) {
        // Nothing shows; a marker already written makes the next channel list download the catalogue.
        qCWarning(lcCatchupScreen) << "catch-up refresh failed:" << error.what();
    } catch (...) {
        qCWarning(lcCatchupScreen) << "catch-up refresh failed";
    }
}

} // namespace kestro
