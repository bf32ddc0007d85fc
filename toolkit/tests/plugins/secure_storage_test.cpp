#include "plugins/secure_storage/keychain_secure_key_value_store.h"

#include "testing/await.h"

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
