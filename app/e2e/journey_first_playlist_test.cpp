// Journeys: a new user's first playlist through the playlist form, at real sizes. A playlist file of
// 100,000 channels picked in the open-file dialog (no maker's service at all); an Xtream Codes account
// typed into the form, first with a wrong password, then the right one, with 20,000 movies; an M3U
// address of 200,000 channels, stored and read back after a restart. Nothing is seeded: every step is
// a key the user presses.
#include "e2e_app.h"
#include "e2e_provider.h"
#include "journey_steps.h"

#include "testing/await.h"
#include "testing/test_media.h"
#include "testing/web_service_stand_in.h"
#include "testing/xtream_stand_in.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace kestro;
using namespace kestro::e2e;
using namespace kestro::testing;

namespace {

// The name of channel number (from 1): zero-padded, so that the list's order is the playlist's.
QString channelName(int number)
{
    return QStringLiteral("Channel %1").arg(number, 6, 10, QLatin1Char('0'));
}

// An M3U playlist of count channels in groups of 500, each playing the stream.
QByteArray bigPlaylist(int count, const QString &stream)
{
    QByteArray text = "#EXTM3U\n";
    text.reserve(count * 120);
    const QByteArray address = stream.toUtf8();
    for (int number = 1; number <= count; ++number) {
        text += "#EXTINF:-1 tvg-id=\"ch" + QByteArray::number(number) + "\" group-title=\"Group " +
                QByteArray::number((number - 1) / 500 + 1) + "\"," + channelName(number).toUtf8() + '\n';
        text += address + '\n';
    }
    return text;
}

// From the onboarding page of a first start: "Start Setup" has the focus without a key, Return
// presses it, and the Playlists tab shows.
void startSetupByKeyboard(E2eApp &app)
{
    ASSERT_TRUE(app.waitFor(QStringLiteral("entry page: onboarding")));
    // The window takes the keyboard (no window manager here to give it); no key is pressed yet.
    app.activate();
    ASSERT_TRUE(app.waitFor(QStringLiteral("focus: complete-onboarding-button")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForAll({QStringLiteral("entry page: shell"), QStringLiteral("tab: playlists")}));
}

// Gives the field the focus and types text into it.
void typeInto(E2eApp &app, const QString &field, const QString &text)
{
    ASSERT_TRUE(app.focusTo(field));
    app.type(text);
}

class E2eFirstPlaylist : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = E2eApp::missingPrerequisite(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
    }

    // Serves the live stream the big playlists point at (made by ffmpeg).
    E2eM3uProvider stream{{{QStringLiteral("one"), QStringLiteral("One"), QStringLiteral("News")}}};
    E2eApp app;
};

} // namespace

TEST_F(E2eFirstPlaylist, APlaylistFileOf100000ChannelsPickedInTheOpenFileDialogPlays)
{
    // The file is made now, in a folder of the user's.
    const QString path = app.home() + QStringLiteral("/Downloads/my channels.m3u");
    QDir().mkpath(QFileInfo(path).path());
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bigPlaylist(100'000, stream.server().url(stream.streamPath(stream.channels().first()))));
    }

    // No maker's service: a playlist file needs none.
    ASSERT_TRUE(app.start());
    startSetupByKeyboard(app);
    app.screenshot(QStringLiteral("journey-file-1-playlists-empty"));
    ASSERT_TRUE(app.focusTo(QStringLiteral("source-type-local-file")));
    app.key(QStringLiteral("Return"));
    typeInto(app, QStringLiteral("source-name-field"), QStringLiteral("My channels"));

    // Browse: the open-file dialog; the path typed into it and Enter.
    ASSERT_TRUE(app.focusTo(QStringLiteral("source-browse-button")));
    app.key(QStringLiteral("Return"));
    const unsigned long dialog = app.waitForWindow(QStringLiteral("^Open"));
    ASSERT_NE(dialog, 0ul);
    app.typeIn(dialog, path);
    app.keyIn(dialog, QStringLiteral("Return"));
    ASSERT_TRUE(kestro::testing::waitUntil([&] { return !app.isWindowShown(dialog); }, kHang));
    app.screenshot(QStringLiteral("journey-file-2-file-chosen"));

    // Save: the channels are read from the file and stored; Home shows how many.
    ASSERT_TRUE(app.focusTo(QStringLiteral("source-save-button")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForAll({QStringLiteral("tab: home"), QStringLiteral("catalog download live_tv: ready"),
                                QStringLiteral("home tile Live TV: 100,000 channels")}));
    EXPECT_FALSE(app.seen(QStringLiteral("Complete the playlist connection details before saving.")));
    app.screenshot(QStringLiteral("journey-file-3-home"));

    // Live TV lists them from the first; the first plays.
    ASSERT_TRUE(tabTo(app, QStringLiteral("home-tile-Live TV")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("tab: live-tv")));
    ASSERT_TRUE(app.waitForAll({QStringLiteral("live channel row: %1 now: ").arg(channelName(1)),
                                QStringLiteral("live channel row: %1 now: ").arg(channelName(2))}));
    const QStringList row = app.linesWith(QStringLiteral("live channel row: %1 now: ").arg(channelName(1)));
    ASSERT_FALSE(row.isEmpty());
    ASSERT_TRUE(app.focusTo(row.first().section(QStringLiteral(" as "), -1).trimmed()));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: opened live \"%1\"").arg(channelName(1))));
    ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: playing at")));
    ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: position 1.")));
    app.screenshot(QStringLiteral("journey-file-4-playing"));
    EXPECT_FALSE(stream.server().requestsTo("/live/stream.ts").isEmpty());
    ASSERT_TRUE(quitOrShowStacks(app));

    // Stored: the playlist names the file, and every channel is kept in the playlist's order.
    const QList<QStringList> profiles = app.storeRows(QStringLiteral("SELECT id, name, local_file_path, playlist_url FROM source_profiles"));
    ASSERT_EQ(profiles.size(), 1);
    EXPECT_EQ(profiles[0][1], QStringLiteral("My channels"));
    EXPECT_FALSE(profiles[0][2].isEmpty());
    EXPECT_TRUE(profiles[0][3].isEmpty());
    const QList<QStringList> channels = app.storeRows(
        QStringLiteral("SELECT COUNT(*), MIN(name), MAX(name), COUNT(DISTINCT group_title) FROM cached_channels"));
    ASSERT_EQ(channels.size(), 1);
    EXPECT_EQ(channels[0], (QStringList{QStringLiteral("100000"), channelName(1), channelName(100'000), QStringLiteral("200")}));
}

TEST_F(E2eFirstPlaylist, AnXtreamAccountTypedIntoTheFormAWrongPasswordIsNamedThenItsMoviesPlay)
{
    // The provider knows one login; a password with every class of character, typed key by key.
    const QString username = QStringLiteral("viewer-93");
    const QString password = QStringLiteral("Pw 7#&+=%?/@x");
    WebServiceStandIn service;
    XtreamStandIn xtream;
    xtream.requireLogin(username.toUtf8(), password.toUtf8());
    TempDir media;
    QDir().mkpath(media.file(QStringLiteral("movie")));
    TestMediaOptions movie;
    movie.seconds = 30;
    movie.size = QSize(160, 120);
    movie.frameRate = 10;
    generateTestMedia(media.file(QStringLiteral("movie/1.mp4")), movie);
    // The server matches the decoded path: the login as typed.
    xtream.server().mount("/movie/" + username.toUtf8() + '/' + password.toUtf8(), media.file(QStringLiteral("movie")));
    // 20,000 movies in 20 categories; the first by name and by the provider's order is number 1.
    QByteArray movies = "[";
    for (int number = 1; number <= 20'000; ++number) {
        if (number > 1)
            movies += ',';
        movies += R"({"stream_id":)" + QByteArray::number(number) + R"(,"name":"Title )" +
                  QByteArray::number(number).rightJustified(5, '0') + R"(","category_id":")" +
                  QByteArray::number((number - 1) % 20 + 1) + R"(","container_extension":"mp4","year":"2020"})";
    }
    movies += ']';
    QByteArray categories = "[";
    for (int category = 1; category <= 20; ++category)
        categories += (category > 1 ? "," : "") + QByteArray(R"({"category_id":")") + QByteArray::number(category) +
                      R"(","category_name":"Shelf )" + QByteArray::number(category) + "\"}";
    categories += ']';
    xtream.reply("get_vod_streams", ScriptedResponse::json(movies));
    xtream.reply("get_vod_categories", ScriptedResponse::json(categories));
    app.useService(service.server().baseUrl());

    ASSERT_TRUE(app.start());
    startSetupByKeyboard(app);
    ASSERT_TRUE(app.focusTo(QStringLiteral("source-type-xtream")));
    app.key(QStringLiteral("Return"));
    typeInto(app, QStringLiteral("source-name-field"), QStringLiteral("My provider"));
    typeInto(app, QStringLiteral("source-server-field"), xtream.origin());
    typeInto(app, QStringLiteral("source-username-field"), username);
    typeInto(app, QStringLiteral("source-password-field"), QStringLiteral("wrong-password"));
    app.screenshot(QStringLiteral("journey-xtream-1-form"));
    ASSERT_TRUE(app.focusTo(QStringLiteral("source-save-button")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForAll({QStringLiteral("tab: home"), QStringLiteral("catalog download live_tv: failed")}));

    // The wrong password: the movies' download fails with the sentence that names the login.
    const QString refused = QStringLiteral("The provider did not accept this login. Please check the username and password.");
    ASSERT_TRUE(app.waitUntilTakingInput());
    ASSERT_TRUE(tabTo(app, QStringLiteral("home-tile-Movies")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(tabTo(app, QStringLiteral("home-prompt-confirm")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("notice: Failed to download movies: ") + refused));
    app.screenshot(QStringLiteral("journey-xtream-2-login-refused"));
    EXPECT_FALSE(xtream.apiRequests("get_vod_streams").isEmpty());

    // The right password, in the playlist's edit dialog.
    ASSERT_TRUE(app.waitUntilTakingInput());
    ASSERT_TRUE(tabTo(app, QStringLiteral("home-action-playlist")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("tab: playlists")));
    ASSERT_TRUE(tabTo(app, QStringLiteral("playlist-edit-button")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.focusTo(QStringLiteral("source-password-field")));
    app.key(QStringLiteral("ctrl+a BackSpace"));
    app.type(password);
    ASSERT_TRUE(app.focusTo(QStringLiteral("source-save-button")));
    app.key(QStringLiteral("Return"));

    // Back home (the Playlists page's back button): Movies downloads 20,000 titles; the first plays.
    ASSERT_TRUE(app.waitUntilTakingInput());
    ASSERT_TRUE(tabTo(app, QStringLiteral("playlist-back-button")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("tab: home")));
    openHomeSection(app, QStringLiteral("Movies"), QStringLiteral("movies"), true);
    EXPECT_TRUE(app.seen(QStringLiteral("home tile Movies: 20,000 movies")));
    app.screenshot(QStringLiteral("journey-xtream-3-movies"));
    openFirstTitle(app, QStringLiteral("movies"));
    ASSERT_TRUE(tabTo(app, QStringLiteral("details-play")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: opened movie \"Title 00001\"")));
    ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: playing")));
    ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: position 1.")));
    app.screenshot(QStringLiteral("journey-xtream-4-playing"));
    ASSERT_TRUE(quitOrShowStacks(app));

    // Stored: one account, its 20,000 movies; the login is not in the database.
    const QList<QStringList> profiles = app.storeRows(QStringLiteral("SELECT playlist_url FROM source_profiles"));
    ASSERT_EQ(profiles.size(), 1);
    EXPECT_FALSE(profiles[0][0].contains(password)) << profiles[0][0].toStdString();
    EXPECT_EQ(app.storeRows(QStringLiteral("SELECT COUNT(*) FROM cached_media WHERE media_type = 'movie'")),
              QList<QStringList>{{QStringLiteral("20000")}});
}

TEST_F(E2eFirstPlaylist, AnM3uAddressOf200000ChannelsIsStoredAndReadBackAfterARestart)
{
    WebServiceStandIn service;
    LoopbackServer provider;
    ScriptedResponse list;
    list.body = bigPlaylist(200'000, stream.server().url(stream.streamPath(stream.channels().first())));
    list.contentType = "audio/x-mpegurl";
    provider.route("GET", "/big.m3u", list);
    app.useService(service.server().baseUrl());

    ASSERT_TRUE(app.start());
    startSetupByKeyboard(app);
    typeInto(app, QStringLiteral("source-name-field"), QStringLiteral("Everything"));
    typeInto(app, QStringLiteral("source-url-field"), provider.url(QStringLiteral("/big.m3u")));
    ASSERT_TRUE(app.focusTo(QStringLiteral("source-save-button")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForAll({QStringLiteral("tab: home"), QStringLiteral("catalog download live_tv: ready"),
                                QStringLiteral("home tile Live TV: 200,000 channels")}));
    app.screenshot(QStringLiteral("journey-address-1-home"));
    ASSERT_TRUE(quitOrShowStacks(app));

    const QString counts = QStringLiteral("SELECT COUNT(*), MIN(name), MAX(name), COUNT(DISTINCT stream_url) FROM cached_channels");
    const QStringList stored{QStringLiteral("200000"), channelName(1), channelName(200'000), QStringLiteral("1")};
    ASSERT_EQ(app.storeRows(counts), QList<QStringList>{stored});
    EXPECT_EQ(service.requestsTo("/device/playlists").size(), 1) << "saved online first";

    // Started again with the provider gone: the channels come from the store.
    provider.stop();
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForAll({QStringLiteral("entry page: shell"), QStringLiteral("home tile Live TV: 200,000 channels")}));
    ASSERT_TRUE(app.waitUntilTakingInput());
    ASSERT_TRUE(tabTo(app, QStringLiteral("home-tile-Live TV")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("tab: live-tv")));
    ASSERT_TRUE(app.waitFor(QStringLiteral("live channel row: %1 now: ").arg(channelName(1))));
    app.screenshot(QStringLiteral("journey-address-2-after-restart"));
    ASSERT_TRUE(quitOrShowStacks(app));
    EXPECT_EQ(app.storeRows(counts), QList<QStringList>{stored}) << "a failed download at start loses nothing";
}
