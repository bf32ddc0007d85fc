// Journey: an Xtream Codes account whose password mixes every kind of character, typed into the
// playlist form, used (a favourite channel, a channel and a movie watched, the movie's resume point),
// the favourite given up, the playlist deleted, then the history cleared. The password is nowhere in
// the home folder at any point. After the delete the keyring (one of the journey's own) no longer
// holds it as the playlist's own secret, only under the reference that the recents left behind refer
// to; once the history is cleared too, the next start leaves it nowhere in the keyring.
#include "e2e_app.h"
#include "journey_steps.h"


#include "testing/private_keyring.h"
#include "testing/secret_encodings.h"
#include "testing/test_media.h"
#include "testing/web_service_stand_in.h"
#include "testing/xtream_stand_in.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

using namespace kestro;
using namespace kestro::e2e;
using namespace kestro::testing;

namespace {

const QString kUsername = QStringLiteral("viewer+7");
const QString kPassword = QStringLiteral("Zq7+Kp/9 x!w%'\"&=?#");

class E2eSecrets : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(keyring.busAddress().isEmpty()) << keyring.error().toStdString();
        if (const QString missing = E2eApp::missingPrerequisite(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        xtream.reply("get_live_categories", ScriptedResponse::json(R"([{"category_id":"7","category_name":"News"}])"));
        xtream.reply("get_live_streams", ScriptedResponse::json(R"([{"stream_id":1,"num":1,"name":"News One","category_id":"7"}])"));
        xtream.reply("get_vod_categories", ScriptedResponse::json(R"([{"category_id":"1","category_name":"Cinema"}])"));
        xtream.reply("get_vod_streams", ScriptedResponse::json(
                                            R"([{"stream_id":10,"name":"Harbor Lights","category_id":"1","container_extension":"mp4"}])"));
        TestMediaOptions movie;
        movie.seconds = 60;
        movie.size = QSize(160, 120);
        movie.frameRate = 10;
        generateTestMedia(media.file(QStringLiteral("10.mp4")), movie);
        // The provider sees the path decoded: the password's "/" makes two folders of it.
        xtream.server().mount((QStringLiteral("/movie/") + kUsername + u'/' + kPassword + u'/').toUtf8(), media.path());
        app.useService(service.server().baseUrl());
    }

    // Every file of the home folder, with the one in which the password stands in some form.
    void expectNoTraceInTheHomeFolder(const char *when)
    {
        int files = 0;
        QDirIterator it(app.home(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            ++files;
            const QByteArray bytes = file.readAll();
            EXPECT_EQ(foundEncoding(bytes, kPassword), QByteArray()) << when << ": " << path.toStdString();
            EXPECT_EQ(foundEncoding(bytes, kUsername), QByteArray()) << when << ": " << path.toStdString();
        }
        EXPECT_GT(files, 0) << when;
    }

    // secret-tool run against the journey's own keyring: what it prints on both channels.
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

    // The keyring's entries of the program that hold the password or the user name in some form, by
    // key. Every key is listed first (secret-tool prints the attributes apart from the secrets), then
    // each one is read.
    QStringList keysHoldingTheCredentials()
    {
        const QByteArray listing = secretTool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--unlock"),
                                               QStringLiteral("server"), QStringLiteral("KestroPlayer")});
        QStringList keys;
        for (const QByteArray &line : listing.split('\n')) {
            if (!line.startsWith("attribute.user = "))
                continue;
            const QString key = QString::fromUtf8(line.mid(int(qstrlen("attribute.user = "))));
            const QByteArray secret = secretTool({QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("KestroPlayer"),
                                                  QStringLiteral("user"), key});
            if (!foundEncoding(secret, kPassword).isEmpty() || !foundEncoding(secret, kUsername).isEmpty())
                keys.append(key);
        }
        keys.sort();
        return keys;
    }

    // Waits while the program runs until no entry of the keyring holds the password or the user name;
    // false when one still does at the end of the wait (which bounds a hang only).
    bool waitUntilTheKeyringForgetsTheCredentials()
    {
        QElapsedTimer clock;
        clock.start();
        while (!keysHoldingTheCredentials().isEmpty()) {
            if (clock.elapsed() > kHang.count() || !app.isRunning())
                return false;
            app.waitQuietlyFor(QStringLiteral("\x01"), std::chrono::milliseconds(100));
        }
        return true;
    }

    PrivateKeyring keyring;
    ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", keyring.busAddress().toUtf8()};
    TempDir media;
    WebServiceStandIn service;
    XtreamStandIn xtream;
    E2eApp app{E2eApp::Keyring::current};
};

} // namespace

TEST_F(E2eSecrets, AMixedPasswordTypedInTheFormIsNowhereInTheHomeFolderAndLeavesTheKeyringOnceNothingRefersToIt)
{
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitFor(QStringLiteral("entry page: onboarding")));
    ASSERT_TRUE(app.focusTo(QStringLiteral("complete-onboarding-button")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForAll({QStringLiteral("entry page: shell"), QStringLiteral("tab: playlists")}));

    // The form: Xtream Codes, a name, the server, the user name and the password, typed.
    ASSERT_TRUE(app.focusTo(QStringLiteral("create-source-button")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("focus: source-name-field")));
    ASSERT_TRUE(app.focusTo(QStringLiteral("source-type-xtream")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.focusTo(QStringLiteral("source-name-field")));
    app.type(QStringLiteral("Provider"));
    ASSERT_TRUE(app.focusTo(QStringLiteral("source-server-field")));
    app.type(xtream.origin());
    ASSERT_TRUE(app.focusTo(QStringLiteral("source-username-field")));
    app.type(kUsername);
    ASSERT_TRUE(app.focusTo(QStringLiteral("source-password-field")));
    app.type(kPassword);
    app.screenshot(QStringLiteral("journey-secrets-1-form"));
    ASSERT_TRUE(app.focusTo(QStringLiteral("source-save-button")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForAll({QStringLiteral("tab: home"), QStringLiteral("catalog download live_tv: ready")}));
    ASSERT_FALSE(xtream.apiRequests("get_live_streams").isEmpty());

    // Live TV: the channel marked as a favourite and watched.
    ASSERT_TRUE(app.focusTo(QStringLiteral("home-tile-Live TV")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("tab: live-tv")));
    ASSERT_TRUE(app.waitFor(QStringLiteral("live channel row: News One")));
    const QStringList row = app.linesWith(QStringLiteral("live channel row: News One now: "));
    ASSERT_FALSE(row.isEmpty());
    ASSERT_TRUE(app.focusTo(row.first().section(QStringLiteral(" as "), -1).trimmed()));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: opened live \"News One\"")));
    ASSERT_TRUE(app.focusTo(QStringLiteral("desktop-favorite")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("favorite channel News One: on")));

    // Movies: downloaded, the title played a while and left (its resume point).
    ASSERT_TRUE(app.focusTo(QStringLiteral("quick-navigation-0")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("tab: home")));
    openHomeSection(app, QStringLiteral("Movies"), QStringLiteral("movies"), true);
    openFirstTitle(app, QStringLiteral("movies"));
    ASSERT_TRUE(tabTo(app, QStringLiteral("details-play")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: opened movie \"Harbor Lights\"")));
    ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: playing")));
    app.key(QStringLiteral("Right"));
    std::optional<double> position;
    do {
        position = nextPosition(app);
        ASSERT_TRUE(position);
    } while (*position < 10);
    leavePlayer(app);
    ASSERT_TRUE(quitOrShowStacks(app));

    EXPECT_EQ(app.storeRows(QStringLiteral("SELECT channel_id FROM favorite_channels")).size(), 1);
    EXPECT_EQ(app.storeRows(QStringLiteral("SELECT channel_id FROM recent_channels")).size(), 1);
    EXPECT_EQ(app.storeRows(QStringLiteral("SELECT media_id FROM recent_media")).size(), 1);
    EXPECT_EQ(app.storeRows(QStringLiteral("SELECT media_id FROM playback_progress")).size(), 1);
    expectNoTraceInTheHomeFolder("in use");

    // The favourite given up in the Favourites tab (the favourites sync tells the service: the service
    // had revision 1, the favourite, and now has 2, its removal), then the playlist deleted in the
    // Playlists tab.
    ASSERT_TRUE(app.start({QStringLiteral("kestro.favorites.sync.info=true")}));
    ASSERT_TRUE(app.waitFor(QStringLiteral("entry page: shell")));
    ASSERT_TRUE(app.focusTo(QStringLiteral("home-action-favorites")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForAll({QStringLiteral("tab: favorites"), QStringLiteral("favorites shown: 0: News One")}));
    ASSERT_TRUE(app.focusTo(QStringLiteral("clear-favorites")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.focusTo(QStringLiteral("confirm-clear-favorites")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForMatch(QRegularExpression(QStringLiteral("favorites shown: 0: $"))));
    ASSERT_TRUE(app.waitFor(QStringLiteral("favourites sync: agreed at revision 2")));
    ASSERT_TRUE(app.focusTo(QStringLiteral("section-top-bar-back")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("tab: home")));
    ASSERT_TRUE(app.focusTo(QStringLiteral("home-action-playlist")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("tab: playlists")));
    // The card's delete button, reached with the keyboard.
    ASSERT_TRUE(app.focusTo(QStringLiteral("playlist-delete-button")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("route: confirmation-dialog")));
    ASSERT_TRUE(app.focusTo(QStringLiteral("confirm-delete-button")));
    app.screenshot(QStringLiteral("journey-secrets-2-delete"));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("state card: ")));
    ASSERT_TRUE(quitOrShowStacks(app));
    EXPECT_TRUE(app.storeRows(QStringLiteral("SELECT id FROM source_profiles")).isEmpty());
    EXPECT_TRUE(app.storeRows(QStringLiteral("SELECT channel_id FROM favorite_channels")).isEmpty());
    expectNoTraceInTheHomeFolder("deleted");
    // The watched titles stay, and the secret they refer to with them: under its reference only, no
    // longer as the playlist's own.
    const QStringList holding = keysHoldingTheCredentials();
    EXPECT_FALSE(holding.isEmpty()) << "the recents left refer to the credentials";
    for (const QString &key : holding)
        EXPECT_TRUE(key.startsWith(QStringLiteral("stored_secret:"))) << key.toStdString();

    // The history cleared in Settings. Without a playlist the program opens on the Playlists tab; its
    // back button leads home.
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForAll({QStringLiteral("entry page: shell"), QStringLiteral("tab: playlists")}));
    ASSERT_TRUE(app.focusTo(QStringLiteral("playlist-back-button")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("tab: home")));
    ASSERT_TRUE(app.focusTo(QStringLiteral("home-action-settings")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("tab: settings")));
    ASSERT_TRUE(app.focusTo(QStringLiteral("settings-clear-history")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("route: clear-history-dialog")));
    app.screenshot(QStringLiteral("journey-secrets-3-clear-history"));
    ASSERT_TRUE(app.focusTo(QStringLiteral("clear-history-clear")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("notice: History cleared.")));
    ASSERT_TRUE(quitOrShowStacks(app));
    EXPECT_TRUE(app.storeRows(QStringLiteral("SELECT channel_id FROM recent_channels")).isEmpty());
    EXPECT_TRUE(app.storeRows(QStringLiteral("SELECT media_id FROM recent_media")).isEmpty());

    // Nothing refers to the credentials any more: the next start takes them out of the keyring.
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitFor(QStringLiteral("entry page: shell")));
    EXPECT_TRUE(waitUntilTheKeyringForgetsTheCredentials()) << keysHoldingTheCredentials().join(u' ').toStdString();
    ASSERT_TRUE(quitOrShowStacks(app));
    EXPECT_EQ(keysHoldingTheCredentials(), QStringList());
    expectNoTraceInTheHomeFolder("after the next start");
}
