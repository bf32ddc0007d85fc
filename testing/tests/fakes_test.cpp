/*
 * Checks that the in-memory fakes keep the behaviour callers expect of real stores. Calls go
 * through references to the port interfaces, while the fakes' own fields seed data, inject a
 * failure and show what was recorded. Each port call returns a task, which await runs to its end
 * before the next step, so the order of the statements is the order of the effects.
 */
#include "ports/errors.h"
#include "testing/await.h"
#include "testing/fakes/fake_credential_store.h"
#include "testing/fakes/fake_device_account_repository.h"
#include "testing/fakes/fake_favorites_repository.h"
#include "testing/fakes/fake_playlist_catalog_repository.h"
#include "testing/fakes/fake_settings_repository.h"
#include "testing/fakes/fake_source_profiles_repository.h"

#include <gtest/gtest.h>

using namespace kestro;
using kestro::testing::await;

TEST(Fakes, BehaveLikeTheirStoresThroughThePorts)
{
    kestro::testing::FakeSourceProfilesRepository fakeProfiles;
    SourceProfilesRepository &profiles = fakeProfiles;
    await(profiles.saveProfile({.id = QStringLiteral("a"), .name = QStringLiteral("A")}));
    await(profiles.saveProfile({.id = QStringLiteral("b"), .name = QStringLiteral("B")}));
    // Saving a known id replaces its entry and moves it to the end: a, b becomes b, a with the
    // name A2. The size therefore stays 2 and b comes first.
    await(profiles.saveProfile({.id = QStringLiteral("a"), .name = QStringLiteral("A2")}));
    const QList<SourceProfile> loaded = await(profiles.loadProfiles());
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0].id, QStringLiteral("b"));
    EXPECT_EQ(loaded[1].name, QStringLiteral("A2"));
    await(profiles.deleteProfile(QStringLiteral("b")));
    EXPECT_EQ(await(profiles.loadProfiles()).size(), 1);

    // Set only after the successful loads, since the next load has to throw this error instead of
    // returning the one profile left.
    fakeProfiles.failure.set(StateError(QStringLiteral("store closed")));
    EXPECT_THROW(await(profiles.loadProfiles()), StateError);

    kestro::testing::FakeSettingsRepository fakeSettings;
    SettingsRepository &settings = fakeSettings;
    EXPECT_FALSE(await(settings.hasParentalPin()));
    // With no PIN saved, verifying answers false rather than throwing.
    EXPECT_FALSE(await(settings.verifyParentalPin(QStringLiteral("1234"))));
    await(settings.saveParentalPin(QStringLiteral("1234")));
    EXPECT_TRUE(await(settings.verifyParentalPin(QStringLiteral("1234"))));
    // An empty id means no selection: it reads back as nothing, not as an empty string.
    await(settings.saveSelectedSourceProfileId(QString()));
    EXPECT_EQ(await(settings.loadSelectedSourceProfileId()), std::nullopt);

    kestro::testing::FakeCredentialStore fakeSecrets;
    CredentialStore &secrets = fakeSecrets;
    await(secrets.writeSecret(QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(await(secrets.readSecret(QStringLiteral("k"))), QStringLiteral("v"));
    await(secrets.deleteSecret(QStringLiteral("k")));
    EXPECT_EQ(await(secrets.readSecret(QStringLiteral("k"))), std::nullopt);

    kestro::testing::FakeDeviceAccountRepository fakeAccount;
    // The status set here is what initializing returns; the device argument is only seen in the
    // fake's record.
    fakeAccount.status.deviceKey = QStringLiteral("key");
    DeviceAccountRepository &account = fakeAccount;
    EXPECT_EQ(await(account.initializeDevice(QStringLiteral("dev"))).deviceKey, QStringLiteral("key"));
    EXPECT_EQ(fakeAccount.initializedWith, QStringList{QStringLiteral("dev")});
}

TEST(Fakes, CatalogAndFavorites)
{
    kestro::testing::FakePlaylistCatalogRepository fakeCatalog;
    fakeCatalog.movies = {MediaItem{.id = QStringLiteral("m1"), .title = QStringLiteral("M")}};
    PlaylistCatalogRepository &catalog = fakeCatalog;
    const SourceProfile profile{.id = QStringLiteral("p"), .name = QStringLiteral("P")};
    // Loading twice gives the same count, so a load does not use up the seeded list.
    EXPECT_EQ(await(catalog.loadMovies(profile)).size(), 1);
    EXPECT_EQ(await(catalog.loadMovies(profile)).size(), 1);
    EXPECT_EQ(await(catalog.loadMediaDetails(profile, fakeCatalog.movies[0])), std::nullopt);
    await(catalog.loadChannels(profile));
    // A channel load that names no format is recorded as "default", and the two movie loads before
    // it added nothing to this list.
    EXPECT_EQ(fakeCatalog.liveStreamFormats, QStringList{QStringLiteral("default")});
    EXPECT_EQ(fakeCatalog.calls.first(), QStringLiteral("loadMovies:p"));

    kestro::testing::FakeFavoritesRepository fakeFavorites;
    FavoritesRepository &favorites = fakeFavorites;
    // One favourite comes with its item and one with an id alone. After m2 is removed, both the id
    // set and the item list hold just one entry.
    await(favorites.setFavoriteMediaItem(QStringLiteral("m1"), true, fakeCatalog.movies[0]));
    await(favorites.setFavoriteMediaItem(QStringLiteral("m2"), true, std::nullopt));
    await(favorites.setFavoriteMediaItem(QStringLiteral("m2"), false, std::nullopt));
    EXPECT_EQ(await(favorites.loadFavoriteMediaIds()), QSet<QString>{QStringLiteral("m1")});
    EXPECT_EQ(await(favorites.loadFavoriteMediaItems()).size(), 1);
}
