/*
 * Assembles the standard environment, storing factories for the database and playback engine
 * rather than creating either here, and lets an environment variable override the provider
 * time-out.
 */
#include "services/app_environment.h"

#include "features/epg/data/epg_sync_service.h"
#include "features/player/data/mpv_playback_engine.h"
#include "plugins/media_engine/media_engine.h"

namespace kestro {

// Spaces around the number are allowed: " 1500 " gives 1500 milliseconds. Empty text, "0", "-5",
// "2s" and numbers too large for 64 bits give none.
std::optional<std::chrono::milliseconds> providerTimeoutSetting(const QString &text)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok || value <= 0)
        return std::nullopt;
    return std::chrono::milliseconds(value);
}

std::shared_ptr<const AppEnvironment> AppEnvironment::standard(std::shared_ptr<NativeChannel> windowChannel,
                                                               std::shared_ptr<NativeChannel> colorChannel)
{
    auto environment = std::make_shared<AppEnvironment>();
    environment->windowChannel = std::move(windowChannel);
    environment->colorChannel = std::move(colorChannel);
    environment->supportFolder = EpgSyncService::defaultSupportFolder();
    // Runs when the environment's user calls it, with the credential store supplied at that time.
    environment->openStore = [](std::shared_ptr<CredentialStore> secrets) {
        return LocalMetadataStore::open(std::move(secrets));
    };
    environment->makePlaybackEngine = []() -> std::unique_ptr<PlaybackEngine> {
        return std::make_unique<MpvPlaybackEngine>();
    };
    environment->warmUpMediaEngine = &MediaEngine::warmUp;
    // An unset variable reads as an empty string and gives none, so the default of 120 seconds
    // from the struct stays.
    if (const std::optional<std::chrono::milliseconds> timeout =
            providerTimeoutSetting(qEnvironmentVariable("KESTRO_PROVIDER_TIMEOUT_MS")))
        environment->providerReceiveTimeout = *timeout;
    return environment;
}

} // namespace kestro
