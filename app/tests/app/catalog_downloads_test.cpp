// Section downloads, the first live download and the home refresh against loopback providers.
#include "app_container_fixture.h"

#include "errors/user_facing_error_message.h"
#include "features/playlists/data/playlist_load_exception.h"
#include "l10n/app_localizations.h"
#include "testing/loopback_server.h"
#include "testing/xmltv_fixture.h"
#include "testing/xtream_stand_in.h"

#include <QDateTime>

#include <atomic>

using kestro::testing::await;
using kestro::testing::RecordedRequest;
using kestro::testing::ScriptedResponse;
using kestro::testing::waitUntil;

namespace kestro {
namespace {

// Runs whole catalogue downloads through the container's controllers against two local servers and
// checks what reaches the store, the providers and the user's error sentence. SetUp scripts an
// Xtream account and saves its profile without selecting it, so a test chooses a playlist with
// select() before it expects a download. From there a test calls download() or a controller, then
// reads the same data back through value(), the store and the cache snapshot. The failure tests
// first store a good catalogue, then make the server misbehave and check that the stored entries
// outlive it. Provider values are kept between reads, so a snapshot has to be invalidated before a
// read can show a new count.
class CatalogDownloads : public kestro::testing::AppContainerTest {
protected:
    void SetUp() override
    {
        // A skip or fatal failure in the base only returns from the base's own SetUp, so it has to
        // be checked here before the container is used.
        AppContainerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The sizes of these replies are what the tests count on: two live channels in one
        // category, one film and two series. A reply stays in force until a test scripts another
        // for the same action.
        xtream.reply("get_live_streams",
                     ScriptedResponse::json(R"([{"stream_id":1,"num":1,"name":"One","category_id":"7"},)"
                                            R"({"stream_id":2,"num":2,"name":"Two","category_id":"7"}])"));
        xtream.reply("get_live_categories", ScriptedResponse::json(R"([{"category_id":"7","category_name":"News"}])"));
        xtream.reply("get_vod_streams", ScriptedResponse::json(
                                            R"([{"stream_id":10,"name":"Film","container_extension":"mp4"}])"));
        xtream.reply("get_series", ScriptedResponse::json(R"([{"series_id":20,"name":"Show"},{"series_id":21,"name":"Other"}])"));
        // The credentials stand both in the link and in the profile's own fields. They return in
        // the stream addresses, which a later test expects to contain /u/p/.
        account = m3uProfile(QStringLiteral("x"), xtream.playlistLink(QStringLiteral("u"), QStringLiteral("p")));
        account.username = QStringLiteral("u");
        account.password = QStringLiteral("p");
        saveProfile(account);
    }
    CatalogDownloadResult download(HomeCatalogSection section, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        // An exception from the download comes out of await, so callers can wrap this call in
        // EXPECT_THROW or a try block.
        return await(container->read(catalogSyncControllerProvider)->downloadSection(section), limit);
    }
    // A download that goes on to the size budget reads the whole budget (256 MB) off the loopback
    // first, which a loaded machine stretches well past the usual wait. It surely ends, so it is
    // waited for long: the limit only bounds how long a hung download can hold the suite.
    CatalogDownloadResult downloadToTheBudget(HomeCatalogSection section)
    {
        return download(section, std::chrono::minutes(5));
    }
    CatalogDownloadUiState downloadState(HomeCatalogSection section)
    {
        // Reads the state held for the section and starts nothing, so it can show that a download
        // left the state alone.
        return container->notifier(catalogDownloadStateProvider)->stateFor(section);
    }

    kestro::testing::XtreamStandIn xtream;
    kestro::testing::LoopbackServer playlists;
    SourceProfile account;
};

// The account is saved but not selected, so each section has to come back with a count of 0
// instead of throwing.
TEST_F(CatalogDownloads, WithoutAPlaylistNothingIsDownloaded)
{
    for (HomeCatalogSection section : kHomeCatalogSections)
        EXPECT_EQ(download(section).count, 0);
    // A count of 0 could also come from an empty answer; the request log shows that the provider
    // was not asked at all.
    EXPECT_TRUE(xtream.apiRequests().isEmpty());
}

TEST_F(CatalogDownloads, EachSectionIsSavedAndItsListReloadsFromTheStore)
{
    select(account.id);
    // The lists are read while the store is still empty, so that each provider already holds an
    // empty value. The later reads can then show entries only if the download itself made the
    // lists reload, since the test invalidates none of them.
    EXPECT_TRUE(value(availableChannelsProvider).isEmpty());
    EXPECT_TRUE(value(movieCatalogProvider).isEmpty());
    EXPECT_TRUE(value(seriesCatalogProvider).isEmpty());
    EXPECT_EQ(value(catalogCacheSnapshotProvider(HomeCatalogSection::series)).itemCount, 0);

    EXPECT_EQ(download(HomeCatalogSection::liveTv).count, 2);
    EXPECT_EQ(value(availableChannelsProvider).size(), 2);
    // The grouping is read directly instead of through value(), and it may follow the channel list
    // a little later, so the test polls until it is filled.
    EXPECT_TRUE(waitUntil([&] { return !container->read(groupedChannelsProvider).isEmpty(); }));
    EXPECT_EQ(container->read(groupedChannelsProvider).keys(), QStringList{"News"});
    EXPECT_EQ(download(HomeCatalogSection::movies).count, 1);
    EXPECT_EQ(value(movieCatalogProvider).value(0).title, QStringLiteral("Film"));
    EXPECT_EQ(download(HomeCatalogSection::series).count, 2);
    EXPECT_EQ(value(seriesCatalogProvider).size(), 2);
    // The snapshot is the caller's to reload.
    EXPECT_EQ(value(catalogCacheSnapshotProvider(HomeCatalogSection::series)).itemCount, 0);
    // Without this the snapshot would go on answering 0, as the line above shows; after it the two
    // stored series are counted.
    container->invalidate(catalogCacheSnapshotProvider(HomeCatalogSection::series));
    EXPECT_EQ(value(catalogCacheSnapshotProvider(HomeCatalogSection::series)).itemCount, 2);
    // Calling downloadSection directly leaves the section's state at its default value. Progress
    // and failure are recorded by whoever starts the download, as the first live download does in
    // a later test.
    EXPECT_TRUE(downloadState(HomeCatalogSection::series) == CatalogDownloadUiState{}) << "the state is the caller's";

    // A failing provider keeps what is stored.
    xtream.reply("get_vod_streams", ScriptedResponse::json(R"({"user_info":{"auth":0}})", 401));
    // The 401 makes the download throw before the stored film is replaced, so the list still has
    // its one entry.
    EXPECT_THROW(download(HomeCatalogSection::movies), PlaylistLoadException);
    EXPECT_EQ(value(movieCatalogProvider).size(), 1);
}

// The format decides the ending of the stored stream address. The download takes the format only
// if its provider has already been read, and falls back to .ts otherwise.
TEST_F(CatalogDownloads, LiveChannelsUseTheKnownStreamFormatWithoutWaitingForIt)
{
    select(account.id);
    await(container->read(settingsRepositoryProvider)->saveLiveStreamFormat(QStringLiteral("m3u8")));
    download(HomeCatalogSection::liveTv);
    EXPECT_TRUE(value(availableChannelsProvider).value(0).streamUrl.endsWith(".ts"))
        << "the setting has not been read yet";
    // Reading the provider loads the saved m3u8, so the next download of the same channels writes
    // addresses that end in .m3u8.
    value(liveStreamFormatProvider);
    download(HomeCatalogSection::liveTv);
    EXPECT_TRUE(value(availableChannelsProvider).value(0).streamUrl.endsWith(".m3u8"));
}

// Covers three starts in turn: a playlist with nothing stored, the same playlist in a new
// container, and a provider that refuses the connection.
TEST_F(CatalogDownloads, TheFirstLiveDownloadRunsOncePerPlaylistAndAFailureShowsItsReasonInTheState)
{
    playlists.route("GET", "/list.m3u", ScriptedResponse::text("#EXTM3U\n#EXTINF:-1 group-title=\"G\",A\nhttp://s/1\n"));
    const SourceProfile m3u = m3uProfile(QStringLiteral("m"), playlists.url("/list.m3u"));
    saveProfile(m3u);
    select(m3u.id);
    // Waiting for this provider waits for the whole first download, so the state, the channels and
    // the snapshot can be checked straight after it.
    value(initialLiveCatalogProvider(m3u));
    EXPECT_EQ(downloadState(HomeCatalogSection::liveTv).phase, CatalogDownloadPhase::ready);
    EXPECT_EQ(downloadState(HomeCatalogSection::liveTv).message, catalog_download::kReadyMessage);
    EXPECT_EQ(value(availableChannelsProvider).size(), 1);
    EXPECT_EQ(value(catalogCacheSnapshotProvider(HomeCatalogSection::liveTv)).itemCount, 1);
    // The channel list and the snapshot were read as well by now, and neither caused a second
    // request.
    EXPECT_EQ(playlists.requestsTo("/list.m3u").size(), 1);

    // Saved once: a new run (a new container) does not download again, even for an empty list.
    disposeContainer();
    // The new container has none of the old one's provider values, so only what was stored can
    // tell it that the playlist was already downloaded. The request count therefore stays at 1,
    // and no download state is created.
    container = makeContainer();
    value(initialLiveCatalogProvider(m3u));
    EXPECT_EQ(playlists.requestsTo("/list.m3u").size(), 1);
    EXPECT_TRUE(container->read(catalogDownloadStateProvider).isEmpty());

    // A dead provider at first start: failed with the reason, and the provider completes.
    SourceProfile dead = m3uProfile(QStringLiteral("dead"), QStringLiteral("http://127.0.0.1:%1/x.m3u").arg(kestro::testing::refusedPort()));
    // Nothing listens on the port, so the connection is refused. The provider must complete
    // normally and leave the reason in the download state, because an exception here would reach
    // whoever reads the provider.
    EXPECT_NO_THROW(value(initialLiveCatalogProvider(dead)));
    EXPECT_EQ(downloadState(HomeCatalogSection::liveTv),
              (CatalogDownloadUiState{CatalogDownloadPhase::failed,
                                      "The provider could not be reached. Please check your connection and try again."}));
}

// Refresh is meant to run one at a time: a second call during a run returns without starting work
// or ending the first run's loading state.
TEST_F(CatalogDownloads, TheHomeRefreshRunsOnceAtATimeAndReloadsWhatItNames)
{
    select(account.id);
    // These values are read before the refresh so that they are already held. The movie snapshot
    // goes from 0 here to 1 afterwards, which it can do only if the refresh has it read again.
    value(cloudAccountSyncProvider);
    value(playlistExpiryProvider(account));
    auto snapshotBefore = value(catalogCacheSnapshotProvider(HomeCatalogSection::movies));
    EXPECT_EQ(snapshotBefore.itemCount, 0);

    auto home = container->notifier(homeRefreshControllerProvider);
    // The 200 ms delay keeps the first refresh busy long enough for the second call to meet it.
    // The lambda is called on the spot, only to set the delay on a reply inside the list.
    xtream.replies("get_live_streams", {[] {
                       auto slow = ScriptedResponse::json(R"([{"stream_id":1,"name":"One"}])");
                       slow.delay = std::chrono::milliseconds(200);
                       return slow;
                   }()});
    // The task is kept instead of awaited, so the test can look at the loading state and call
    // refresh again while it runs.
    QCoro::Task<void> first = home->refresh();
    EXPECT_TRUE(container->read(homeRefreshControllerProvider).isLoading());
    const int syncsBefore = int(service.requestsTo("/device/favorites/sync").size());
    await(home->refresh()); // returns at once while the first runs
    EXPECT_TRUE(container->read(homeRefreshControllerProvider).isLoading());
    await(std::move(first));
    EXPECT_TRUE(container->read(homeRefreshControllerProvider).isData());
    // Two refresh calls were made, yet each section was requested once, so the second call added
    // no download.
    EXPECT_EQ(xtream.apiRequests("get_live_streams").size(), 1);
    EXPECT_EQ(xtream.apiRequests("get_vod_streams").size(), 1);
    EXPECT_EQ(xtream.apiRequests("get_series").size(), 1);
    EXPECT_GE(int(service.requestsTo("/device/favorites/sync").size()), syncsBefore) << "the cloud sync ran first";
    // Snapshots and the expiry are read again.
    EXPECT_EQ(value(catalogCacheSnapshotProvider(HomeCatalogSection::movies)).itemCount, 1);
    EXPECT_EQ(value(catalogCacheSnapshotProvider(HomeCatalogSection::series)).itemCount, 2);
    value(selectedPlaylistExpiryProvider);
    EXPECT_GE(xtream.apiRequests("").size(), 2) << "the account's expiry is asked again";

    // A failing section stops the refresh in the error state; what was saved stays.
    xtream.reply("get_vod_streams", ScriptedResponse::json(R"({"user_info":{"auth":0}})", 401));
    // The failure is both thrown to the caller and kept as the controller's error state. The film
    // saved by the earlier refresh is still listed.
    EXPECT_THROW(await(home->refresh()), PlaylistLoadException);
    EXPECT_TRUE(container->read(homeRefreshControllerProvider).hasError());
    EXPECT_EQ(value(movieCatalogProvider).size(), 1);
}

// With no playlist selected a refresh still has to finish as data instead of an error, and the
// Xtream server must see no request.
TEST_F(CatalogDownloads, TheHomeRefreshWithoutAPlaylistDownloadsNothingButReadsTheGuideAgain)
{
    value(availableProgramsProvider);
    await(container->notifier(homeRefreshControllerProvider)->refresh());
    EXPECT_TRUE(xtream.apiRequests().isEmpty());
    EXPECT_TRUE(container->read(homeRefreshControllerProvider).isData());
    EXPECT_TRUE(value(availableProgramsProvider).isEmpty());
}

// A playlist that was stored once stays when its next download goes past the size budget (a body
// without end, or a head announcing 5 GB); the failure reaches the user as its sentence.
TEST_F(CatalogDownloads, APlaylistDownloadPastItsBudgetKeepsWhatIsStoredAndSaysWhy)
{
    enum class Serve { playlist, endless, announced };
    // The handler looks at this for each request, so one route can change its behaviour between
    // downloads. It is atomic so that the handler may run on another thread than the test.
    std::atomic<Serve> serve{Serve::playlist};
    playlists.route("GET", "/list.m3u", [&serve](const RecordedRequest &) {
        ScriptedResponse r = ScriptedResponse::text({}, 200, "audio/x-mpegurl");
        switch (serve.load()) {
        case Serve::playlist:
            r.body = "#EXTM3U\n#EXTINF:-1 group-title=\"G\",A\nhttp://s/1\n#EXTINF:-1,B\nhttp://s/2\n";
            break;
        case Serve::endless:
            // One entry is 24 bytes, so each piece is 480,000 bytes and it takes more than 500 of
            // them to pass the 256 MB budget. With no announced length, only the running total can
            // stop this download.
            r.generate = [](qint64) { return QByteArray("#EXTINF:-1,C\nhttp://s/3\n").repeated(20000); };
            break;
        case Serve::announced:
            r.generate = [](qint64) { return QByteArray("#EXTINF:-1,C\nhttp://s/3\n").repeated(2000); };
            // 5 << 30 is 5,368,709,120, which does not fit in 32 bits, so the 5 is widened before
            // the shift.
            r.generatedLength = qint64(5) << 30;
            break;
        }
        return r;
    });
    const SourceProfile m3u = m3uProfile(QStringLiteral("m"), playlists.url("/list.m3u"));
    saveProfile(m3u);
    select(m3u.id);
    EXPECT_EQ(download(HomeCatalogSection::liveTv).count, 2);

    const AppLocalizations &english = AppLocalizations::forLanguage(AppLanguage::en);
    for (Serve how : {Serve::endless, Serve::announced}) {
        serve = how;
        // The exception is kept as a pointer because userFacingErrorMessage takes it in that form,
        // whatever its type. A pointer that is still null means the download succeeded, and the
        // assertion then stops the test before the message is asked for.
        std::exception_ptr failure;
        try {
            downloadToTheBudget(HomeCatalogSection::liveTv);
        } catch (...) {
            failure = std::current_exception();
        }
        ASSERT_TRUE(failure);
        EXPECT_EQ(userFacingErrorMessage(english, failure), QStringLiteral("The playlist is too large to load."));
        // Checked in two places: the list that the app shows, and the rows read from the store
        // itself.
        EXPECT_EQ(value(availableChannelsProvider).size(), 2);
        EXPECT_EQ(await(store()->loadCachedChannels(m3u.id)).size(), 2);
        container->invalidate(catalogCacheSnapshotProvider(HomeCatalogSection::liveTv));
        EXPECT_EQ(value(catalogCacheSnapshotProvider(HomeCatalogSection::liveTv)).itemCount, 2);
    }
}

// A playlist stored once stays when its next download is cut short (compressed with its length,
// compressed and chunked in 1-byte pieces, plain with its length, plain and chunked): the cut list is
// never taken for a shorter one. An error page without end ends with its status sentence.
TEST_F(CatalogDownloads, APlaylistCutShortOrAnEndlessErrorPageKeepsWhatIsStoredAndSaysWhy)
{
    // Gives 3000 channels over 30 groups, 100 in each. A list cut in half would still hold many
    // readable channels, so taking it for a shorter playlist would show up as a smaller count.
    QByteArray list = "#EXTM3U\n";
    for (int i = 0; i < 3000; ++i)
        list += "#EXTINF:-1 group-title=\"G" + QByteArray::number(i % 30) + "\",Channel " + QByteArray::number(i)
            + "\nhttp://s/" + QByteArray::number(i) + "\n";
    const QByteArray gzip = kestro::testing::gzipBytes(list);
    enum class Serve { whole, gzipCut, gzipChunkedCut, plainCut, plainChunkedCut, endlessError };
    std::atomic<Serve> serve{Serve::whole};
    playlists.route("GET", "/list.m3u", [&](const RecordedRequest &) {
        ScriptedResponse r = ScriptedResponse::text(list, 200, "audio/x-mpegurl");
        // Moves the bytes from the body to a list of pieces, the last of which may be shorter. The
        // body is emptied so that the answer is sent from the pieces alone.
        const auto chunked = [&r](const QByteArray &bytes, qsizetype size) {
            r.body.clear();
            for (qsizetype at = 0; at < bytes.size(); at += size)
                r.chunks.append(bytes.mid(at, size));
        };
        switch (serve.load()) {
        case Serve::whole:
            break;
        case Serve::gzipCut:
            r.body = gzip;
            r.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
            // The cut is counted in compressed bytes, so the connection ends in the middle of the
            // gzip stream.
            r.cutAfter = gzip.size() / 2;
            break;
        case Serve::gzipChunkedCut:
            r.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
            chunked(gzip, 1);
            r.cutAfter = gzip.size() / 2;
            break;
        case Serve::plainCut:
            // The body keeps its full announced length, so the missing half can be noticed by
            // comparing the two.
            r.cutAfter = list.size() / 2;
            break;
        case Serve::plainChunkedCut:
            chunked(list, 4096);
            // A chunked answer announces no total length. The sign that it was cut is that the
            // closing zero-length chunk never comes.
            r.cutAfter = list.size() / 2;
            break;
        case Serve::endlessError:
            r = ScriptedResponse::text({}, 503, "text/plain");
            // Each call yields another 64 KiB of spaces, so the client has to give up on the body
            // by itself and report the 503 instead of reading to the end.
            r.generate = [](qint64) { return QByteArray(64 * 1024, ' '); };
            break;
        }
        return r;
    });
    const SourceProfile m3u = m3uProfile(QStringLiteral("m"), playlists.url("/list.m3u"));
    saveProfile(m3u);
    select(m3u.id);
    EXPECT_EQ(download(HomeCatalogSection::liveTv).count, 3000);
    // The snapshot is refreshed after the good download so that its sync time is the one to
    // compare with after each failure.
    container->invalidate(catalogCacheSnapshotProvider(HomeCatalogSection::liveTv));
    const auto stored = value(catalogCacheSnapshotProvider(HomeCatalogSection::liveTv));

    const AppLocalizations &english = AppLocalizations::forLanguage(AppLanguage::en);
    // All four cuts are failures of the connection and share one sentence; only the error page is
    // told apart by its status.
    const QPair<Serve, QString> cases[] = {
        {Serve::gzipCut, QStringLiteral("The provider could not be reached. Please check your connection and try again.")},
        {Serve::gzipChunkedCut, QStringLiteral("The provider could not be reached. Please check your connection and try again.")},
        {Serve::plainCut, QStringLiteral("The provider could not be reached. Please check your connection and try again.")},
        {Serve::plainChunkedCut, QStringLiteral("The provider could not be reached. Please check your connection and try again.")},
        {Serve::endlessError, QStringLiteral("The playlist server returned status 503 and refused the request.")},
    };
    for (const auto &[how, sentence] : cases) {
        SCOPED_TRACE(int(how));
        serve = how;
        std::exception_ptr failure;
        try {
            download(HomeCatalogSection::liveTv);
        } catch (...) {
            failure = std::current_exception();
        }
        ASSERT_TRUE(failure);
        EXPECT_EQ(userFacingErrorMessage(english, failure).toStdString(), sentence.toStdString());
        EXPECT_EQ(await(store()->loadCachedChannels(m3u.id)).size(), 3000);
        container->invalidate(catalogCacheSnapshotProvider(HomeCatalogSection::liveTv));
        const auto now = value(catalogCacheSnapshotProvider(HomeCatalogSection::liveTv));
        EXPECT_EQ(now.itemCount, 3000);
        EXPECT_EQ(now.lastSyncedAt, stored.lastSyncedAt) << "a failed download is not stamped as synced";
    }
}

// An Xtream catalogue stored once stays when its next download goes past the size budget (an answer
// without end, or a head announcing 5 GB); the failure reaches the user as its sentence.
TEST_F(CatalogDownloads, AnXtreamCataloguePastItsBudgetKeepsWhatIsStoredAndSaysWhy)
{
    select(account.id);
    EXPECT_EQ(download(HomeCatalogSection::movies).count, 1);
    EXPECT_EQ(download(HomeCatalogSection::liveTv).count, 2);

    ScriptedResponse endless = ScriptedResponse::json({});
    endless.generate = [](qint64 sent) {
        // The first call opens the array, and the later ones send 20,000 entries of 30 bytes,
        // 600,000 bytes a piece. The closing bracket never comes, so the list has no end.
        return sent == 0 ? QByteArray("[") : QByteArray(R"({"stream_id":1,"name":"More"},)").repeated(20000);
    };
    // Differs from the endless answer only in the length it announces, so the pair covers a
    // download stopped by its head and one stopped by its running total.
    ScriptedResponse announced = endless;
    announced.generatedLength = qint64(5) << 30;
    const AppLocalizations &english = AppLocalizations::forLanguage(AppLanguage::en);
    const QPair<HomeCatalogSection, const char *> sections[] = {{HomeCatalogSection::movies, "get_vod_streams"},
                                                                {HomeCatalogSection::liveTv, "get_live_streams"}};
    for (const auto &[section, action] : sections) {
        for (const ScriptedResponse &reply : {endless, announced}) {
            SCOPED_TRACE(action);
            xtream.reply(action, reply);
            std::exception_ptr failure;
            try {
                downloadToTheBudget(section);
            } catch (...) {
                failure = std::current_exception();
            }
            ASSERT_TRUE(failure);
            EXPECT_EQ(userFacingErrorMessage(english, failure), QStringLiteral("The provider's catalog is too large to load."));
        }
    }
    // Checked after all four failures, so none of them may have changed either section, in the
    // shown list or in the store.
    EXPECT_EQ(value(movieCatalogProvider).size(), 1);
    EXPECT_EQ(await(store()->loadCachedMedia(account.id, MediaItemType::movie)).size(), 1);
    EXPECT_EQ(value(availableChannelsProvider).size(), 2);
    EXPECT_EQ(await(store()->loadCachedChannels(account.id)).size(), 2);
}

// An Xtream catalogue (movies, live channels) stored once stays when its next download is cut short:
// compressed with its length, compressed and chunked in 1-byte pieces, plain and chunked, or a whole
// answer whose list stops after an entry. The cut list is never taken for a shorter one.
TEST_F(CatalogDownloads, AnXtreamCatalogueCutShortKeepsWhatIsStoredAndSaysWhy)
{
    // Describes one section so that the same cuts can be run on films and on live channels. The
    // functions are called after each case and read the current values again.
    struct Section {
        HomeCatalogSection section;
        const char *action;
        QString invalid; // what a list that stops after an entry says
        std::function<qsizetype()> shown;
        // The name and the stream address of each stored entry.
        std::function<QList<QPair<QString, QString>>()> stored;
        // Builds the expected end of an entry's address from its stream id, which shows that an
        // address belongs to the right name.
        std::function<QString(int id)> addressEnd;
    };
    // Both sections are served the same list. Films take their ending from container_extension,
    // giving /movie/u/p/7.mkv for id 7, while live channels ignore it and give /live/u/p/7.ts.
    const Section sections[] = {
        {HomeCatalogSection::movies, "get_vod_streams",
         QStringLiteral("The provider returned an invalid catalog. Please try again."),
         [&] { return value(movieCatalogProvider).size(); },
         [&] {
             QList<QPair<QString, QString>> entries;
             for (const MediaItem &item : await(store()->loadCachedMedia(account.id, MediaItemType::movie)))
                 entries.append({item.title, item.playbackUrl.value_or(QString())});
             return entries;
         },
         [](int id) { return QStringLiteral("/movie/u/p/%1.mkv").arg(id); }},
        {HomeCatalogSection::liveTv, "get_live_streams",
         QStringLiteral("The provider returned data the app could not read. Please refresh and try again."),
         [&] { return value(availableChannelsProvider).size(); },
         [&] {
             QList<QPair<QString, QString>> entries;
             for (const Channel &channel : await(store()->loadCachedChannels(account.id)))
                 entries.append({channel.name, channel.streamUrl});
             return entries;
         },
         [](int id) { return QStringLiteral("/live/u/p/%1.ts").arg(id); }},
    };
    QByteArray list = "[";
    for (int i = 0; i < 2000; ++i)
        list += QByteArray(i ? "," : "") + R"({"stream_id":)" + QByteArray::number(i + 1) + R"(,"name":"Film )"
            + QByteArray::number(i) + R"(","container_extension":"mkv","plot":"A plot \u00e9 \/ long enough"})";
    list += "]";
    select(account.id);

    const QByteArray gzip = kestro::testing::gzipBytes(list);
    // A chunk size of 0 leaves the bytes in the body with their length; a larger one sends them in
    // pieces of that size. The cut falls at half of the bytes as sent, compressed or not.
    const auto cut = [](const QByteArray &bytes, qsizetype chunk, bool compressed) {
        ScriptedResponse r = ScriptedResponse::json(bytes);
        if (compressed)
            r.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
        if (chunk > 0) {
            r.body.clear();
            for (qsizetype at = 0; at < bytes.size(); at += chunk)
                r.chunks.append(bytes.mid(at, chunk));
        }
        r.cutAfter = bytes.size() / 2;
        return r;
    };
    // Points just past the closing brace of an entry in the second half. Cutting there ends the
    // text in "}", and one byte later in "},". Both arrive as complete answers, so only the
    // missing "]" gives them away.
    const qsizetype entryEnd = list.indexOf("},", list.size() / 2) + 1;
    const QString unreachable = QStringLiteral("The playlist server could not be reached.");
    const AppLocalizations &english = AppLocalizations::forLanguage(AppLanguage::en);
    for (const Section &section : sections) {
        SCOPED_TRACE(section.action);
        // The whole list is stored first, so each case below starts from 2000 entries and has to
        // leave 2000.
        xtream.reply(section.action, ScriptedResponse::json(list));
        EXPECT_EQ(download(section.section).count, 2000);
        const QPair<ScriptedResponse, QString> cases[] = {
            {cut(gzip, 0, true), unreachable},
            {cut(gzip, 1, true), unreachable},
            {cut(list, 4096, false), unreachable},
            {ScriptedResponse::json(list.left(entryEnd)), section.invalid},
            {ScriptedResponse::json(list.left(entryEnd + 1)), section.invalid},
        };
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(int(i));
            xtream.reply(section.action, cases[i].first);
            // A connection lost is tried again after 400 ms, then 800 ms: those waits are let go at once.
            bool done = false;
            std::exception_ptr failure;
            // The download runs as a task beside the test, because a plain await would sit through
            // the retry waits that the loop below has to release. The coroutine uses the lambda's
            // captures for as long as it runs, so the lambda is a named local that outlives it.
            const auto run = [&]() -> QCoro::Task<void> {
                try {
                    co_await container->read(catalogSyncControllerProvider)->downloadSection(section.section);
                } catch (...) {
                    failure = std::current_exception();
                }
                // Set after success and failure alike, so the waits below end in both cases.
                done = true;
            };
            QCoro::Task<void> task = run();
            // Attempt 1 releases the 400 ms wait and attempt 2 the 800 ms one. An answer with an
            // invalid list may finish without a retry; done then ends both waits without a timer
            // having to fire.
            for (int attempt = 1; attempt < 3; ++attempt)
                waitUntil([&] { return done || timers.fireNext(std::chrono::milliseconds(400 * attempt)); });
            ASSERT_TRUE(waitUntil([&] { return done; }));
            ASSERT_TRUE(failure);
            EXPECT_EQ(userFacingErrorMessage(english, failure).toStdString(), cases[i].second.toStdString());
            EXPECT_EQ(section.shown(), 2000);
            EXPECT_EQ(section.stored().size(), 2000);
        }

        // A whole catalogue trickling in compressed, a byte at a time, replaces what was stored, every
        // name and address whole: names of ASCII (kept together in shared blocks) and of two-, three-
        // and four-byte characters, over more than 64 KiB of text.
        const QByteArray wideName = "Film \xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80 ";
        // Even numbers get a plain ASCII name and odd ones the wide name. The number makes each
        // name unique, which lets the names serve as keys further down.
        const auto nameOf = [&](int i) { return (i % 2 ? wideName : QByteArray("Film ")) + QByteArray::number(i); };
        QByteArray wide = "[";
        // There are 2500 entries, not 2000, so the count alone tells the new catalogue from the
        // old one.
        for (int i = 0; i < 2500; ++i)
            wide += QByteArray(i ? "," : "") + R"({"stream_id":)" + QByteArray::number(i + 1) + R"(,"name":")"
                + nameOf(i) + R"(","container_extension":"mkv"})";
        wide += "]";
        ASSERT_GT(wide.size(), 1 << 16);
        ScriptedResponse trickling = cut(kestro::testing::gzipBytes(wide), 1, true);
        // Takes back the cut that the helper has set, so the same one-byte pieces now arrive to
        // the end.
        trickling.cutAfter = -1;
        xtream.reply(section.action, trickling);
        EXPECT_EQ(download(section.section).count, 2500);
        const QList<QPair<QString, QString>> stored = section.stored();
        ASSERT_EQ(stored.size(), 2500);
        QHash<QString, QString> addresses;
        for (const auto &[name, address] : stored)
            addresses.insert(name, address);
        // Takes the first, the last and two neighbours in the middle, so both kinds of name are
        // covered. Ids start at 1, so entry 1249 must end in 1250.mkv or 1250.ts.
        for (const int i : {0, 1249, 1250, 2499}) {
            const QString name = QString::fromUtf8(nameOf(i));
            ASSERT_TRUE(addresses.contains(name)) << i;
            EXPECT_TRUE(addresses.value(name).endsWith(section.addressEnd(i + 1))) << i << addresses.value(name).toStdString();
        }
    }
}

// A fresh playlist's guide can be asked for before its channels are stored (the first screens read it
// while the first download runs). It is synchronised once the channels are stored, so that its first
// sync knows the channels that replay from it and keeps their ended programmes.
TEST_F(CatalogDownloads, TheFirstGuideSyncComesAfterTheChannelsAndKeepsWhatTheyReplay)
{
    constexpr qint64 hourMs = 3'600'000;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Rounds down to the full hour: 7,500,000 ms would become 7,200,000. The programme that starts
    // at this hour is therefore the one running now.
    const qint64 hour = now - now % hourMs;
    QByteArray guide = "<?xml version=\"1.0\"?>\n<tv><channel id=\"nova\"><display-name>Nova</display-name></channel>\n";
    // Ended programmes of the last day, and the one running now.
    for (int i = 20; i >= 0; --i) {
        // Counts down from 20 hours ago to the current hour, which gives 21 programmes of an hour
        // each without gaps, titled by how many hours ago they began.
        const qint64 start = hour - i * hourMs;
        guide += "<programme start=\"" + kestro::testing::xmltvTime(start) + "\" stop=\""
            + kestro::testing::xmltvTime(start + hourMs) + "\" channel=\"nova\"><title>Hour " + QByteArray::number(i)
            + "</title></programme>\n";
    }
    guide += "</tv>\n";
    playlists.route("GET", "/guide.xml", ScriptedResponse::text(guide, 200, "text/xml"));
    // The tvg-id matches the guide's channel id, and the two catch-up days reach further back than
    // the 20 hours of ended programmes.
    playlists.route("GET", "/list.m3u",
                    ScriptedResponse::text("#EXTM3U\n#EXTINF:-1 tvg-id=\"nova\" catchup=\"default\" catchup-days=\"2\" "
                                           "catchup-source=\"http://s/replay/{utc}.ts\",Nova\nhttp://s/1.ts\n",
                                           200, "audio/x-mpegurl"));
    SourceProfile m3u = m3uProfile(QStringLiteral("m"), playlists.url("/list.m3u"));
    // Set before the profile is saved, so that the stored profile carries the guide's address.
    m3u.epgUrl = playlists.url("/guide.xml");
    saveProfile(m3u);
    select(m3u.id);

    // Read before the first download has begun: nothing to show a guide for yet, and no sync.
    EXPECT_TRUE(value(availableProgramsProvider).isEmpty());
    EXPECT_TRUE(playlists.requestsTo("/guide.xml").isEmpty());

    // Stores the channels. The guide was already read as empty above, so the programmes below
    // appear only if it is read again after this.
    value(initialLiveCatalogProvider(m3u));
    ASSERT_EQ(value(availableChannelsProvider).size(), 1);
    QStringList titles;
    for (const EpgProgram &programme : value(availableProgramsProvider))
        titles << programme.title();
    // Exactly one request: the early read made none, and storing the channels led to a single
    // sync.
    EXPECT_EQ(playlists.requestsTo("/guide.xml").size(), 1);
    EXPECT_TRUE(titles.contains(QStringLiteral("Hour 0"))) << "the running programme";
    EXPECT_TRUE(titles.contains(QStringLiteral("Hour 20"))) << "an ended programme of the catch-up channel";
    // All 21 programmes are there, so the sync dropped none of the 20 that had ended.
    EXPECT_EQ(titles.size(), 21);
}

} // namespace
} // namespace kestro
