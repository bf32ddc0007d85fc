#include "features/favorites/data/favorite_sync_service.h"

#include "core/database/local_metadata_store.h"
#include "core/network/api_client.h"
#include "core/network/http_error.h"
#include "features/account/data/api_device_account_repository.h"
#include "../../support/stand_in_api_client.h"
#include "testing/await.h"
#include "testing/fakes/fake_credential_store.h"
#include "testing/temp_dir.h"
#include "testing/web_service_stand_in.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace std::chrono_literals;
using kestro::testing::await;
using kestro::testing::FakeCredentialStore;
using kestro::testing::ScriptedResponse;
using kestro::testing::TempDir;
using kestro::testing::waitUntil;
using kestro::testing::WebServiceStandIn;

namespace kestro {
namespace {

// Each id-like field gets its own prefix, so channel("c1") carries c1, orig-c1 and norm-c1, and
// fields swapped in a payload would not compare equal.
Channel channel(const QString &id)
{
    return Channel(id, QStringLiteral("orig-") + id, QStringLiteral("norm-") + id, QStringLiteral("Channel ") + id,
                   QStringLiteral("http://s.example/live/") + id + QStringLiteral(".ts"), QStringLiteral("News"),
                   std::nullopt, 3, CatchupConfig(QStringLiteral("append"), 3, QStringLiteral("?utc={utc}"), 0));
}

// The title can be overridden so that a local and a remote version of the same id can be told
// apart.
MediaItem movie(const QString &id, const QString &title = QStringLiteral("Movie"))
{
    MediaItem item;
    item.id = id;
    item.sourceId = QStringLiteral("src-") + id;
    item.type = MediaItemType::movie;
    item.title = title;
    item.category = QStringLiteral("Drama");
    item.year = QStringLiteral("1999");
    return item;
}

// One entry of the service's answer to a pull. The item is identified by item_key, which callers
// build with the sync service's own key functions so that both sides agree on it.
QJsonObject change(const QString &key, const QString &kind, bool removed, const QJsonObject &payload)
{
    return {{QStringLiteral("item_key"), key},
            {QStringLiteral("kind"), kind},
            {QStringLiteral("removed"), removed},
            {QStringLiteral("payload"), payload}};
}

// Declaration order matters: api takes its configuration from service, and account is built from
// api and secrets, so each must be declared after what it uses. store and syncService stay null
// until SetUp.
class FavouritesSync : public ::testing::Test {
protected:
    WebServiceStandIn service;
    FakeCredentialStore secrets;
    ApiClient api{kestro::testing::standInConfig(service)};
    ApiDeviceAccountRepository account{api.service(), secrets, nullptr};
    TempDir dir;
    std::shared_ptr<LocalMetadataStore> store;
    std::shared_ptr<FavoriteSyncService> syncService;

    void SetUp() override
    {
        store = await(LocalMetadataStore::openWorker(dir.file(QStringLiteral("m.sqlite"))));
        // The runs started through account must use this same instance for the store. Otherwise
        // the debounce interval set here and the isRunning() and knownGeneration() checks in the
        // tests would say nothing about those runs.
        syncService = FavoriteSyncService::forStore(api.service(), secrets, *store);
        // Short enough for debounced runs to finish within a wait. A test that must keep the timer
        // out of the way raises it.
        syncService->setDebounceInterval(30ms);
        // A run without this token returns without sending a request, so every test that expects
        // traffic depends on it.
        secrets.secrets.insert(QStringLiteral("kestro.api.token"), service.issueToken());
    }
    void TearDown() override
    {
        await(store->close());
        EXPECT_TRUE(syncService->isDisposed());
    }

    // Waits for this run only; a follow-up run may still start afterwards. A refused run surfaces
    // here as an exception from await.
    void runSync(qint64 generation = 1) { await(account.syncFavorites(*store, generation)); }
    // Bodies are in order of arrival, so bodies()[0] is the oldest request since the last
    // clearRequests().
    QList<QJsonObject> bodies() const
    {
        QList<QJsonObject> out;
        for (const auto &r : service.requestsTo("/device/favorites/sync"))
            out.append(QJsonDocument::fromJson(r.body).object());
        return out;
    }
    // Needs at least one recorded sync request, because last() must not be called on an empty
    // list.
    QJsonArray lastOperations() const { return bodies().last().value(QStringLiteral("operations")).toArray(); }
    int syncRequests() const { return int(service.requestsTo("/device/favorites/sync").size()); }
};

TEST_F(FavouritesSync, AFirstRunAppliesTheAccountsFavouritesAndTheNextRunSendsNothing)
{
    // Payloads as another device may have sent them: members missing, numbers in another form.
    service.addFavoriteChange(change(FavoriteSyncService::channelItemKey(QStringLiteral("c1")), QStringLiteral("channel"),
                                     false,
                                     {{QStringLiteral("id"), QStringLiteral("c1")},
                                      {QStringLiteral("name"), QStringLiteral("One")},
                                      {QStringLiteral("stream_url"), QStringLiteral("http://s.example/1.ts")},
                                      {QStringLiteral("sort_order"), 5.0},
                                      {QStringLiteral("catchup"), QJsonObject{{QStringLiteral("mode"), QStringLiteral("shift")},
                                                                             {QStringLiteral("days"), 2}}}}));
    // The year is a JSON number here, while MediaItem keeps it as a string; 2004 has to arrive as
    // "2004".
    service.addFavoriteChange(change(FavoriteSyncService::mediaItemKey(MediaItemType::series, QStringLiteral("s1")),
                                     QStringLiteral("series"), false,
                                     {{QStringLiteral("id"), QStringLiteral("s1")}, {QStringLiteral("title"), QStringLiteral("Show")},
                                      {QStringLiteral("year"), 2004}}));
    runSync();
    ASSERT_EQ(syncRequests(), 1);
    // With nothing to upload, the run still sends a request with an empty operations array, since
    // the same request also pulls.
    EXPECT_EQ(bodies()[0], (QJsonObject{{QStringLiteral("generation"), 1},
                                        {QStringLiteral("since_revision"), 0},
                                        {QStringLiteral("operations"), QJsonArray()}}));
    const QList<Channel> channels = await(store->loadFavoriteChannels());
    ASSERT_EQ(channels.size(), 1);
    EXPECT_EQ(channels[0].originalId, QStringLiteral("c1"));
    EXPECT_EQ(channels[0].sortOrder, 5);
    ASSERT_TRUE(channels[0].catchup);
    EXPECT_EQ(channels[0].catchup->mode, QStringLiteral("shift"));
    const QList<MediaItem> media = await(store->loadFavoriteMediaItems());
    ASSERT_EQ(media.size(), 1);
    EXPECT_EQ(media[0].type, MediaItemType::series);
    EXPECT_EQ(media[0].year, QStringLiteral("2004"));
    // The service numbers its changes one by one: two queued changes make the stored revision 2.
    EXPECT_EQ(await(store->readAppSetting(QStringLiteral("favorites.revision"))), QStringLiteral("2"));
    EXPECT_FALSE(await(store->readAppSetting(QStringLiteral("favorites.outbox"))));

    // Applying marked the run dirty: one follow-up run, which finds nothing to send.
    ASSERT_TRUE(waitUntil([&] { return syncRequests() == 2 && !syncService->isRunning(); }));
    EXPECT_TRUE(lastOperations().isEmpty()) << "what was applied is the agreed state";
    // The follow-up asks from revision 2, so the two changes already applied are not pulled again.
    EXPECT_EQ(bodies().last().value(QStringLiteral("since_revision")).toInteger(), 2);
}

TEST_F(FavouritesSync, ANewAccountGenerationClearsLocalFavouritesAndState)
{
    // No debounced run of the local change gets between: the change stays local to generation 1.
    syncService->setDebounceInterval(std::chrono::hours(1));
    runSync(1);
    await(store->setFavoriteMediaItem(QStringLiteral("m1"), true, movie(QStringLiteral("m1"))));
    // The invented revision 9 makes the later check meaningful: a since_revision of 0 can then
    // only come from the reset.
    await(store->writeAppSetting(QStringLiteral("favorites.revision"), QStringLiteral("9")));
    // The service must move to generation 2 before the run does, because it refuses a run whose
    // generation differs from its own.
    service.setSyncGeneration(2);
    runSync(2);
    EXPECT_TRUE(await(store->loadFavoriteMediaIds()).isEmpty());
    EXPECT_EQ(bodies().last().value(QStringLiteral("since_revision")).toInteger(), 0);
    // The favourite m1 is dropped, not uploaded into the new generation.
    EXPECT_TRUE(lastOperations().isEmpty());
    EXPECT_EQ(await(store->readAppSetting(QStringLiteral("favorites.generation"))), QStringLiteral("2"));
}

TEST_F(FavouritesSync, LocalChangesAreDebouncedIntoOneRun)
{
    // Gives the sync service a known generation. While it has none, as after a conflict, local
    // changes start no debounced run.
    runSync(1);
    await(store->setFavoriteChannel(QStringLiteral("c1"), true, channel(QStringLiteral("c1"))));
    // Request 1 was the direct run, request 2 is the debounced one. The count alone is not enough:
    // a request is recorded before its answer has been processed.
    ASSERT_TRUE(waitUntil([&] { return syncRequests() == 2 && !syncService->isRunning(); }));
    const QJsonArray added = lastOperations();
    ASSERT_EQ(added.size(), 1);
    const QJsonObject op = added[0].toObject();
    EXPECT_FALSE(op.value(QStringLiteral("removed")).toBool());
    EXPECT_EQ(op.value(QStringLiteral("item_key")).toString(), FavoriteSyncService::channelItemKey(QStringLiteral("c1")));
    EXPECT_EQ(op.value(QStringLiteral("payload")).toObject().value(QStringLiteral("group_title")).toString(),
              QStringLiteral("News"));
    // The id must be a version 4 UUID in lower case without braces: the third group starts with 4
    // and the fourth with 8, 9, a or b.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(op.value(QStringLiteral("operation_id")).toString())
                    .hasMatch());

    // Added and removed again before the timer fires: a run without operations.
    await(store->setFavoriteMediaItem(QStringLiteral("m1"), true, movie(QStringLiteral("m1"))));
    // Operations come from comparing the favourites with the last agreed state, so an add and its
    // removal cancel out.
    await(store->setFavoriteMediaItem(QStringLiteral("m1"), false, std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return syncRequests() == 3 && !syncService->isRunning(); }));
    EXPECT_TRUE(lastOperations().isEmpty());
}

TEST_F(FavouritesSync, SixHundredOperationsGoInBatchesOf250)
{
    // No generation is known yet, so the 30 ms timer sends nothing during this loop and the
    // explicit run finds all 600 changes.
    for (int i = 0; i < 600; ++i)
        await(store->setFavoriteMediaItem(QStringLiteral("m%1").arg(i), true, movie(QStringLiteral("m%1").arg(i))));
    runSync(1);
    const QList<QJsonObject> sent = bodies();
    ASSERT_EQ(sent.size(), 3);
    QList<qsizetype> sizes;
    QList<qint64> since;
    for (const QJsonObject &body : sent) {
        sizes.append(body.value(QStringLiteral("operations")).toArray().size());
        since.append(body.value(QStringLiteral("since_revision")).toInteger());
    }
    EXPECT_EQ(sizes, (QList<qsizetype>{250, 250, 100}));
    // Each accepted operation raises the service's revision by one, and each batch starts from the
    // revision the previous answer returned: 0, then 250, then 500.
    EXPECT_EQ(since, (QList<qint64>{0, 250, 500}));
    runSync(1);
    EXPECT_TRUE(lastOperations().isEmpty()) << "the echoed favourites converge";
}

TEST_F(FavouritesSync, PullsContinueWhileTheServiceAnnouncesMoreAndStopWhenNothingComes)
{
    // Five changes in pages of two need three requests: 2 + 2 + 1.
    service.setFavoritesPageSize(2);
    for (int i = 0; i < 5; ++i)
        service.addFavoriteChange(change(FavoriteSyncService::mediaItemKey(MediaItemType::movie, QStringLiteral("m%1").arg(i)),
                                         QStringLiteral("movie"), false,
                                         {{QStringLiteral("id"), QStringLiteral("m%1").arg(i)}}));
    runSync(1);
    EXPECT_EQ(syncRequests(), 3);
    EXPECT_EQ(await(store->loadFavoriteMediaIds()).size(), 5);

    // A service that keeps announcing more without sending it: the run ends.
    service.clearRequests();
    // The revision stays at the 5 already stored while server_revision promises 900. An answer
    // without progress ends the run after one request.
    service.force("POST", "/device/favorites/sync",
                  ScriptedResponse::json(R"({"items":[],"revision":5,"server_revision":900})"), -1);
    runSync(1);
    EXPECT_EQ(syncRequests(), 1);

    // One that sends a little more each time, for ever: the run still ends.
    service.clearForced();
    service.clearRequests();
    // Each answer moves the revision by one, from 6 upwards, and never gets near 100000, so only
    // the request cap can stop the run. The loop has to queue more answers than kMaxPullRequests
    // for that to hold.
    for (int i = 1; i <= 200; ++i) {
        service.force("POST", "/device/favorites/sync",
                      ScriptedResponse::json(QStringLiteral(R"({"items":[],"revision":%1,"server_revision":100000})")
                                                 .arg(5 + i)
                                                 .toUtf8()));
    }
    runSync(1);
    EXPECT_EQ(syncRequests(), FavoriteSyncService::kMaxPullRequests);
    // The progress of every answer is stored even though the cap cut the run short, so the next
    // run resumes from there.
    EXPECT_EQ(await(store->readAppSetting(QStringLiteral("favorites.revision"))),
              QString::number(5 + FavoriteSyncService::kMaxPullRequests));
}

TEST_F(FavouritesSync, AFavouriteChangedDuringTheRequestIsNotOverwritten)
{
    service.addFavoriteChange(change(FavoriteSyncService::mediaItemKey(MediaItemType::movie, QStringLiteral("m1")),
                                     QStringLiteral("movie"), false,
                                     {{QStringLiteral("id"), QStringLiteral("m1")}, {QStringLiteral("title"), QStringLiteral("Remote")}}));
    // Holds the answer back long enough for a local change to fall between request and reply.
    service.delay("POST", "/device/favorites/sync", 300ms);
    auto running = account.syncFavorites(*store, 1);
    // Without this wait the local change could be made before the run collects its operations and
    // would then be part of the request itself.
    ASSERT_TRUE(service.server().waitForRequests(1));
    await(store->setFavoriteMediaItem(QStringLiteral("m1"), true, movie(QStringLiteral("m1"), QStringLiteral("Local"))));
    await(std::move(running));
    EXPECT_EQ(await(store->loadFavoriteMediaItems()).first().title, QStringLiteral("Local"));

    // The change made during the run is uploaded by the follow-up run.
    ASSERT_TRUE(waitUntil([&] { return syncRequests() == 2 && !syncService->isRunning(); }));
    const QJsonArray ops = lastOperations();
    ASSERT_EQ(ops.size(), 1);
    EXPECT_EQ(ops[0].toObject().value(QStringLiteral("payload")).toObject().value(QStringLiteral("title")).toString(),
              QStringLiteral("Local"));
}

TEST_F(FavouritesSync, AnInterruptedRunResendsTheSameOperations)
{
    runSync(1);
    await(store->setFavoriteChannel(QStringLiteral("c1"), true, channel(QStringLiteral("c1"))));
    await(store->setFavoriteMediaItem(QStringLiteral("m1"), true, movie(QStringLiteral("m1"))));
    // c1 and m1 are now agreed with the service, which leaves m2 as the only operation of the
    // interrupted run.
    ASSERT_TRUE(waitUntil([&] { return syncRequests() == 2 && !syncService->isRunning(); }));

    await(store->setFavoriteMediaItem(QStringLiteral("m2"), true, movie(QStringLiteral("m2"))));
    ScriptedResponse dropped = ScriptedResponse::json("{}");
    // The connection breaks after the response head, so the client cannot know whether the service
    // accepted the operations.
    dropped.dropAfterHead = true;
    service.force("POST", "/device/favorites/sync", dropped);
    ASSERT_TRUE(waitUntil([&] { return syncRequests() == 3 && !syncService->isRunning(); }));
    const QJsonArray first = lastOperations();
    ASSERT_EQ(first.size(), 1);
    // The unconfirmed operations stay in the store, ids included, until a run completes.
    EXPECT_TRUE(await(store->readAppSetting(QStringLiteral("favorites.outbox"))));

    runSync(1);
    EXPECT_EQ(lastOperations(), first) << "same operations, same ids";
    // Index 2 is the interrupted request, after the direct run and the first debounced one. Its
    // revision is reused because no answer was applied.
    EXPECT_EQ(bodies().last().value(QStringLiteral("since_revision")), bodies()[2].value(QStringLiteral("since_revision")));
    EXPECT_FALSE(await(store->readAppSetting(QStringLiteral("favorites.outbox"))));
}

TEST_F(FavouritesSync, AConflictStopsDebouncedRunsUntilTheNextSignIn)
{
    runSync(1);
    // The client still believes in generation 1, so its next debounced run is refused and the
    // known generation is cleared.
    service.setSyncGeneration(2);
    await(store->setFavoriteChannel(QStringLiteral("c1"), true, channel(QStringLiteral("c1"))));
    ASSERT_TRUE(waitUntil([&] { return syncRequests() == 2 && !syncService->isRunning(); }));
    EXPECT_FALSE(syncService->knownGeneration());

    await(store->setFavoriteChannel(QStringLiteral("c2"), true, channel(QStringLiteral("c2"))));
    // The timeout is the expected result: 150 ms is five debounce intervals, time enough for a run
    // that should not come.
    EXPECT_FALSE(waitUntil([&] { return syncRequests() > 2; }, 150ms));

    // An explicit run is still sent after a conflict, and its refusal reaches the caller.
    // ADD_FAILURE is reached only if nothing was thrown.
    try {
        runSync(1);
        ADD_FAILURE() << "the old generation is refused";
    } catch (const HttpError &error) {
        EXPECT_EQ(error.status(), 409);
    }
    runSync(2);
    EXPECT_EQ(syncService->knownGeneration(), 2);
}

TEST_F(FavouritesSync, WithoutATokenNothingIsSent)
{
    secrets.secrets.clear();
    runSync(1);
    // Counts requests to any path, not just the sync endpoint; the run also has to end without an
    // exception.
    EXPECT_EQ(service.requestCount(), 0);
}

} // namespace
} // namespace kestro
