#include "features/account/data/api_device_account_repository.h"

#include "core/network/api_client.h"
#include "../../support/stand_in_api_client.h"
#include "testing/await.h"
#include "testing/fakes/fake_credential_store.h"
#include "testing/web_service_stand_in.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace std::chrono_literals;
using kestro::testing::await;
using kestro::testing::FakeCredentialStore;
using kestro::testing::ScriptedResponse;
using kestro::testing::WebServiceStandIn;

namespace kestro {
namespace {

const QString kIdentifier = QStringLiteral("02:11:22:33:44:55");
const QString kToken = QStringLiteral("kestro.api.token");
const QString kKey = QStringLiteral("kestro.device.key");
const QString kGeneration = QStringLiteral("kestro.sync.generation");

class DeviceSignIn : public ::testing::Test {
protected:
    WebServiceStandIn service;
    FakeCredentialStore secrets;
    ApiClient api{kestro::testing::standInConfig(service)};
    ApiDeviceAccountRepository repository{api.service(), secrets, nullptr};

    DeviceAccountStatus signIn() { return await(repository.initializeDevice(kIdentifier)); }
    QList<QByteArray> paths() const
    {
        QList<QByteArray> out;
        for (const auto &r : service.requests())
            out.append(r.method + ' ' + r.path.mid(7));
        return out;
    }
};

TEST_F(DeviceSignIn, AnEmptyStoreRegistersThenAsksForTheDeviceStatus)
{
    service.setSyncGeneration(4);
    service.setRegisteredIdentifier(QStringLiteral("0A:0B:0C:0D:0E:0F"));
    const DeviceAccountStatus status = signIn();
    EXPECT_EQ(paths(), (QList<QByteArray>{"POST /devices/register", "POST /device/heartbeat"}));
    EXPECT_TRUE(secrets.secrets.value(kToken).startsWith(QStringLiteral("token-")));
    EXPECT_FALSE(secrets.secrets.value(kKey).isEmpty());
    EXPECT_EQ(secrets.secrets.value(QStringLiteral("device.identity.id")), QStringLiteral("0A:0B:0C:0D:0E:0F"));
    EXPECT_EQ(secrets.secrets.value(kGeneration), QStringLiteral("4"));
    EXPECT_EQ(status.syncGeneration, 4);
    EXPECT_EQ(status.deviceKey, secrets.secrets.value(kKey));
    EXPECT_EQ(service.requestsTo("/device/heartbeat")[0].header("Authorization"),
              ("Bearer " + secrets.secrets.value(kToken)).toUtf8());
    const QJsonObject body = QJsonDocument::fromJson(service.requestsTo("/devices/register")[0].body).object();
    EXPECT_EQ(body.value(QStringLiteral("device_identifier")).toString(), kIdentifier);
}

TEST_F(DeviceSignIn, AValidTokenOnlyChecksAndAsksForTheStatus)
{
    secrets.secrets.insert(kToken, service.issueToken());
    secrets.secrets.insert(kKey, QStringLiteral("key-old"));
    service.setSyncGeneration(std::nullopt);
    service.setRelease(QJsonObject{{QStringLiteral("state"), QStringLiteral("outdated")},
                                   {QStringLiteral("latest_version"), QStringLiteral("2.0.0")}});
    const DeviceAccountStatus status = signIn();
    EXPECT_EQ(paths(), (QList<QByteArray>{"GET /device", "POST /device/heartbeat"}));
    EXPECT_EQ(status.syncGeneration, 1);
    EXPECT_EQ(secrets.secrets.value(kGeneration), QStringLiteral("1"));
    ASSERT_TRUE(status.update);
    EXPECT_EQ(status.update->latestVersion, QStringLiteral("2.0.0"));
    EXPECT_EQ(status.deviceKey, QStringLiteral("key-old"));
}

TEST_F(DeviceSignIn, ARejectedTokenWithADeviceKeyLogsInAgain)
{
    secrets.secrets.insert(kToken, QStringLiteral("expired"));
    secrets.secrets.insert(kKey, QStringLiteral("key-7"));
    service.acceptDeviceKey(QStringLiteral("key-7"), kIdentifier);
    signIn();
    EXPECT_EQ(paths(), (QList<QByteArray>{"GET /device", "POST /auth/device", "POST /device/heartbeat"}));
    const QString fresh = secrets.secrets.value(kToken);
    EXPECT_NE(fresh, QStringLiteral("expired"));
    EXPECT_EQ(service.requestsTo("/device/heartbeat")[0].header("Authorization"), ("Bearer " + fresh).toUtf8());
    EXPECT_EQ(service.requestsTo("/auth/device")[0].body,
              QByteArray(R"({"device_identifier":"02:11:22:33:44:55","device_key":"key-7"})"));
}

TEST_F(DeviceSignIn, ARejectedKeyDeletesTheTokenAndRegistersAgainKeepingTheKeyWhenTheReplyHasNone)
{
    secrets.secrets.insert(kToken, QStringLiteral("expired"));
    secrets.secrets.insert(kKey, QStringLiteral("key-unknown"));
    service.setRegistrationDeviceKey(QStringLiteral("   "));
    service.force("POST", "/device/heartbeat", ScriptedResponse::json(R"({"message":"busy"})", 503));
    const DeviceAccountStatus status = signIn();
    EXPECT_EQ(paths(), (QList<QByteArray>{"GET /device", "POST /auth/device", "POST /devices/register",
                                          "POST /device/heartbeat"}));
    const QJsonObject body = QJsonDocument::fromJson(service.requestsTo("/devices/register")[0].body).object();
    EXPECT_EQ(body.value(QStringLiteral("device_identifier")).toString(), kIdentifier);
    EXPECT_TRUE(secrets.secrets.value(kToken).startsWith(QStringLiteral("token-")));
    EXPECT_EQ(secrets.secrets.value(kKey), QStringLiteral("key-unknown")) << "a blank key leaves the old one";
    // The status request failed after registering: signed in all the same, generation 1.
    EXPECT_EQ(status.syncGeneration, 1);
    EXPECT_FALSE(status.update);
    EXPECT_EQ(secrets.secrets.value(kGeneration), QStringLiteral("1"));
}

TEST_F(DeviceSignIn, AServerErrorOfTheTokenCheckFailsAndDeletesNothing)
{
    secrets.secrets.insert(kToken, service.issueToken());
    secrets.secrets.insert(kKey, QStringLiteral("key-1"));
    service.force("GET", "/device", ScriptedResponse::json(R"({"message":"Server Error"})", 500));
    try {
        signIn();
        ADD_FAILURE() << "a server error must fail the sign-in";
    } catch (const HttpError &error) {
        EXPECT_EQ(error.status(), 500);
    }
    EXPECT_EQ(paths(), QList<QByteArray>{"GET /device"});
    EXPECT_TRUE(secrets.secrets.contains(kToken));
    EXPECT_EQ(secrets.secrets.value(kKey), QStringLiteral("key-1"));
}

} // namespace
} // namespace kestro
