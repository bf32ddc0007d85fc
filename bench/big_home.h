#pragma once

// A home folder as the program sees it (its store in Documents, its support folder), filled once:
// onboarding done and, for the big kind, one playlist of 20,000 channels, 100,000 movies and 20,000
// series with a guide snapshot of 1,000,000 programmes, served by a loopback server that stays up.
// KESTRO_BENCH_HOME=<folder> keeps the big home there and reuses it on the next run.
#include "services/app_environment.h"
#include "app/providers.h"
#include "big_catalog.h"
#include "core/database/local_metadata_store.h"
#include "ports/playlist_catalog_repository.h"
#include "ports/source_profiles_repository.h"
#include "testing/await.h"
#include "testing/loopback_server.h"
#include "testing/xmltv_fixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace kestro::bench {

inline constexpr int kHomeChannels = 20'000;
inline constexpr int kHomeMovies = 100'000;
inline constexpr int kHomeSeries = 20'000;
inline constexpr int kHomeGuideChannels = 10'000;
inline constexpr int kHomeProgrammesPerChannel = 100;

struct BigHome {
    QTemporaryDir dir;
    QString kept;
    testing::LoopbackServer server;
    QString path() const { return kept.isEmpty() ? dir.path() : kept; }
    QString documents() const { return path() + QStringLiteral("/Documents/Kestro Player/kestro_player.sqlite"); }
    QString support() const { return path() + QStringLiteral("/.local/share/KestroPlayer"); }

    // The environment of an application in this process that uses this home's store and folders.
    std::shared_ptr<AppEnvironment> environment() const
    {
        auto environment = std::make_shared<AppEnvironment>();
        environment->supportFolder = support();
        const QString path = documents();
        environment->openStore = [path](std::shared_ptr<CredentialStore> secrets) {
            return LocalMetadataStore::openWorker(path, std::move(secrets));
        };
        return environment;
    }
};

inline std::unique_ptr<BigHome> makeBigHome(bool bigPlaylist)
{
    auto home = std::make_unique<BigHome>();
    // The loopback server's port changes from run to run: a kept home is reused only by the start
    // benchmark, which reads the stored guide and never asks the server again within the day.
    if (bigPlaylist && qEnvironmentVariableIsSet("KESTRO_BENCH_HOME")) {
        home->kept = QDir(qEnvironmentVariable("KESTRO_BENCH_HOME")).absolutePath();
        if (QFile::exists(home->documents()))
            return home;
    }
    QDir().mkpath(QFileInfo(home->documents()).path());
    QDir().mkpath(home->support());
    ProviderContainer container({appEnvironmentProvider.overrideWithValue(home->environment()),
                                 secureStorageProvider.overrideWithValue(std::make_shared<MemorySecrets>())});
    auto profiles = container.read(sourceProfilesRepositoryProvider);
    testing::await(profiles->completeOnboarding());
    if (bigPlaylist) {
        // The guide, served once: the program finds it synchronised less than a day ago.
        testing::XmltvFixtureOptions options;
        options.channels = kHomeGuideChannels;
        options.programmesPerChannel = kHomeProgrammesPerChannel;
        options.firstStartMillis = QDateTime::currentMSecsSinceEpoch() - 3'600'000;
        options.compact = true;
        const testing::XmltvFixtureResult guide =
            testing::writeXmltvFixture(home->path() + QStringLiteral("/guide.xml"), options, false);
        testing::ScriptedResponse response;
        response.bodyFile = guide.path;
        response.contentType = "application/xml";
        home->server.route("GET", "/guide.xml", response);
        testing::ScriptedResponse playlist;
        playlist.body = "#EXTM3U\n";
        playlist.contentType = "audio/x-mpegurl";
        home->server.route("GET", "/list.m3u", playlist);

        SourceProfile profile;
        profile.id = QStringLiteral("big");
        profile.name = QStringLiteral("Big playlist");
        profile.playlistUrl = home->server.url(QStringLiteral("/list.m3u"));
        profile.epgUrl = home->server.url(QStringLiteral("/guide.xml"));
        testing::await(profiles->saveProfile(profile));
        testing::await(container.notifier(selectedSourceProfileIdProvider)->restore(profile.id));
        auto store = testing::await(container.future(localMetadataStoreProvider));
        testing::await(store->saveCachedChannels(profile.id, bigChannelList(QStringLiteral("s"), kHomeChannels, kHomeGuideChannels)),
                       std::chrono::minutes(5));
        testing::await(store->saveCachedMedia(profile.id, MediaItemType::movie,
                                              bigMediaList(QStringLiteral("s"), kHomeMovies, MediaItemType::movie)),
                       std::chrono::minutes(5));
        testing::await(store->saveCachedMedia(profile.id, MediaItemType::series,
                                              bigMediaList(QStringLiteral("s"), kHomeSeries, MediaItemType::series)),
                       std::chrono::minutes(5));
        const QList<EpgProgram> programmes =
            testing::await(container.read(playlistCatalogRepositoryProvider)->loadPrograms(profile), std::chrono::minutes(10));
        if (programmes.size() < kHomeGuideChannels * kHomeProgrammesPerChannel / 2)
            qWarning("the guide snapshot holds only %lld programmes", qlonglong(programmes.size()));
    }
    auto store = testing::await(container.future(localMetadataStoreProvider));
    container.dispose();
    testing::waitUntil([&] { return store->isClosed(); }, std::chrono::minutes(2));
    return home;
}

} // namespace kestro::bench
