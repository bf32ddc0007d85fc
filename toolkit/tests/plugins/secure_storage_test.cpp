#include "plugins/secure_storage/keychain_secure_key_value_store.h"

#include "testing/await.h"
#include "testing/child_test.h"
#include "testing/private_keyring.h"
#include "testing/session_keyring.h"
#include "testing/temp_dir.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QProcess>
#include <QUuid>
#include <gtest/gtest.h>

using namespace kestro;
using kestro::testing::await;
using kestro::testing::runTestInChild;

// Runs against the real keyring of the test session: the one scripts/test starts, else one of its own.
TEST(KeychainSecureKeyValueStore, StoresReadsAndDeletesASecretInTheSystemKeyring)
{
    if (const QString missing = kestro::testing::sessionKeyring(); !missing.isEmpty())
        FAIL() << missing.toStdString();
    KeychainSecureKeyValueStore store(QStringLiteral("KestroPlayerTests"));
    const QString key = QStringLiteral("source_profile:%1:password").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));

    EXPECT_EQ(await(store.read(key)), std::nullopt);
    await(store.write(key, QStringLiteral("p@ss wörd+")));
    EXPECT_EQ(await(store.read(key)), std::optional<QString>(QStringLiteral("p@ss wörd+")));
    await(store.write(key, QString()));
    EXPECT_EQ(await(store.read(key)), std::optional<QString>(QString()));
    await(store.remove(key));
    EXPECT_EQ(await(store.read(key)), std::nullopt);
    EXPECT_NO_THROW(await(store.remove(key))); // removing an absent entry is fine
}

// Without a keyring the store fails every operation with an error its caller sees; it never keeps
// the secret anywhere else. The test program runs itself again without a session bus to see that.
TEST(KeychainSecureKeyValueStore, WithoutAKeyringEveryOperationFailsAndNothingIsKept)
{
    if (qEnvironmentVariableIsSet("KESTRO_TEST_WITHOUT_KEYRING")) {
        KeychainSecureKeyValueStore store(QStringLiteral("KestroPlayerTests"));
        EXPECT_THROW(await(store.write(QStringLiteral("kestro.api.token"), QStringLiteral("secret"))), SecureStoreError);
        EXPECT_THROW(await(store.read(QStringLiteral("kestro.api.token"))), SecureStoreError);
        EXPECT_THROW(await(store.remove(QStringLiteral("kestro.api.token"))), SecureStoreError);
        return;
    }
    kestro::testing::TempDir home;
    const auto failed = runTestInChild(
        "KeychainSecureKeyValueStore.WithoutAKeyringEveryOperationFailsAndNothingIsKept",
        {{QStringLiteral("KESTRO_TEST_WITHOUT_KEYRING"), QStringLiteral("1")},
         {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home.file(QStringLiteral("no-bus"))}},
        home);
    EXPECT_FALSE(failed.has_value()) << *failed;
    // Nothing was written in the clear under the child's home.
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("secret")) << file.fileName().toStdString();
    }
}

// A locked keyring reads as an error, never as an absent entry: a caller that took the entry for
// absent would go on without the secret, or make a new one in its place. Absent entries stay absent,
// a write fails and lands nowhere, and once unlocked the entry reads again. Each step runs in a child
// process on a keyring of its own.
TEST(KeychainSecureKeyValueStore, AnEntryOfALockedKeyringIsAnErrorNotAbsent)
{
    const QString key = QStringLiteral("source_profile:locked:password");
    if (const QString step = qEnvironmentVariable("KESTRO_TEST_LOCKED_KEYRING"); !step.isEmpty()) {
        KeychainSecureKeyValueStore store(QStringLiteral("KestroPlayerTests"));
        if (step == QLatin1String("write")) {
            await(store.write(key, QStringLiteral("kept")));
        } else if (step == QLatin1String("locked")) {
            EXPECT_THROW(await(store.read(key)), SecureStoreError);
            EXPECT_EQ(await(store.read(QStringLiteral("source_profile:locked:token"))), std::nullopt);
            EXPECT_THROW(await(store.write(QStringLiteral("source_profile:locked:token"), QStringLiteral("new"))), SecureStoreError);
        } else {
            EXPECT_EQ(await(store.read(key)), std::optional<QString>(QStringLiteral("kept")));
            EXPECT_EQ(await(store.read(QStringLiteral("source_profile:locked:token"))), std::nullopt);
        }
        return;
    }
    if (const QString missing = kestro::testing::sessionKeyring(); !missing.isEmpty())
        FAIL() << missing.toStdString();
    kestro::testing::PrivateKeyring keyring;
    ASSERT_FALSE(keyring.busAddress().isEmpty()) << keyring.error().toStdString();
    kestro::testing::TempDir home;
    auto step = [&](const char *name) {
        return runTestInChild("KeychainSecureKeyValueStore.AnEntryOfALockedKeyringIsAnErrorNotAbsent",
                              {{QStringLiteral("KESTRO_TEST_LOCKED_KEYRING"), QLatin1String(name)},
                               {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), keyring.busAddress()}},
                              home);
    };
    const auto written = step("write");
    ASSERT_FALSE(written.has_value()) << *written;
    ASSERT_TRUE(keyring.lock()) << keyring.error().toStdString();
    const auto locked = step("locked");
    EXPECT_FALSE(locked.has_value()) << *locked;
    ASSERT_TRUE(keyring.unlock()) << keyring.error().toStdString();
    const auto unlocked = step("unlocked");
    EXPECT_FALSE(unlocked.has_value()) << *unlocked;
}

// The program lives on while the user locks and unlocks the keyring (the daemon starts anew): the
// same store reads the entry again once it is unlocked, without a restart of the program. In a child
// process: the keyring's connection lives for the whole process.
TEST(KeychainSecureKeyValueStore, TheSameStoreReadsAgainOnceTheKeyringIsUnlocked)
{
    const QString key = QStringLiteral("source_profile:relock:password");
    if (const QString missing = kestro::testing::sessionKeyring(); !missing.isEmpty())
        FAIL() << missing.toStdString();
    if (!qEnvironmentVariableIsSet("KESTRO_TEST_RELOCK")) {
        kestro::testing::TempDir home;
        const auto failed = runTestInChild("KeychainSecureKeyValueStore.TheSameStoreReadsAgainOnceTheKeyringIsUnlocked",
                                           {{QStringLiteral("KESTRO_TEST_RELOCK"), QStringLiteral("1")}}, home);
        EXPECT_FALSE(failed.has_value()) << *failed;
        return;
    }
    kestro::testing::PrivateKeyring keyring;
    ASSERT_FALSE(keyring.busAddress().isEmpty()) << keyring.error().toStdString();
    qputenv("DBUS_SESSION_BUS_ADDRESS", keyring.busAddress().toUtf8());
    KeychainSecureKeyValueStore store(QStringLiteral("KestroPlayerTests"));
    await(store.write(key, QStringLiteral("kept")));
    EXPECT_EQ(await(store.read(key)), std::optional<QString>(QStringLiteral("kept")));
    ASSERT_TRUE(keyring.lock()) << keyring.error().toStdString();
    EXPECT_THROW(await(store.read(key)), SecureStoreError);
    ASSERT_TRUE(keyring.unlock()) << keyring.error().toStdString();
    try {
        EXPECT_EQ(await(store.read(key)), std::optional<QString>(QStringLiteral("kept")));
    } catch (const std::exception &e) {
        ADD_FAILURE() << e.what();
    }
}
