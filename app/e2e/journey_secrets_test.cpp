// Journey: an Xtream Codes account whose password mixes every kind of character, typed into the
// playlist form, used (a favourite channel, a channel and a movie watched, the movie's resume point),
// then deleted. The password is nowhere in the home folder, neither while the account is there nor
// after. After the delete the keyring (one of the journey's own) no longer holds it as the playlist's
// own secret: only under the reference that the favourite, the recents and the resume point left
// behind refer to (their removal once no row refers to them is shown against the keyring directly).
#include "e2e_app.h"
#include "journey_steps.h"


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

    // The keyring's entries of the program that hold the password in some form, by key. Every key is
    // listed first (secret-tool prints the attributes apart from the secrets), then each one is read.
    QStringList keysHoldingThePassword()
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
            if (!foundEncoding(secret, kPassword).isEmpty())
                keys.append(key);
        }
        keys.sort();
        return keys;
    }

    PrivateKeyring keyring;
    ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", keyring.busAddress().toUtf8()};
    TempDir media;
    WebServiceStandIn service;
    XtreamStandIn xtream;
    PrivateDisplay display;
    E2eApp app;
};

} // namespace

TEST_F(E2eSecrets, AMixedPasswordTypedInTheFormIsNowhereInTheHomeFolderAndStaysInTheKeyringOnlyForTheRowsThatReferToIt)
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

    // Deleted in the Playlists tab.
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitFor(QStringLiteral("entry page: shell")));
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
    expectNoTraceInTheHomeFolder("deleted");
    // The favourite and the watched titles stay, and the secret they refer to with them: under its
    // reference only, no longer as the playlist's own.
    const QStringList holding = keysHoldingThePassword();
    EXPECT_FALSE(holding.isEmpty()) << "the rows left refer to the password";
    for (const QString &key : holding)
        EXPECT_TRUE(key.startsWith(QStringLiteral("stored_secret:"))) << key.toStdString();

    // A start after the delete (which removes what no row refers to) leaves the same.
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitFor(QStringLiteral("entry page: shell")));
    ASSERT_TRUE(quitOrShowStacks(app));
    for (const QString &key : keysHoldingThePassword())
        EXPECT_TRUE(key.startsWith(QStringLiteral("stored_secret:"))) << key.toStdString();
    expectNoTraceInTheHomeFolder("after the next start");
}
