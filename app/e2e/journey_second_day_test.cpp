// Journeys: a playlist's second day. An Xtream Codes account typed into the form comes back from the
// panel after a restart as the same account, its password is changed in the edit dialog (Live TV
// downloads again and plays with the new one), and once deleted it stays gone across restarts, with
// its credentials nowhere in the keyring or the home folder. A database a newer version wrote opens
// with everything in it. Without a Secret Service on the bus an M3U playlist plays and an Xtream
// account says why it cannot.
#include "e2e_app.h"
#include "e2e_provider.h"
#include "journey_steps.h"

#include "app/providers.h"
#include "core/database/local_metadata_store.h"
#include "core/database/sqlite_connection.h"
#include "testing/await.h"
#include "testing/private_keyring.h"
#include "testing/secret_encodings.h"
#include "testing/test_media.h"
#include "testing/web_service_stand_in.h"
#include "testing/xtream_stand_in.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

using namespace kestro;
using namespace kestro::e2e;
using namespace kestro::testing;

namespace {

const QString kSecondDayUser = QStringLiteral("viewer-41");
const QString kSecondDayOldPassword = QStringLiteral("first-Pw1");
const QString kSecondDayNewPassword = QStringLiteral("second-Pw2");

// The texts of the form's fields, typed after the field has the focus.
void enterIntoField(E2eApp &app, const QString &field, const QString &text)
{
    ASSERT_TRUE(app.focusTo(field));
    app.type(text);
}

class E2eSecondDay : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(keyring.busAddress().isEmpty()) << keyring.error().toStdString();
        if (const QString missing = E2eApp::missingPrerequisite(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
    }

    // secret-tool on the journey's own keyring: what it prints on both channels.
    QByteArray secretTool(const QStringList &arguments)
    {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), keyring.busAddress());
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("secret-tool"), arguments);
        EXPECT_TRUE(tool.waitForFinished(30000));
        return tool.readAllStandardOutput() + '\n' + tool.readAllStandardError();
    }

    // The program's keyring entries whose value holds one of the texts in some form, by key.
    QStringList keysHolding(const QStringList &texts)
    {
        const QByteArray listing = secretTool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--unlock"),
                                               QStringLiteral("server"), QStringLiteral("KestroPlayer")});
        QStringList keys;
        for (const QByteArray &line : listing.split('\n')) {
            if (!line.startsWith("attribute.user = "))
                continue;
            const QString key = QString::fromUtf8(line.mid(int(qstrlen("attribute.user = "))));
            const QByteArray secret = secretTool({QStringLiteral("lookup"), QStringLiteral("server"),
                                                  QStringLiteral("KestroPlayer"), QStringLiteral("user"), key});
            for (const QString &text : texts) {
                if (!foundEncoding(secret, text).isEmpty())
                    keys.append(key);
            }
        }
        keys.removeDuplicates();
        keys.sort();
        return keys;
    }

    // No file of the home folder holds any of the texts in any form.
    void expectNoTraceInTheHomeFolder(const QStringList &texts, const char *when)
    {
        QDirIterator it(app.home(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            for (const QString &text : texts)
                EXPECT_EQ(foundEncoding(bytes, text), QByteArray()) << when << ": " << path.toStdString();
        }
    }

    PrivateKeyring keyring;
    ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", keyring.busAddress().toUtf8()};
    E2eApp app{E2eApp::Keyring::current};
};

} // namespace

TEST_F(E2eSecondDay, AnXtreamAccountSurvivesARestartAPasswordChangeAndStaysGoneOnceDeleted)
{
    WebServiceStandIn service;
    XtreamStandIn xtream;
    xtream.requireLogin(kSecondDayUser.toUtf8(), kSecondDayOldPassword.toUtf8());
    xtream.reply("get_live_categories", ScriptedResponse::json(R"([{"category_id":"7","category_name":"News"}])"));
    xtream.reply("get_live_streams", ScriptedResponse::json(R"([{"stream_id":1,"num":1,"name":"News One","category_id":"7"}])"));
    TempDir media;
    TestMediaOptions live;
    live.seconds = 120;
    live.frameRate = 10;
    live.container = QStringLiteral("mpegts");
    generateTestMedia(media.file(QStringLiteral("1.ts")), live);
    // Only the new password reaches the stream.
    xtream.server().mount(("/live/" + kSecondDayUser + u'/' + kSecondDayNewPassword).toUtf8(), media.path());
    app.useService(service.server().baseUrl());

    // Day one: the account typed into the form, saved to the panel and downloaded.
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitFor(QStringLiteral("entry page: onboarding")));
    ASSERT_TRUE(app.focusTo(QStringLiteral("complete-onboarding-button")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForAll({QStringLiteral("entry page: shell"), QStringLiteral("tab: playlists")}));
    ASSERT_TRUE(app.focusTo(QStringLiteral("source-type-xtream")));
    app.key(QStringLiteral("Return"));
    enterIntoField(app, QStringLiteral("source-name-field"), QStringLiteral("Evening"));
    enterIntoField(app, QStringLiteral("source-server-field"), xtream.origin());
    enterIntoField(app, QStringLiteral("source-username-field"), kSecondDayUser);
    enterIntoField(app, QStringLiteral("source-password-field"), kSecondDayOldPassword);
    ASSERT_TRUE(app.focusTo(QStringLiteral("source-save-button")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForAll({QStringLiteral("tab: home"), QStringLiteral("catalog download live_tv: ready")}));
    ASSERT_TRUE(quitOrShowStacks(app));
    ASSERT_EQ(service.playlists().size(), 1);
    EXPECT_EQ(service.playlists()[0].value(QStringLiteral("type")).toString(), QStringLiteral("xtream"));

    // Day two: the start mirrors the panel's listing (the player API address, the credentials kept
    // apart), and the card and the edit dialog still show an Xtream account with its login.
    ASSERT_TRUE(app.start({QStringLiteral("kestro.account.sync.info=true")}));
    ASSERT_TRUE(app.waitForAll({QStringLiteral("entry page: shell"), QStringLiteral("cloud playlists mirrored: 1 listed")}));
    ASSERT_TRUE(quitOrShowStacks(app));
    const QList<QStringList> stored = app.storeRows(QStringLiteral("SELECT playlist_url FROM source_profiles"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored[0][0].endsWith(QStringLiteral("/player_api.php"))) << stored[0][0].toStdString();

    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitFor(QStringLiteral("entry page: shell")));
    ASSERT_TRUE(app.waitUntilTakingInput());
    ASSERT_TRUE(tabTo(app, QStringLiteral("home-action-playlist")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForAll({QStringLiteral("tab: playlists"), QStringLiteral("playlist card: Evening as xtream")}));
    ASSERT_TRUE(tabTo(app, QStringLiteral("playlist-edit-button")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("playlist form: xtream, user name filled, password filled")));
    app.screenshot(QStringLiteral("journey-second-day-1-edit"));

    // The provider changed the password: typed into the dialog, Live TV downloads again with it.
    xtream.requireLogin(kSecondDayUser.toUtf8(), kSecondDayNewPassword.toUtf8());
    ASSERT_TRUE(app.focusTo(QStringLiteral("source-password-field")));
    app.key(QStringLiteral("ctrl+a BackSpace"));
    app.type(kSecondDayNewPassword);
    ASSERT_TRUE(app.focusTo(QStringLiteral("source-save-button")));
    app.skipLog();
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("catalog download live_tv: downloading")));
    ASSERT_TRUE(app.waitFor(QStringLiteral("catalog download live_tv: ready")));
    ASSERT_EQ(xtream.apiRequests("get_live_streams").last().queryValue("password"), kSecondDayNewPassword.toUtf8());

    // A channel plays with the new password.
    ASSERT_TRUE(app.waitUntilTakingInput());
    ASSERT_TRUE(tabTo(app, QStringLiteral("playlist-back-button")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("tab: home")));
    ASSERT_TRUE(tabTo(app, QStringLiteral("home-tile-Live TV")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("tab: live-tv")));
    ASSERT_TRUE(app.waitFor(QStringLiteral("live channel row: News One")));
    const QStringList row = app.linesWith(QStringLiteral("live channel row: News One now: "));
    ASSERT_FALSE(row.isEmpty());
    ASSERT_TRUE(app.focusTo(row.last().section(QStringLiteral(" as "), -1).trimmed()));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: opened live \"News One\"")));
    ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: playing")));
    app.screenshot(QStringLiteral("journey-second-day-2-playing"));
    ASSERT_TRUE(quitOrShowStacks(app));
    ASSERT_EQ(service.playlists().size(), 1) << "the edit replaced the panel's entry";
    EXPECT_EQ(service.playlists()[0].value(QStringLiteral("password_raw")).toString(), kSecondDayNewPassword);
    EXPECT_EQ(keysHolding({kSecondDayOldPassword}), QStringList()) << "nothing refers to the old password any more";

    // Deleted after a restart, it stays gone after the next one.
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitFor(QStringLiteral("entry page: shell")));
    ASSERT_TRUE(app.waitUntilTakingInput());
    ASSERT_TRUE(tabTo(app, QStringLiteral("home-action-playlist")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("tab: playlists")));
    ASSERT_TRUE(app.focusTo(QStringLiteral("playlist-delete-button")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("route: confirmation-dialog")));
    ASSERT_TRUE(app.focusTo(QStringLiteral("confirm-delete-button")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("state card: ")));
    ASSERT_TRUE(quitOrShowStacks(app));
    EXPECT_TRUE(service.playlists().isEmpty());

    ASSERT_TRUE(app.start({QStringLiteral("kestro.account.sync.info=true")}));
    ASSERT_TRUE(app.waitForAll({QStringLiteral("entry page: shell"), QStringLiteral("cloud playlists mirrored: 0 listed")}));
    ASSERT_TRUE(quitOrShowStacks(app));
    EXPECT_TRUE(app.storeRows(QStringLiteral("SELECT id FROM source_profiles")).isEmpty());
    // The playlist's own entries are gone; what holds a credential still is only the reference the
    // watched channel's history refers to.
    for (const QString &key : keysHolding({kSecondDayUser, kSecondDayOldPassword, kSecondDayNewPassword}))
        EXPECT_TRUE(key.startsWith(QStringLiteral("stored_secret:"))) << key.toStdString();
    expectNoTraceInTheHomeFolder({kSecondDayUser, kSecondDayOldPassword, kSecondDayNewPassword}, "after the delete");
}

TEST_F(E2eSecondDay, ADatabaseANewerVersionWroteOpensWithItsChannelsFavouritesAndSettings)
{
    E2eM3uProvider provider{{{QStringLiteral("one"), QStringLiteral("Harbour News"), QStringLiteral("News")},
                             {QStringLiteral("two"), QStringLiteral("Bay Sports"), QStringLiteral("Sports")}}};
    app.seedM3uPlaylist(QStringLiteral("newer"), provider.playlistUrl());
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForAll({QStringLiteral("entry page: shell"), QStringLiteral("catalog download live_tv: ready")}));
    ASSERT_TRUE(quitOrShowStacks(app));
    app.withContainer([](ProviderContainer &container) {
        auto store = await(container.future(localMetadataStoreProvider));
        const QList<Channel> channels = await(store->loadCachedChannels(QStringLiteral("newer")));
        ASSERT_FALSE(channels.isEmpty());
        await(store->setFavoriteChannel(channels[0].id, true, channels[0]));
        await(store->writeAppSetting(QStringLiteral("subtitle_bold"), QStringLiteral("true")));
    });

    // A newer version's file: its own schema version, a table and columns (with defaults) this one
    // does not know.
    {
        auto db = SqliteConnection::open(app.documentsFolder() + QStringLiteral("/kestro_player.sqlite"));
        db.exec(QStringLiteral("PRAGMA user_version = 7;"
                               "CREATE TABLE watch_parties (id INTEGER PRIMARY KEY, host TEXT NOT NULL);"
                               "INSERT INTO watch_parties (host) VALUES ('friend');"
                               "ALTER TABLE cached_channels ADD COLUMN audio_track TEXT NOT NULL DEFAULT 'auto';"
                               "ALTER TABLE favorite_channels ADD COLUMN pinned INTEGER NOT NULL DEFAULT 0;"
                               "ALTER TABLE source_profiles ADD COLUMN colour TEXT DEFAULT 'violet'"));
    }
    const QList<QStringList> channelsBefore = app.storeRows(QStringLiteral("SELECT channel_id FROM cached_channels ORDER BY channel_id"));

    provider.server().stop(); // what shows comes from the file
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitFor(QStringLiteral("entry page: shell")));
    EXPECT_FALSE(app.seen(QStringLiteral("entry page: onboarding")));
    ASSERT_TRUE(app.waitUntilTakingInput());
    ASSERT_TRUE(tabTo(app, QStringLiteral("home-action-favorites")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForAll({QStringLiteral("tab: favorites"), QStringLiteral("favorites shown: 0: Harbour News")}));
    app.screenshot(QStringLiteral("journey-second-day-3-newer-database"));
    ASSERT_TRUE(quitOrShowStacks(app));

    EXPECT_EQ(app.storeRows(QStringLiteral("SELECT channel_id FROM cached_channels ORDER BY channel_id")), channelsBefore);
    EXPECT_EQ(app.storedSetting(QStringLiteral("subtitle_bold")), std::optional<QString>(QStringLiteral("true")));
    EXPECT_EQ(app.storeRows(QStringLiteral("SELECT host FROM watch_parties")), QList<QStringList>{{QStringLiteral("friend")}});
    QDir folder(app.documentsFolder());
    EXPECT_TRUE(folder.entryList({QStringLiteral("*.foreign-*")}).isEmpty()) << "nothing was set aside";
}

TEST_F(E2eSecondDay, WithoutASecretServiceAnM3uPlaylistPlaysAndAnXtreamAccountSaysWhyNot)
{
    E2eM3uProvider provider{{{QStringLiteral("one"), QStringLiteral("Harbour News"), QStringLiteral("News")}}};
    XtreamStandIn xtream;
    // Stored with the keyring: an M3U playlist with its channels, and an Xtream account with its own.
    app.seedM3uPlaylist(QStringLiteral("free"), provider.playlistUrl());
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForAll({QStringLiteral("entry page: shell"), QStringLiteral("catalog download live_tv: ready")}));
    ASSERT_TRUE(quitOrShowStacks(app));
    seedXtreamAccount(app, xtream);
    app.withContainer([&](ProviderContainer &container) {
        Channel channel;
        channel.id = channel.originalId = channel.normalizedId = QStringLiteral("x1");
        channel.name = QStringLiteral("Locked One");
        channel.groupTitle = QStringLiteral("News");
        channel.streamUrl = xtream.origin() + QStringLiteral("/live/u/p/1.ts");
        auto store = await(container.future(localMetadataStoreProvider));
        await(store->saveCachedChannels(QStringLiteral("xtream"), {channel}));
        await(store->writeAppSetting(QStringLiteral("selected_source_profile_id"), QStringLiteral("free")));
    });

    // The session without a Secret Service.
    PrivateKeyring bare(PrivateKeyring::Start::BusOnly);
    ASSERT_FALSE(bare.busAddress().isEmpty()) << bare.error().toStdString();
    ScopedEnv noKeyring{"DBUS_SESSION_BUS_ADDRESS", bare.busAddress().toUtf8()};
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitFor(QStringLiteral("entry page: shell")));
    ASSERT_TRUE(app.waitUntilTakingInput());
    ASSERT_TRUE(tabTo(app, QStringLiteral("home-tile-Live TV")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("tab: live-tv")));
    ASSERT_TRUE(app.waitFor(QStringLiteral("live channel row: Harbour News")));
    const QStringList row = app.linesWith(QStringLiteral("live channel row: Harbour News now: "));
    ASSERT_FALSE(row.isEmpty());
    ASSERT_TRUE(app.focusTo(row.last().section(QStringLiteral(" as "), -1).trimmed()));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: playing")));
    app.screenshot(QStringLiteral("journey-second-day-4-no-keyring-m3u"));

    // The Xtream account, chosen on the Playlists page (without its login and link it can only show as
    // an address): its channels need the keyring, and Live TV says so.
    ASSERT_TRUE(app.focusTo(QStringLiteral("quick-navigation-0")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("tab: home")));
    ASSERT_TRUE(tabTo(app, QStringLiteral("home-action-playlist")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForAll({QStringLiteral("tab: playlists"), QStringLiteral("playlist card: Loopback provider as ")}));
    app.skipLog();
    ASSERT_TRUE(tabTo(app, QStringLiteral("playlist-use-button")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("tab: home")));
    ASSERT_TRUE(app.waitUntilTakingInput());
    ASSERT_TRUE(tabTo(app, QStringLiteral("home-tile-Live TV")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("The system keyring is missing or locked")));
    app.screenshot(QStringLiteral("journey-second-day-5-no-keyring-xtream"));
    ASSERT_TRUE(quitOrShowStacks(app));
}
