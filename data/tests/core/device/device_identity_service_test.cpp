/*
 * Checks how a device gets its identifier and keeps it when the secret store is lost, the host
 * gives no identity or several loads run at once. Installation bundles what one device has: a fake
 * secret store, a folder for the backup file and a fake host channel. The tests seed these, load
 * through a service built over them, then compare the identifier with what was written back to the
 * store and the backup.
 */
#include "core/device/device_identity_service.h"
#include "core/device/platform_names.h"

#include "ports/secure_key_value_store.h"
#include "testing/await.h"
#include "testing/fakes/fake_credential_store.h"
#include "testing/fakes/fake_native_channel.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>

#include <sys/stat.h>

using kestro::testing::await;
using kestro::testing::FakeCredentialStore;
using kestro::testing::FakeNativeChannel;
using kestro::testing::TempDir;

namespace kestro {
namespace {

// These must equal the keys the service itself uses, or seeding the fake store would have no
// effect. The first holds the current identifier, the second an older one that is read but not
// written.
const QString kId = QStringLiteral("device.identity.id");
const QString kMac = QStringLiteral("device.identity.mac");
const QString kBinding = QStringLiteral("device.identity.binding.v1");

struct Installation {
    FakeCredentialStore store;
    TempDir support;
    std::shared_ptr<FakeNativeChannel> channel = std::make_shared<FakeNativeChannel>();

    // The temporary service lives until the end of the full expression, so it outlasts the awaited
    // load. Each call therefore uses a new service object on the same store, channel and folder.
    DeviceIdentity load() { return await(DeviceIdentityService(store, channel, support.path()).load()); }
    QByteArray backup() const { return support.read(DeviceIdentityService::backupFileName()); }
    void writeBackup(const QByteArray &content) const { support.write(DeviceIdentityService::backupFileName(), content); }
    // Replacing a file by a new one changes its inode even when the content is equal, so this
    // shows a rewrite that comparing bytes would miss.
    ino_t backupInode() const
    {
        struct stat info {};
        ::stat(support.file(DeviceIdentityService::backupFileName()).toLocal8Bit().constData(), &info);
        return info.st_ino;
    }
};

TEST(DeviceIdentityNormalize, StoredTextsBecomeIdentifiers)
{
    // A null identifier means that only the form and the address bits are checked. The text with
    // dashes is such a case: it does not count as an identifier and is hashed like any other text.
    struct Case {
        const char *stored;
        const char *identifier;
    } cases[] = {
        {"aa:bb:cc:dd:ee:ff", "AA:BB:CC:DD:EE:FF"},
        {"  AA:BB:CC:DD:EE:0F\n", "AA:BB:CC:DD:EE:0F"},
        {"abc", "B6:D4:04:5C:3F:46"}, // SHA-256 of "ABC", locally administered and unicast
        {"AA-BB-CC-DD-EE-FF", nullptr},
    };
    for (const Case &c : cases) {
        const QString out = DeviceIdentityService::normalizeIdentifier(QString::fromUtf8(c.stored));
        EXPECT_TRUE(DeviceIdentityService::isIdentifier(out)) << c.stored;
        if (c.identifier) {
            EXPECT_EQ(out, QString::fromUtf8(c.identifier)) << c.stored;
        }
        // The two low bits of the first byte must be 10. The hash of ABC begins with B5, whose low
        // bits are 01; setting them to 10 gives the B6 expected above.
        const int first = out.left(2).toInt(nullptr, 16);
        // Texts that are identifiers already, after trimming and upper-casing, keep their own
        // first byte, so the rule on its bits does not apply to them.
        if (!DeviceIdentityService::isIdentifier(QString::fromUtf8(c.stored).trimmed().toUpper())) {
            EXPECT_EQ(first & 0x03, 0x02) << "locally administered unicast: " << c.stored;
        }
    }
}

TEST(DeviceIdentityLoad, StoredIdentifierIsNormalisedWrittenBackAndBackedUp)
{
    Installation device;
    device.store.secrets.insert(kId, QStringLiteral("aa:bb:cc:dd:ee:ff"));
    const DeviceIdentity identity = device.load();
    EXPECT_EQ(identity, (DeviceIdentity{QStringLiteral("AA:BB:CC:DD:EE:FF"), devicePlatformName()}));
    EXPECT_EQ(device.store.secrets.value(kId), QStringLiteral("AA:BB:CC:DD:EE:FF"));
    EXPECT_EQ(device.backup(), QByteArray("AA:BB:CC:DD:EE:FF"));
    EXPECT_FALSE(QFile::exists(device.support.file(QStringLiteral("device-identity-v1.pending"))));
}

TEST(DeviceIdentityLoad, TheSameMachineDerivesTheSameIdentifierOnEveryInstallation)
{
    Installation first, second;
    for (Installation *device : {&first, &second})
        device->channel->answer(QStringLiteral("stableIdentity"), QStringLiteral("4c4c4544-0042"));
    const QString a = first.load().deviceIdentifier;
    EXPECT_EQ(second.load().deviceIdentifier, a);
    EXPECT_EQ(first.store.secrets.value(kBinding).size(), 64);
    EXPECT_EQ(first.store.secrets.value(kBinding), second.store.secrets.value(kBinding));
    // The identifier follows from the stored binding alone, by the same normalisation that the
    // table test checks.
    EXPECT_EQ(DeviceIdentityService::normalizeIdentifier(first.store.secrets.value(kBinding)), a);

    Installation other;
    other.channel->answer(QStringLiteral("stableIdentity"), QStringLiteral("another-machine"));
    EXPECT_NE(other.load().deviceIdentifier, a);
}

TEST(DeviceIdentityLoad, WithoutAMachineIdentityTheRandomIdentifierStaysAndSurvivesALostStore)
{
    // The machine identity is missing in three ways in turn: the handler reports an error, there
    // is no handler, and there is no channel. None of them may replace the random identifier.
    Installation device;
    device.channel->fail(QStringLiteral("stableIdentity"), QStringLiteral("identity_unavailable"),
                         QStringLiteral("Device identity is unavailable"));
    const QString first = device.load().deviceIdentifier;
    EXPECT_EQ(device.load().deviceIdentifier, first);

    device.channel->handlers.clear(); // a host without the handler
    EXPECT_EQ(device.load().deviceIdentifier, first);

    // The keyring was wiped: the backup file brings the identifier back into the store.
    device.store.secrets.clear();
    // With the store emptied and no host to ask, the backup file is the only source left.
    device.channel = nullptr; // no host at all
    EXPECT_EQ(device.load().deviceIdentifier, first);
    EXPECT_EQ(device.store.secrets.value(kId), first);
}

TEST(DeviceIdentityLoad, LegacyIdentifierComesBeforeTheBackupAndIsNeverWritten)
{
    Installation device;
    device.store.secrets.insert(kMac, QStringLiteral("01:02:03:04:05:0a"));
    device.writeBackup("AA:BB:CC:DD:EE:FF");
    EXPECT_EQ(device.load().deviceIdentifier, QStringLiteral("01:02:03:04:05:0A"));
    // The lower-case a is still there, so the older entry was normalised for the result but not
    // rewritten.
    EXPECT_EQ(device.store.secrets.value(kMac), QStringLiteral("01:02:03:04:05:0a"));
    EXPECT_EQ(device.backup(), QByteArray("01:02:03:04:05:0A")) << "the backup follows the identifier";
}

TEST(DeviceIdentityLoad, BackupIsRewrittenOnlyWhenItDiffersAndForeignContentFailsEveryLoad)
{
    Installation device;
    device.store.secrets.insert(kId, QStringLiteral("AA:BB:CC:DD:EE:FF"));
    device.writeBackup("AA:BB:CC:DD:EE:FF");
    const ino_t before = device.backupInode();
    device.load();
    EXPECT_EQ(device.backupInode(), before) << "an identical backup is left alone";

    // A well-formed backup with another identifier gives way to the stored one and is overwritten;
    // content that is no identifier, as below, is an error instead.
    device.writeBackup("11:22:33:44:55:66\n");
    device.load();
    EXPECT_EQ(device.backup(), QByteArray("AA:BB:CC:DD:EE:FF"));

    device.writeBackup("not an identity");
    // The second attempt shows that the failed load neither repaired nor removed the file, even
    // though the store holds a valid identifier.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            device.load();
            ADD_FAILURE() << "a foreign backup must fail the load";
        } catch (const FormatError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("Stored device identity is invalid"));
        }
    }
}

// A blank or null reply is not treated like a reported error, which falls back to a random
// identifier: the load fails and stores nothing under the identifier's key.
TEST(DeviceIdentityLoad, ABlankReplyOfTheHostFailsTheLoad)
{
    for (const QCborValue &reply : {QCborValue(QStringLiteral("  ")), QCborValue(QCborValue::Null)}) {
        Installation device;
        device.channel->answer(QStringLiteral("stableIdentity"), reply);
        try {
            device.load();
            ADD_FAILURE() << "blank identity accepted";
        } catch (const StateError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("Unable to establish device identity. Please retry."));
        }
        EXPECT_FALSE(device.store.secrets.contains(kId));
    }
}

TEST(DeviceIdentityLoad, ConcurrentLoadsShareOneRunAndAFailedRunIsForgotten)
{
    Installation device;
    device.channel->answer(QStringLiteral("stableIdentity"), QStringLiteral("machine"));
    // The delay keeps the first run open while the second load is called, so the two really
    // overlap.
    device.channel->replyDelay = std::chrono::milliseconds(20);
    DeviceIdentityService a(device.store, device.channel, device.support.path());
    // A second service object, so the sharing has to work across services and not just within one.
    DeviceIdentityService b(device.store, device.channel, device.support.path());
    auto first = a.load();
    auto second = b.load();
    const DeviceIdentity one = await(std::move(first));
    EXPECT_EQ(await(std::move(second)), one);
    EXPECT_EQ(device.channel->callCount(QStringLiteral("stableIdentity")), 1);

    device.store.failure.set(SecureStoreError(QStringLiteral("locked")));
    auto failing1 = a.load();
    auto failing2 = b.load();
    EXPECT_THROW(await(std::move(failing1)), SecureStoreError);
    EXPECT_THROW(await(std::move(failing2)), SecureStoreError);
    // Two failed loads added one call, from 1 to 2, so they shared a run as well. The next load
    // adds another, which shows that the failure was not kept as the answer.
    EXPECT_EQ(device.channel->callCount(QStringLiteral("stableIdentity")), 2);

    device.store.failure.clear();
    EXPECT_EQ(await(a.load()), one);
    EXPECT_EQ(device.channel->callCount(QStringLiteral("stableIdentity")), 3);
}

} // namespace
} // namespace kestro
