// Playlist secrets against the real keyring (the D-Bus session and throw-away gnome-keyring of
// scripts/test) and the real Xtream path: an account on a loopback provider, its live and movie
// catalogue loaded by the catalogue repository, saved, used as a favourite, a recent and a resume
// point. The database file, its write-ahead log and the keyring are then searched for the password in
// every encoding; what the keyring keeps follows what the rows refer to.
#include "core/database/local_metadata_store.h"
#include "core/network/http_client.h"
#include "core/network/query_encoding.h"
#include "core/security/secure_store.h"
#include "core/security/secure_store_keys.h"
#include "features/favorites/data/favorite_sync_service.h"
#include "features/playlists/data/http_playlist_catalog_repository.h"
#include "features/playlists/data/xtream_client.h"
#include "features/sources/data/local_source_profiles_repository.h"
#include "plugins/secure_storage/keychain_secure_key_value_store.h"

#include "testing/await.h"
#include "testing/secret_encodings.h"
#include "testing/session_keyring.h"
#include "testing/temp_dir.h"
#include "testing/xtream_stand_in.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUuid>

using namespace kestro;
using kestro::testing::await;
using kestro::testing::ScriptedResponse;
using kestro::testing::XtreamStandIn;

namespace {

const QString kUser = QStringLiteral("viewer+7 q");

QByteArray json(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Every entry the keyring holds for the service: attributes and secrets, as secret-tool lists them.
QByteArray keyringListing(const QString &service)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--unlock"),
                                              QStringLiteral("server"), service});
    if (!tool.waitForFinished(30000))
        return "secret-tool did not finish";
    return tool.readAllStandardOutput() + tool.readAllStandardError();
}

QStringList keyringKeys(const QString &service)
{
    QStringList keys;
    for (const QByteArray &line : keyringListing(service).split('\n')) {
        if (line.startsWith("attribute.user = "))
            keys.append(QString::fromUtf8(line.mid(int(qstrlen("attribute.user = ")))));
    }
    keys.sort();
    return keys;
}

// A password that is one of the words of the provider's own addresses ("live") stands in the file as
// that word all the same; for it, the places a password takes are searched: the path segment before a
// stream's file and a "password=" query value.
QByteArray foundSecret(const QByteArray &bytes, const QString &secret)
{
    static const QStringList addressWords{QStringLiteral("live"), QStringLiteral("movie"), QStringLiteral("series"),
                                          QStringLiteral("timeshift")};
    if (!addressWords.contains(secret))
        return kestro::testing::foundEncoding(bytes, secret);
    for (const QByteArray &form : kestro::testing::encodingsOf(secret)) {
        for (const QByteArray &place : {"/" + form + "/100.", "/" + form + "/101.", "/" + form + "/7.", "password=" + form}) {
            if (bytes.contains(place))
                return place;
        }
    }
    return {};
}

class SecretsWithKeyring : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = kestro::testing::sessionKeyring(); !missing.isEmpty())
            FAIL() << missing.toStdString();
        provider.reply("get_live_categories", ScriptedResponse::json(R"([{"category_id":"2","category_name":"News"}])"));
        provider.reply("get_live_streams", ScriptedResponse::json(json(
            {QJsonObject{{"num", 1}, {"name", "News One"}, {"stream_id", 100}, {"category_id", "2"}, {"tv_archive", 1},
                         {"tv_archive_duration", "3"}, {"stream_icon", "http://img.example/1.png"}},
             QJsonObject{{"num", 2}, {"name", "News Two"}, {"stream_id", 101}, {"category_id", "2"}}})));
        provider.reply("get_vod_categories", ScriptedResponse::json(R"([{"category_id":"5","category_name":"Drama"}])"));
        provider.reply("get_vod_streams", ScriptedResponse::json(json(
            {QJsonObject{{"name", "Heat"}, {"stream_id", 7}, {"category_id", "5"}, {"container_extension", "mkv"}}})));
    }

    SourceProfile account(const QString &id, const QString &password) const
    {
        SourceProfile profile;
        profile.id = id;
        profile.name = QStringLiteral("Provider");
        profile.playlistUrl = provider.playlistLink(kUser, password);
        profile.epgUrl = provider.origin() + QStringLiteral("/panel/xmltv.php?username=")
            + QString::fromLatin1(encodeQueryValue(kUser)) + QStringLiteral("&password=")
            + QString::fromLatin1(encodeQueryValue(password));
        profile.username = kUser;
        profile.password = password;
        return profile;
    }

    // The account's catalogue through the catalogue repository, stored, and one channel and one
    // movie used: favourite, recent, resume point.
    void loadAndUse(LocalMetadataStore &store, const SourceProfile &profile)
    {
        const QList<Channel> channels = await(catalog.loadChannels(profile));
        const QList<MediaItem> movies = await(catalog.loadMovies(profile));
        ASSERT_EQ(channels.size(), 2);
        ASSERT_EQ(movies.size(), 1);
        ASSERT_TRUE(channels[0].streamUrl.contains(QString::fromLatin1(encodePathSegment(*profile.password))));
        await(store.saveCachedChannels(profile.id, channels));
        await(store.saveCachedMedia(profile.id, MediaItemType::movie, movies));
        await(store.setFavoriteChannel(channels[0].id, true, channels[0]));
        await(store.setFavoriteMediaItem(movies[0].id, true, movies[0]));
        await(store.saveRecentChannel(channels[1]));
        await(store.saveRecentMediaItem(movies[0]));
        await(store.savePlaybackProgress({movies[0].id, 60000, 5400000, 1, false}));
        usedChannels = channels;
        usedMovies = movies;
    }

    QByteArray databaseBytes() const
    {
        QByteArray bytes;
        for (const char *suffix : {"", "-wal", "-journal"}) {
            QFile file(path + QLatin1String(suffix));
            if (file.open(QIODevice::ReadOnly))
                bytes += file.readAll();
        }
        return bytes;
    }

    QString service = QStringLiteral("KestroSecretsTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::shared_ptr<SecureStore> secrets = std::make_shared<SecureStore>(std::make_shared<KeychainSecureKeyValueStore>(service));
    kestro::testing::TempDir dir;
    QString path = dir.file("kestro_player.sqlite");
    XtreamStandIn provider{"/panel"};
    HttpClient http{HttpClientConfig{}};
    XtreamClient xtream{http};
    HttpPlaylistCatalogRepository catalog{
        http,
        HttpPlaylistCatalogRepository::Guides{
            [](QString, QString, HttpHeaders, GuideSyncScope) -> QCoro::Task<void> { co_return; },
            [](QString, CatchupWindows) -> QCoro::Task<QList<EpgProgram>> { co_return QList<EpgProgram>{}; }},
        &xtream};
    QList<Channel> usedChannels;
    QList<MediaItem> usedMovies;
};

} // namespace

TEST_F(SecretsWithKeyring, APasswordOfEveryCharacterClassIsInNoEncodingInTheDatabaseAndEveryAddressReadsBack)
{
    const QList<QString> &passwords = kestro::testing::passwordsOfEveryClass();
    auto store = await(LocalMetadataStore::openWorker(path, secrets));
    LocalSourceProfilesRepository profiles(pendingMetadataStore(store), secrets);
    for (qsizetype i = 0; i < passwords.size(); ++i) {
        const QString &password = passwords[i];
        SCOPED_TRACE(password.toStdString());
        const SourceProfile profile = account(QStringLiteral("acc-%1").arg(i), password);
        await(profiles.saveProfile(profile));
        loadAndUse(*store, profile);
        // While the store is open the newest rows are in the write-ahead log.
        const QByteArray written = databaseBytes();
        EXPECT_EQ(foundSecret(written, password), QByteArray());
        EXPECT_EQ(kestro::testing::foundEncoding(written, kUser), QByteArray());

        // Another store on the file, knowing nothing, reads every address exactly.
        auto reader = await(LocalMetadataStore::openWorker(path, secrets));
        const QList<Channel> cached = await(reader->loadCachedChannels(profile.id));
        ASSERT_EQ(cached.size(), usedChannels.size());
        for (qsizetype c = 0; c < cached.size(); ++c) {
            EXPECT_EQ(cached[c].streamUrl, usedChannels[c].streamUrl);
            EXPECT_EQ(cached[c].catchup.has_value(), usedChannels[c].catchup.has_value());
            if (cached[c].catchup && usedChannels[c].catchup) {
                EXPECT_EQ(cached[c].catchup->source, usedChannels[c].catchup->source);
            }
        }
        EXPECT_EQ(await(reader->loadCachedMedia(profile.id, MediaItemType::movie)).value(0).playbackUrl,
                  usedMovies[0].playbackUrl);
        bool favourite = false;
        for (const Channel &channel : await(reader->loadFavoriteChannels()))
            favourite = favourite || channel.streamUrl == usedChannels[0].streamUrl;
        EXPECT_TRUE(favourite);
        EXPECT_EQ(await(reader->loadRecentChannels()).value(0).streamUrl, usedChannels[1].streamUrl);
        EXPECT_EQ(await(reader->loadRecentMediaItems()).value(0).playbackUrl, usedMovies[0].playbackUrl);
        EXPECT_EQ(await(reader->loadFavoriteMediaItems()).value(0).playbackUrl, usedMovies[0].playbackUrl);
        const std::optional<PlaybackProgress> resume = await(reader->loadPlaybackProgress(usedMovies[0].id));
        ASSERT_TRUE(resume);
        EXPECT_EQ(resume->positionMs, 60000);
        const QList<SourceProfile> loaded = await(LocalSourceProfilesRepository(pendingMetadataStore(reader), secrets).loadProfiles());
        for (const SourceProfile &p : loaded) {
            if (p.id == profile.id) {
                EXPECT_EQ(p, profile);
            }
        }
        await(reader->close());
    }
    await(store->close());
    const QByteArray closed = databaseBytes();
    ASSERT_FALSE(closed.isEmpty());
    for (const QString &password : passwords)
        EXPECT_EQ(foundSecret(closed, password), QByteArray()) << password.toStdString();
}

TEST_F(SecretsWithKeyring, TheKeyringKeepsOnlySecretsThatAPlaylistHoldsOrARowRefersTo)
{
    const QString wrong = QStringLiteral("Zq7+Kp/9 x!w");
    const QString right = QString::fromUtf8("R\xC3\xA9" "al pa/ss%");
    auto store = await(LocalMetadataStore::openWorker(path, secrets));
    LocalSourceProfilesRepository profiles(pendingMetadataStore(store), secrets);

    // A mistyped password, then the right one: the mistyped one leaves the keyring.
    await(profiles.saveProfile(account(QStringLiteral("acc"), wrong)));
    ASSERT_TRUE(keyringListing(service).contains(kUser.toUtf8())) << "the playlist's own secrets are there";
    const SourceProfile profile = account(QStringLiteral("acc"), right);
    await(profiles.saveProfile(profile));
    EXPECT_EQ(kestro::testing::foundEncoding(keyringListing(service), wrong), QByteArray());

    // Used: its rows refer to the right password and the user name.
    loadAndUse(*store, profile);
    EXPECT_TRUE(keyringListing(service).contains(right.toUtf8()));

    // Deleted: its favourites, recents and resume point stay, and with them the secrets they refer to.
    await(profiles.deleteProfile(profile.id));
    EXPECT_TRUE(await(profiles.loadProfiles()).isEmpty());
    EXPECT_EQ(await(store->loadFavoriteChannels()).value(0).streamUrl, usedChannels[0].streamUrl);
    EXPECT_FALSE(keyringKeys(service).contains(QStringLiteral("source_profile:acc:password")));
    EXPECT_TRUE(keyringListing(service).contains(right.toUtf8()));

    // The rows cleared, the favourites sync still holds the favourite as last agreed with the service
    // (its removal is sent from it): the secrets stay while it does, and it reads back exactly.
    const QString baselineKey = QStringLiteral("favorites.baseline");
    const QString baseline = QString::fromUtf8(QJsonDocument(QJsonObject{
        {FavoriteSyncService::channelItemKey(usedChannels[0].id), FavoriteSyncService::channelEntry(usedChannels[0])}})
                                                   .toJson(QJsonDocument::Compact));
    ASSERT_TRUE(baseline.contains(usedChannels[0].streamUrl));
    await(store->writeAppSetting(baselineKey, baseline));
    await(store->clearFavoriteChannels());
    await(store->clearFavoriteMedia());
    await(store->clearRecentChannels());
    await(store->clearRecentMediaItems(std::nullopt));
    EXPECT_TRUE(keyringListing(service).contains(right.toUtf8())) << "nothing is removed before a sweep";
    await(store->close());
    auto agreed = await(LocalMetadataStore::openWorker(path, secrets));
    await(agreed->sweepStoredSecrets());
    EXPECT_TRUE(keyringListing(service).contains(right.toUtf8())) << "the favourites sync state refers to it";
    await(agreed->close());
    auto reader = await(LocalMetadataStore::openWorker(path, secrets));
    EXPECT_EQ(await(reader->readAppSetting(baselineKey)), baseline);

    // Once the service has taken the removal nothing refers to them: the next start removes them.
    await(reader->writeAppSetting(baselineKey, QStringLiteral("{}")));
    await(reader->close());
    auto next = await(LocalMetadataStore::openWorker(path, secrets));
    await(next->sweepStoredSecrets());
    const QByteArray left = keyringListing(service);
    EXPECT_EQ(kestro::testing::foundEncoding(left, right), QByteArray());
    EXPECT_EQ(kestro::testing::foundEncoding(left, kUser), QByteArray());
    EXPECT_EQ(keyringKeys(service), QStringList({secure_store_keys::storedSecretKey}))
        << left.toStdString();
    await(next->close());
}
