// No playlist credential in the database file: a store that never met the playlist-sources repository
// writes a profile, its live catalogue, favourites, recents and the favourites sync's state, against the
// real keyring (the D-Bus session and throw-away gnome-keyring of scripts/test); every table of the raw
// file is then searched, and every address read back through other stores on the same file.
#include "core/database/local_metadata_store.h"
#include "core/database/sqlite_connection.h"
#include "core/database/sqlite_statement.h"
#include "core/network/api_client.h"
#include "core/security/secure_store.h"
#include "features/account/data/api_device_account_repository.h"
#include "features/favorites/data/favorite_sync_service.h"
#include "plugins/secure_storage/keychain_secure_key_value_store.h"

#include "testing/await.h"
#include "testing/session_keyring.h"
#include "testing/temp_dir.h"
#include "testing/web_service_stand_in.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QUuid>

using namespace kestro;
using kestro::testing::await;
using kestro::testing::ScriptedResponse;
using kestro::testing::WebServiceStandIn;

namespace {

// Drives a LocalMetadataStore directly with a profile, a catalogue, favourites and recents whose
// addresses all derive from the constants here, then runs one favourites sync that succeeds and
// one that fails. The helpers build the same value for the same id each time, so expected
// addresses are recomputed rather than remembered. Two further stores on the same file and
// SecureStore check that addresses come back whole, one while the writer is still open and one
// after it has closed. The raw search runs between them, when no store is open.
const QString user = QStringLiteral("viewer77");
const QString password = QStringLiteral("Pa55+w/rd");
// The path and query spelling of the password, with plus as %2B and slash as %2F. Neither spelling
// contains the other, so the searches below need both.
const QString encodedPassword = QStringLiteral("Pa55%2Bw%2Frd");
const QString token = QStringLiteral("tok-5f1e29");
const QString server = QStringLiteral("http://prov.example:8080");

// The encoded slash keeps the password in a single path segment; live("3") ends with the user, the
// encoded password and 3.ts.
QString live(const QString &id)
{
    return server + QStringLiteral("/live/") + user + u'/' + encodedPassword + u'/' + id + QStringLiteral(".ts");
}

// The credentials occur twice in each channel, in the stream address and again in the catch-up
// source, so hiding them in one field alone would still fail the search. The logo is on the same
// server but carries none.
Channel channel(const QString &id)
{
    return Channel(id, QStringLiteral("c") + id, QStringLiteral("c") + id, QStringLiteral("Channel ") + id, live(id),
                   QStringLiteral("News"), server + QStringLiteral("/images/") + id + QStringLiteral(".png"), 1,
                   CatchupConfig(QStringLiteral("xc"), 3, live(id), 0));
}

// Puts credentials in two places of one address: user and password as path segments, the token as
// a query value. The id gets a prefix and sourceId does not, so title("10") has the id movie_10
// and the source id 10.
MediaItem title(const QString &id)
{
    MediaItem item;
    item.id = QStringLiteral("movie_") + id;
    item.sourceId = id;
    item.title = QStringLiteral("Title ") + id;
    item.category = QStringLiteral("Drama");
    item.playbackUrl = server + QStringLiteral("/movie/") + user + u'/' + encodedPassword + u'/' + id
        + QStringLiteral(".mkv?token=") + token;
    item.posterUrl = QStringLiteral("http://img.example/p") + id + QStringLiteral(".jpg");
    return item;
}

// Every text of every row of every table.
QStringList everyStoredText(const QString &path)
{
    // Reads through a plain connection instead of LocalMetadataStore, so the text is what the file
    // really holds, before any address is restored.
    SqliteConnection db = SqliteConnection::open(path);
    QStringList tables;
    // Taking the table names from the schema means a table added later is searched without
    // changing this test.
    auto list = db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    while (list.step())
        tables.append(list.columnText(0));
    QStringList texts;
    for (const QString &table : tables) {
        auto rows = db.prepare(QStringLiteral("SELECT * FROM \"%1\"").arg(table));
        while (rows.step()) {
            // The table name in front of each value lets a failed check say where the text was
            // found.
            for (int c = 0; c < rows.columnCount(); ++c)
                texts.append(table + QStringLiteral(": ") + rows.columnText(c));
        }
    }
    return texts;
}

void expectSameAddresses(const QList<Channel> &read, const QList<Channel> &written)
{
    // The comparison goes by position, so the stores must return channels in the order they were
    // written. A failed ASSERT leaves only this helper, and the calling test carries on.
    ASSERT_EQ(read.size(), written.size());
    for (qsizetype i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].streamUrl, written[i].streamUrl);
        EXPECT_EQ(read[i].logoUrl, written[i].logoUrl);
        // Guards the dereference in the next check; a channel that lost its catch-up settings
        // fails here.
        ASSERT_TRUE(read[i].catchup.has_value());
        EXPECT_EQ(read[i].catchup->source, written[i].catchup->source);
    }
}

} // namespace

// Writes everything first, then reads through a second store, closes both, searches the file and
// finally opens a third store. Moving the search before the closes could miss rows still in the
// write-ahead log.
TEST(StoredCredentialsWithKeyring, NoTableHoldsACredentialAndEveryStoreReadsTheAddressesBack)
{
    if (const QString missing = kestro::testing::sessionKeyring(); !missing.isEmpty())
        FAIL() << missing.toStdString();
    kestro::testing::TempDir dir;
    const QString path = dir.file("kestro_player.sqlite");
    auto keyring = std::make_shared<KeychainSecureKeyValueStore>(QStringLiteral("KestroPlayerTests"));
    auto secrets = std::make_shared<SecureStore>(keyring);
    WebServiceStandIn service;
    HttpClientConfig config = ApiClient::defaultConfig();
    config.baseUrl = service.baseUrl();
    ApiClient api(config);
    ApiDeviceAccountRepository account(api.service(), *secrets, nullptr);
    // The account repository shares this SecureStore, so the service's token has to be in place
    // before the first sync.
    await(secrets->writeSecret(QStringLiteral("kestro.api.token"), service.issueToken()));

    auto store = await(LocalMetadataStore::openWorker(path, secrets));
    SourceProfile profile;
    profile.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    profile.name = QStringLiteral("Provider");
    profile.playlistUrl = server + QStringLiteral("/get.php?username=") + user + QStringLiteral("&password=")
        + encodedPassword + QStringLiteral("&type=m3u_plus");
    profile.epgUrl = server + QStringLiteral("/xmltv.php?username=") + user + QStringLiteral("&password=") + encodedPassword;
    profile.username = user;
    profile.password = password;
    profile.accessToken = token;
    // The store alone: its caller keeps the secrets in the keyring, under the playlist's keys.
    await(secrets->writeSecret(QStringLiteral("source_profile:%1:username").arg(profile.id), user));
    await(secrets->writeSecret(QStringLiteral("source_profile:%1:password").arg(profile.id), password));
    await(secrets->writeSecret(QStringLiteral("source_profile:%1:token").arg(profile.id), token));
    // Goes to the store itself, not through a sources repository, with the three secrets already
    // in the keyring.
    await(store->saveProfile(profile));

    const QList<Channel> catalogue{channel("1"), channel("2"), channel("3")};
    await(store->saveCachedChannels(profile.id, catalogue));
    await(store->saveCachedMedia(profile.id, MediaItemType::movie, {title("10")}));
    // Favourites, cached rows and recents each hold their own copy of an address, so each has to
    // be written to be covered by the search.
    await(store->setFavoriteChannel("1", true, channel("1")));
    await(store->setFavoriteMediaItem(title("10").id, true, title("10")));
    await(store->saveRecentChannel(channel("2")));
    await(store->saveRecentMediaItem(title("10")));

    // A run agrees a baseline with the service and applies a favourite added on another device...
    QJsonObject payload{{"id", "3"}, {"name", "Channel 3"}, {"stream_url", live("3")}};
    // Channel 3 was never marked as a favourite here, so it can become one only through the sync,
    // which brings its address in as JSON from outside.
    service.addFavoriteChange({{"item_key", FavoriteSyncService::channelItemKey("3")},
                               {"kind", "channel"},
                               {"removed", false},
                               {"payload", payload}});
    await(account.syncFavorites(*store, 1));
    // ...and a failed one leaves its outbox stored.
    await(store->setFavoriteChannel("2", true, channel("2")));
    // The server error makes the next sync fail after channel 2 has become a favourite, leaving
    // that change pending.
    service.force("POST", "/device/favorites/sync", ScriptedResponse::json("{}", 500), -1);
    EXPECT_ANY_THROW(await(account.syncFavorites(*store, 1)));
    // Without these two checks the file search could pass merely because no sync state had been
    // written.
    ASSERT_TRUE(await(store->readAppSetting("favorites.outbox")).has_value());
    ASSERT_TRUE(await(store->readAppSetting("favorites.baseline")).has_value());

    // A second store on the file, as the floating window's, reads every address exactly.
    auto second = await(LocalMetadataStore::openWorker(path, secrets));
    // value(0) gives a default profile for an empty list, so a missing row shows up as a mismatch
    // instead of an out-of-range access.
    EXPECT_EQ(await(second->loadProfiles()).value(0).playlistUrl, profile.playlistUrl);
    expectSameAddresses(await(second->loadCachedChannels(profile.id)), catalogue);
    // Channels 1 and 2 were set locally and channel 3 came from the sync, which makes three.
    EXPECT_EQ(await(second->loadFavoriteChannels()).size(), 3);
    for (const Channel &favourite : await(second->loadFavoriteChannels()))
        EXPECT_EQ(favourite.streamUrl, live(favourite.id));
    EXPECT_EQ(await(second->loadRecentMediaItems()).value(0).playbackUrl, title("10").playbackUrl);
    await(second->close());
    await(store->close());

    for (const QString &text : everyStoredText(path)) {
        for (const QString &secret : {user, password, encodedPassword, token})
            EXPECT_FALSE(text.contains(secret)) << text.toStdString();
    }
    // The raw bytes also cover what a SELECT cannot show, such as remains of deleted or replaced
    // rows in free pages.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    for (const QString &secret : {user, password, encodedPassword, token})
        EXPECT_FALSE(bytes.contains(secret.toUtf8())) << secret.toStdString();

    // A store opened afresh knows nothing yet and resolves every reference from the keyring.
    auto third = await(LocalMetadataStore::openWorker(path, secrets));
    expectSameAddresses(await(third->loadCachedChannels(profile.id)), catalogue);
    EXPECT_EQ(await(third->loadRecentChannels()).value(0).streamUrl, live("2"));
    // The outbox is checked through the store: its text must again contain the full address of
    // channel 2, although the encoded password was just shown to be absent from the file.
    const std::optional<QString> outbox = await(third->readAppSetting("favorites.outbox"));
    ASSERT_TRUE(outbox.has_value());
    EXPECT_TRUE(outbox->contains(live("2")));
    await(third->close());
}
