#include "plugins/secure_storage/keychain_secure_key_value_store.h"

#include "testing/await.h"
#include "testing/temp_dir.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QProcess>
#include <QUuid>
#include <gtest/gtest.h>

using namespace kestro;
using kestro::testing::await;

// Runs against the real keyring of the session bus that the test script starts (throw-away HOME).
TEST(KeychainSecureKeyValueStore, StoresReadsAndDeletesASecretInTheSystemKeyring)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "needs the D-Bus session with the test keyring (scripts/test)";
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
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KESTRO_TEST_WITHOUT_KEYRING"), QStringLiteral("1"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home.file(QStringLiteral("no-bus")));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.file(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.file(QStringLiteral(".local/share")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=KeychainSecureKeyValueStore.WithoutAKeyringEveryOperationFailsAndNothingIsKept")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
    // Nothing was written in the clear under the child's home.
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("secret")) << file.fileName().toStdString();
    }
}
