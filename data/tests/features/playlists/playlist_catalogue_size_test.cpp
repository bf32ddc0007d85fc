// Playlists of the sizes real providers send, through the download, the parser and the store on disk.
#include "core/database/local_metadata_store.h"
#include "core/network/http_client.h"
#include "features/playlists/data/http_playlist_catalog_repository.h"
#include "testing/await.h"
#include "testing/loopback_server.h"
#include "testing/temp_dir.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

using namespace kestro;
using kestro::testing::await;
using kestro::testing::LoopbackServer;
using kestro::testing::ScriptedResponse;
using kestro::testing::TempDir;
using namespace std::chrono_literals;

namespace {

// A provider's playlist of `count` entries: a few hundred groups, names and groups outside ASCII,
// catch-up on some, logos on most, and now and then the same entry twice in a row, as real lists
// have them.
QByteArray bigPlaylist(int count)
{
    QByteArray text = "#EXTM3U url-tvg=\"http://guide.example/epg.xml\" catchup=\"default\" catchup-days=\"2\"\n";
    text.reserve(qsizetype(count) * 190);
    for (int i = 0, written = 0; written < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        QByteArray entry = "#EXTINF:-1 tvg-id=\"ch" + n + ".fr\" tvg-name=\"Chaîne " + n + "\"";
        if (i % 5 != 0)
            entry += " tvg-logo=\"http://img.example/logos/" + n + ".png\"";
        if (i % 7 == 0)
            entry += " catchup=\"append\" catchup-source=\"?utc={utc}&lutc={lutc}\"";
        entry += " group-title=\"Groupe " + QByteArray::number(i % 311) + " | Événements\",Chaîne " + n + " HD\n";
        entry += "http://provider.example:8080/live/someone/s3cret/" + n + ".ts\n";
        const int copies = i % 997 == 0 ? 2 : 1;
        for (int c = 0; c < copies && written < count; ++c, ++written)
            text += entry;
    }
    return text;
}

void expectSameChannel(const Channel &stored, const Channel &downloaded)
{
    EXPECT_EQ(stored.originalId, downloaded.originalId);
    EXPECT_EQ(stored.normalizedId, downloaded.normalizedId);
    EXPECT_EQ(stored.name, downloaded.name);
    EXPECT_EQ(stored.streamUrl, downloaded.streamUrl);
    EXPECT_EQ(stored.groupTitle, downloaded.groupTitle);
    EXPECT_EQ(stored.logoUrl, downloaded.logoUrl);
    EXPECT_EQ(stored.sortOrder, downloaded.sortOrder);
    ASSERT_EQ(stored.catchup.has_value(), downloaded.catchup.has_value());
    if (stored.catchup) {
        EXPECT_EQ(stored.catchup->mode, downloaded.catchup->mode);
        EXPECT_EQ(stored.catchup->days, downloaded.catchup->days);
        EXPECT_EQ(stored.catchup->source, downloaded.catchup->source);
    }
}

} // namespace

// Ids are 32-bit hashes: among 50,000 entries two different ones meet more often than not, and an
// entry given twice hashes alike anyway. Each must still be stored, and read back after a restart.
TEST(PlaylistCatalogueSize, EveryEntryOfALargePlaylistIsStoredAndReadBackAfterARestart)
{
    TempDir dir;
    LoopbackServer server;
    ScriptedResponse playlist = ScriptedResponse::text({}, 200, "audio/x-mpegurl");
    playlist.bodyFile = dir.write(QStringLiteral("list.m3u"), bigPlaylist(200000));
    server.route("GET", "/get.php", playlist);
    HttpClient client{HttpClientConfig{}};
    HttpPlaylistCatalogRepository repository(
        client, {[](QString, QString, HttpHeaders, GuideSyncScope) -> QCoro::Task<void> { co_return; },
                 [](QString, CatchupWindows) -> QCoro::Task<QList<EpgProgram>> { co_return QList<EpgProgram>(); }});
    SourceProfile profile;
    profile.id = QStringLiteral("local:big");
    profile.name = QStringLiteral("Big");
    profile.playlistUrl = server.url(QStringLiteral("/get.php?type=m3u_plus"));

    const QList<Channel> downloaded = await(repository.loadChannels(profile), 2min);
    ASSERT_EQ(downloaded.size(), 200000);
    QHash<QString, qsizetype> byId;
    qsizetype numbered = 0;
    for (qsizetype i = 0; i < downloaded.size(); ++i) {
        byId.insert(downloaded[i].id, i);
        numbered += downloaded[i].id.size() > 12 ? 1 : 0;
    }
    EXPECT_EQ(byId.size(), downloaded.size()) << "every entry has an id of its own";
    // Entries given twice, and (at this size) different entries whose hashes meet.
    EXPECT_GT(numbered, 200000 / 997);

    const QString path = dir.file(QStringLiteral("metadata.sqlite"));
    {
        auto store = await(LocalMetadataStore::openWorker(path));
        await(store->saveCachedChannels(profile.id, downloaded), 2min);
        await(store->close());
    }
    auto reopened = await(LocalMetadataStore::openWorker(path));
    const QList<Channel> stored = await(reopened->loadCachedChannels(profile.id), 2min);
    EXPECT_EQ(await(reopened->loadCatalogCacheSnapshot(profile.id, QStringLiteral("live_tv"))).itemCount, 200000);
    await(reopened->close());
    ASSERT_EQ(stored.size(), downloaded.size());
    QSet<QString> seen;
    for (const Channel &channel : stored) {
        const auto found = byId.constFind(channel.id);
        ASSERT_NE(found, byId.cend()) << qPrintable(channel.id);
        seen.insert(channel.id);
        expectSameChannel(channel, downloaded[*found]);
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_EQ(seen.size(), stored.size());
}
