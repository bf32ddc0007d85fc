/*
 * Fills an AppEnvironment for a normal run with the two channels handed in, the guide sync's
 * support folder, and two factories for the metadata store and the mpv playback engine. Both run
 * only when called, so building the environment opens no store and starts no player.
 */
#include "app/app_environment.h"

#include "features/epg/data/epg_sync_service.h"
#include "features/player/data/mpv_playback_engine.h"

namespace kestro {

std::shared_ptr<const AppEnvironment> AppEnvironment::standard(std::shared_ptr<NativeChannel> windowChannel,
                                                               std::shared_ptr<NativeChannel> colorChannel)
{
    auto environment = std::make_shared<AppEnvironment>();
    environment->windowChannel = std::move(windowChannel);
    environment->colorChannel = std::move(colorChannel);
    environment->supportFolder = EpgSyncService::defaultSupportFolder();
    environment->openStore = [](std::shared_ptr<CredentialStore> secrets) {
        return LocalMetadataStore::open(std::move(secrets));
    };
    environment->makePlaybackEngine = []() -> std::unique_ptr<PlaybackEngine> {
        return std::make_unique<MpvPlaybackEngine>();
    };
    return environment;
}

} // namespace kestro
