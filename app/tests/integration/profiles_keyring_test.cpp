// Playlist sources with their secrets against the real keyring (the D-Bus session and throw-away
// gnome-keyring of scripts/test) and a real database file.
#include "core/database/local_metadata_store.h"
#include "core/security/secure_store.h"
#include "features/sources/data/local_source_profiles_repository.h"
#include "plugins/secure_storage/keychain_secure_key_value_store.h"

#include "testing/await.h"
#include "testing/session_keyring.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QUuid>

using namespace kestro;
using kestro::testing::await;

// Follows one profile through saving, loading and deletion, checking each stage both through the
// repository and directly in the store underneath it. Rows go through a worker store to SQLite,
// while secrets go through SecureStore to the keyring. The channel is saved while the profile
// still exists, and the raw file is read last, after the store is closed.
TEST(ProfilesWithKeyring, SecretsRoundTripThroughTheSystemKeyringAndLeaveWithTheProfile)
{
    // An empty string means the keyring can be used. Any other text becomes the failure message,
    // so a machine without a keyring fails here instead of passing unnoticed.
    if (const QString missing = kestro::testing::sessionKeyring(); !missing.isEmpty())
        FAIL() << missing.toStdString();
    kestro::testing::TempDir dir;
    auto keyring = std::make_shared<KeychainSecureKeyValueStore>(QStringLiteral("KestroPlayerTests"));
    auto secrets = std::make_shared<SecureStore>(keyring);
    auto store = await(LocalMetadataStore::openWorker(dir.file("m.sqlite")));
    LocalSourceProfilesRepository profiles(pendingMetadataStore(store), secrets);

    SourceProfile profile;
    // The keyring service name is fixed, so a fresh id keeps this run's keys apart from entries
    // left by others.
    profile.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    profile.name = QStringLiteral("Provider");
    // The query carries the password percent-encoded: ö is the UTF-8 bytes C3 B6 and the plus is
    // %2B, so the address and the plain password field share no complete spelling.
    profile.playlistUrl = QStringLiteral("http://prov.example/get.php?username=bob&password=k%C3%B6ln%2B1");
    profile.username = QStringLiteral("bob");
    profile.password = QStringLiteral("köln+1");
    await(profiles.saveProfile(profile));

    const QString passwordKey = QStringLiteral("source_profile:%1:password").arg(profile.id);
    EXPECT_EQ(await(secrets->readSecret(passwordKey)), std::optional<QString>(QStringLiteral("köln+1")));
    const auto loaded = await(profiles.loadProfiles());
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded[0], profile);

    Channel channel(QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("A"),
                    QStringLiteral("http://prov.example/bob/k%C3%B6ln%2B1/1.ts"), QStringLiteral("G"), std::nullopt,
                    1, std::nullopt);
    await(store->saveCachedChannels(profile.id, {channel}));
    EXPECT_EQ(await(store->loadCachedChannels(profile.id))[0].streamUrl, channel.streamUrl);

    await(profiles.deleteProfile(profile.id));
    EXPECT_EQ(await(secrets->readSecret(passwordKey)), std::nullopt);
    EXPECT_EQ(await(secrets->readSecret(QStringLiteral("source_profile:%1:username").arg(profile.id))), std::nullopt);
    await(store->close());

    QFile file(dir.file("m.sqlite"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Looks for the encoded spelling, the one that both the playlist address and the channel
    // address contained.
    EXPECT_FALSE(file.readAll().contains("k%C3%B6ln"));
}
