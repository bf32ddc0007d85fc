#include "core/device/platform_names.h"
#include "core/network/api_client.h"
#include "core/network/ordered_json_object.h"

#include "kestro/build_config.h"
#include "../../support/stand_in_api_client.h"
#include "testing/await.h"
#include "testing/web_service_stand_in.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

using namespace std::chrono_literals;
using kestro::testing::await;
using kestro::testing::LoopbackServer;
using kestro::testing::ScriptedResponse;
using kestro::testing::WebServiceStandIn;

namespace kestro {
namespace {

HttpClientConfig quickStandIn(const WebServiceStandIn &service)
{
    return kestro::testing::standInConfig(service, 300ms);
}

const InstalledAppMetadataMap kMetadata{{"app_version", "1.4.0"}, {"app_build", "77"}, {"app_variant", "linux"},
                                        {"os_version", "Debian 12"}};

TEST(ApiClientConfig, ServiceBaseAddressFromTheBuildUnderApiV1)
{
    const HttpClientConfig config = ApiClient::defaultConfig();
    EXPECT_EQ(config.baseUrl, QStringLiteral(KESTRO_SERVICE_BASE_URL "/api/v1"));
    EXPECT_EQ(config.connectTimeout, 10s);
    EXPECT_EQ(config.receiveTimeout, 20s);
    ApiClient api;
    EXPECT_EQ(api.client().resolve(QStringLiteral("/device")).toString(),
              QStringLiteral(KESTRO_SERVICE_BASE_URL "/api/v1/device"));
}

TEST(WebServiceClient, BodiesKeepTheirKeyOrderAndTheTokenGoesOnlyWithAuthorisedServiceRequests)
{
    WebServiceStandIn service;
    LoopbackServer provider;
    provider.route("GET", "/get.php", ScriptedResponse::text("#EXTM3U"));
    ApiClient api(quickStandIn(service));

    const QJsonObject registered = await(api.service().registerDevice(QStringLiteral("02:AA:BB:CC:DD:EE"), kMetadata));
    const QString token = registered.value(QStringLiteral("token")).toString();
    ASSERT_FALSE(token.isEmpty());
    EXPECT_EQ(registered.value(QStringLiteral("device")).toObject().value(QStringLiteral("device_identifier")).toString(),
              QStringLiteral("02:AA:BB:CC:DD:EE"));
    const QJsonObject status = await(api.service().sendDeviceStatus(token, kMetadata));
    EXPECT_EQ(status.value(QStringLiteral("sync_generation")).toInteger(), 1);
    await(api.client().get(provider.url(QStringLiteral("/get.php")),
                           {{QStringLiteral("username"), QStringLiteral("u")}, {QStringLiteral("password"), QStringLiteral("p+q")}}));

    const auto registration = service.requestsTo("/devices/register");
    ASSERT_EQ(registration.size(), 1);
    EXPECT_EQ(registration[0].body,
              QByteArray(R"({"device_identifier":"02:AA:BB:CC:DD:EE","platform":")") + devicePlatformName().toUtf8()
                  + R"(","device_name":"KestroPlayer",)"
                    R"("app_version":"1.4.0","app_build":"77","app_variant":"linux","os_version":"Debian 12"})");
    EXPECT_FALSE(registration[0].hasHeader("Authorization"));
    const auto heartbeat = service.requestsTo("/device/heartbeat");
    ASSERT_EQ(heartbeat.size(), 1);
    EXPECT_EQ(heartbeat[0].header("Authorization"), ("Bearer " + token).toUtf8());
    EXPECT_EQ(heartbeat[0].body, QByteArray(R"({"app_version":"1.4.0","app_build":"77","app_variant":"linux","os_version":"Debian 12"})"));

    const auto toProvider = provider.requests();
    ASSERT_EQ(toProvider.size(), 1);
    EXPECT_FALSE(toProvider[0].hasHeader("Authorization"));
    EXPECT_EQ(toProvider[0].target, QByteArray("/get.php?username=u&password=p%2Bq"));
}

TEST(WebServiceClient, RejectionsAreToldApartFromOtherFailures)
{
    WebServiceStandIn service;
    ApiClient api(quickStandIn(service));
    const QString token = service.issueToken();
    await(api.service().checkDevice(token));

    auto failureOf = [&](const QString &t) -> std::optional<HttpError> {
        try {
            await(api.service().checkDevice(t));
        } catch (const HttpError &error) {
            return error;
        }
        return std::nullopt;
    };

    service.force("GET", "/device", ScriptedResponse::json(R"({"message":"Server Error"})", 500));
    auto serverError = failureOf(token);
    ASSERT_TRUE(serverError);
    EXPECT_EQ(serverError->status(), 500);
    EXPECT_FALSE(WebServiceClient::isRejection(*serverError));

    service.revokeTokens();
    auto rejected = failureOf(token);
    ASSERT_TRUE(rejected);
    EXPECT_EQ(rejected->status(), 401);
    EXPECT_TRUE(WebServiceClient::isRejection(*rejected));

    auto badKey = [&]() -> std::optional<HttpError> {
        try {
            await(api.service().loginWithDeviceKey(QStringLiteral("02:AA:BB:CC:DD:EE"), QStringLiteral("nope")));
        } catch (const HttpError &error) {
            return error;
        }
        return std::nullopt;
    }();
    ASSERT_TRUE(badKey);
    EXPECT_EQ(badKey->status(), 422);
    EXPECT_TRUE(WebServiceClient::isRejection(*badKey));

    ScriptedResponse stalled = ScriptedResponse::json("{}");
    stalled.delay = 600ms;
    service.force("POST", "/device/heartbeat", stalled);
    ScriptedResponse dropped = ScriptedResponse::json("{}");
    dropped.dropAfterHead = true;
    service.force("POST", "/device/heartbeat", dropped);
    const QString fresh = service.issueToken();
    for (HttpErrorKind expected : {HttpErrorKind::ReceiveTimeout, HttpErrorKind::ConnectionError}) {
        try {
            await(api.service().sendDeviceStatus(fresh, kMetadata));
            ADD_FAILURE() << "forced failure not seen";
        } catch (const HttpError &error) {
            EXPECT_EQ(error.kind(), expected);
            EXPECT_FALSE(WebServiceClient::isRejection(error));
        }
    }
    EXPECT_EQ(await(api.service().sendDeviceStatus(fresh, kMetadata)).value(QStringLiteral("sync_generation")).toInteger(), 1);
}

// The service's answers are read whole within the client's budget (16 MiB): one without end or one
// announcing 5 GB is an unexpected answer (a FormatError), and the request ends. A save's answer is
// never read, so a save the service accepts succeeds whatever comes after its head.
TEST(WebServiceClient, AnswersPastTheBudgetAreUnexpectedAndASavesAnswerIsNotRead)
{
    WebServiceStandIn service;
    // Sixteen mebibytes come before the budget ends the request: the time-out only bounds a hang, so
    // that a busy machine's pause between two pieces is not taken for a silent service.
    ApiClient api(kestro::testing::standInConfig(service, 60s));
    EXPECT_EQ(api.client().config().maxBodyBytes, qint64(16) << 20);
    const QString token = service.issueToken();
    ScriptedResponse endless = ScriptedResponse::json({});
    endless.generate = [](qint64 at) { return at == 0 ? QByteArray("{\"data\":[") : QByteArray("{\"id\":1},").repeated(4096); };
    ScriptedResponse announced = endless;
    announced.generatedLength = qint64(5) << 30;
    for (const ScriptedResponse &reply : {endless, announced}) {
        service.force("GET", "/tmdb/enrichment", reply);
        EXPECT_THROW(await(api.service().tmdbEnrichment({{QStringLiteral("title"), QStringLiteral("Heat")}})), FormatError);
        service.force("GET", "/playlists", reply);
        EXPECT_THROW(await(api.service().listPlaylists(token, 1)), FormatError);

        ScriptedResponse saved = reply;
        saved.status = 201;
        service.force("POST", "/device/playlists", saved);
        EXPECT_NO_THROW(await(api.service().createPlaylist(token, R"({"name":"A"})")));
    }
}

TEST(WebServiceStandIn, PlaylistsArePagedAndSavedPlaylistsAreListedWithRawCredentials)
{
    WebServiceStandIn service;
    service.setPlaylistPageSize(2);
    ApiClient api(quickStandIn(service));
    const QString token = service.issueToken();
    for (int i = 0; i < 3; ++i)
        service.addPlaylist({{QStringLiteral("name"), QStringLiteral("P%1").arg(i)}});

    OrderedJsonObject body;
    body.add(QStringLiteral("client_id"), QStringLiteral("local-1"))
        .add(QStringLiteral("name"), QStringLiteral("Mine"))
        .add(QStringLiteral("type"), QStringLiteral("xtream"))
        .add(QStringLiteral("username"), QStringLiteral("me"))
        .add(QStringLiteral("password"), QStringLiteral("se+cret"));
    await(api.service().createPlaylist(token, body.toJson()));
    const qint64 id = service.playlists().last().value(QStringLiteral("id")).toInteger();
    EXPECT_EQ(id, 4);

    const QJsonObject page2 = await(api.service().listPlaylists(token, 2));
    EXPECT_EQ(page2.value(QStringLiteral("meta")).toObject().value(QStringLiteral("last_page")).toInt(), 2);
    const QJsonArray data = page2.value(QStringLiteral("data")).toArray();
    ASSERT_EQ(data.size(), 2);
    EXPECT_EQ(data[1].toObject().value(QStringLiteral("password_raw")).toString(), QStringLiteral("se+cret"));
    EXPECT_EQ(service.requestsTo("/playlists").last().target, QByteArray("/api/v1/playlists?page=2"));

    await(api.service().updatePlaylist(token, QString::number(id), R"({"client_id":"local-1","name":"Renamed"})"));
    EXPECT_EQ(service.playlists().last().value(QStringLiteral("name")).toString(), QStringLiteral("Renamed"));
    await(api.service().deletePlaylist(token, QString::number(id)));
    EXPECT_EQ(service.playlists().size(), 3);
    try {
        await(api.service().deletePlaylist(token, QString::number(id)));
        ADD_FAILURE() << "deleting twice must answer 404";
    } catch (const HttpError &error) {
        EXPECT_EQ(error.status(), 404);
    }
}

TEST(WebServiceStandIn, FavouritesSyncEchoesOperationsPagesChangesAndRefusesAnotherGeneration)
{
    WebServiceStandIn service;
    service.setFavoritesPageSize(2);
    service.addFavoriteChange({{QStringLiteral("item_key"), QStringLiteral("k0")},
                               {QStringLiteral("kind"), QStringLiteral("movie")},
                               {QStringLiteral("removed"), false},
                               {QStringLiteral("payload"), QJsonObject{{QStringLiteral("id"), QStringLiteral("m0")}}}});
    ApiClient api(quickStandIn(service));
    const QString token = service.issueToken();

    auto sync = [&](qint64 generation, qint64 since, const QJsonArray &operations) {
        OrderedJsonObject body;
        body.add(QStringLiteral("generation"), generation)
            .add(QStringLiteral("since_revision"), since)
            .add(QStringLiteral("operations"), operations);
        return await(api.service().syncFavorites(token, body.toJson()));
    };
    const QJsonArray operations{QJsonObject{{QStringLiteral("operation_id"), QStringLiteral("a")},
                                            {QStringLiteral("item_key"), QStringLiteral("k1")},
                                            {QStringLiteral("kind"), QStringLiteral("channel")},
                                            {QStringLiteral("removed"), false},
                                            {QStringLiteral("payload"), QJsonObject{{QStringLiteral("id"), QStringLiteral("c1")}}}},
                                QJsonObject{{QStringLiteral("operation_id"), QStringLiteral("b")},
                                            {QStringLiteral("item_key"), QStringLiteral("k2")},
                                            {QStringLiteral("kind"), QStringLiteral("series")},
                                            {QStringLiteral("removed"), true},
                                            {QStringLiteral("payload"), QJsonObject{}}}};
    const QJsonObject first = sync(1, 0, operations);
    EXPECT_EQ(first.value(QStringLiteral("items")).toArray().size(), 2);
    EXPECT_EQ(first.value(QStringLiteral("revision")).toInteger(), 2);
    EXPECT_EQ(first.value(QStringLiteral("server_revision")).toInteger(), 3);
    const QJsonObject second = sync(1, 2, {});
    const QJsonArray rest = second.value(QStringLiteral("items")).toArray();
    ASSERT_EQ(rest.size(), 1);
    EXPECT_EQ(rest[0].toObject().value(QStringLiteral("item_key")).toString(), QStringLiteral("k2"));
    EXPECT_TRUE(rest[0].toObject().value(QStringLiteral("removed")).toBool());
    EXPECT_EQ(second.value(QStringLiteral("revision")).toInteger(), 3);
    EXPECT_EQ(service.receivedFavoriteOperations().size(), 2);

    service.setSyncGeneration(2);
    try {
        sync(1, 3, {});
        ADD_FAILURE() << "an old generation must be refused";
    } catch (const HttpError &error) {
        EXPECT_EQ(error.status(), 409);
    }
}

} // namespace
} // namespace kestro
