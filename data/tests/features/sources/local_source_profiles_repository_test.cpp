/*
 * Checks how playlist credentials are split between the database and the secure store, and how
 * they are joined again on load. Saving a profile puts its user name, password and token in the
 * secure store, and addresses containing them are written with references in their place; reading
 * must give each address back character for character. The tests follow these secrets through
 * changed passwords, deletion, sweeps and reopening, and through a keyring that is locked, slow or
 * shared by two databases. A fake credential store plays the keyring, so its entries can be
 * inspected and its failures switched on and off.
 */
#include "features/sources/data/local_source_profiles_repository.h"

#include "testing/catalog_fixtures.h"
#include "core/database/local_metadata_store.h"
#include "features/settings/data/local_settings_repository.h"
#include "ports/errors.h"
#include "ports/secure_key_value_store.h"
#include "testing/await.h"
#include "testing/fakes/fake_credential_store.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QPromise>

using namespace kestro;
using namespace kestro::testing;

namespace {

// The store is opened without the secure store and gets it through the repository, which is given
// both. Tests that use a reopened store before or beside a repository can pass the secrets to
// openWorker instead.
class SourceProfilesTest : public ::testing::Test {
protected:
    TempDir dir;
    std::shared_ptr<LocalMetadataStore> store = await(LocalMetadataStore::openWorker(dir.file("m.sqlite")));
    std::shared_ptr<FakeCredentialStore> secrets = std::make_shared<FakeCredentialStore>();
    LocalSourceProfilesRepository profiles{pendingMetadataStore(store), secrets};
};

// Every profile made here has the same credentials; only id and name differ, so two of them share
// their secrets. The password holds a plus sign, which the addresses spell as %2B: the field has
// S3cr+t, the address S3cr%2Bt, and both must be recognised as one secret.
SourceProfile xtream(const QString &id)
{
    SourceProfile profile;
    profile.id = id;
    profile.name = "Provider " + id;
    profile.playlistUrl = "http://prov.example:8080/get.php?username=alice&password=S3cr%2Bt&type=m3u_plus";
    profile.epgUrl = "http://prov.example:8080/xmltv.php?username=alice&password=S3cr%2Bt";
    profile.userAgent = "Agent/1";
    profile.username = "alice";
    profile.password = "S3cr+t";
    profile.accessToken = "tok-998877";
    return profile;
}

// Builds the name under which a profile's own secret is kept, for instance
// "source_profile:p1:password". The access token goes under "token".
QString key(const QString &id, const char *name)
{
    return "source_profile:" + id + ":" + name;
}

} // namespace

TEST_F(SourceProfilesTest, SecretsLiveInTheSecureStoreAndComeBackWithTheProfile)
{
    await(profiles.saveProfile(xtream("p1")));
    EXPECT_EQ(secrets->secrets.value(key("p1", "username")), "alice");
    EXPECT_EQ(secrets->secrets.value(key("p1", "password")), "S3cr+t");
    EXPECT_EQ(secrets->secrets.value(key("p1", "token")), "tok-998877");

    SourceProfile plain;
    plain.id = "p2";
    plain.name = "Plain";
    plain.playlistUrl = "http://m3u.example/list.m3u";
    await(profiles.saveProfile(plain));

    const auto loaded = await(profiles.loadProfiles());
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0], plain); // newest first; never-written secrets are none
    EXPECT_EQ(loaded[1], xtream("p1"));

    // A user name without password deletes the stored password; an empty token deletes the token.
    SourceProfile changed = xtream("p1");
    changed.password.reset();
    changed.accessToken = QString();
    await(profiles.saveProfile(changed));
    EXPECT_FALSE(secrets->secrets.contains(key("p1", "password")));
    EXPECT_FALSE(secrets->secrets.contains(key("p1", "token")));
    EXPECT_EQ(secrets->secrets.value(key("p1", "username")), "alice");

    // Saving profiles does not finish onboarding by itself; the flag changes with the explicit
    // call.
    EXPECT_FALSE(await(profiles.isOnboardingComplete()));
    await(profiles.completeOnboarding());
    EXPECT_TRUE(await(profiles.isOnboardingComplete()));
}

TEST_F(SourceProfilesTest, DeleteRemovesRowCachesStatusesAndSecretsOnly)
{
    await(profiles.saveProfile(xtream("p1")));
    await(store->saveCachedChannels("p1", {testChannel("1")}));
    await(store->saveCachedMedia("p1", MediaItemType::movie, {testMedia("m")}));
    // Favourites, recents and playback progress are saved by item id without naming a playlist,
    // which is why they outlive the deletion of p1 below.
    await(store->setFavoriteChannel("1", true, testChannel("1")));
    await(store->saveRecentChannel(testChannel("1")));
    await(store->savePlaybackProgress({"m", 1, 2, 3, false}));

    await(profiles.deleteProfile("p1"));
    EXPECT_TRUE(await(profiles.loadProfiles()).isEmpty());
    // The playlist's own keys go; the stored secrets that its favourites and recents refer to stay.
    for (const QString &name : secrets->secrets.keys())
        EXPECT_TRUE(name.startsWith("stored_secret:") || name == "kestro.stored_secret.key"
                    || name.startsWith("kestro.stored_secret.refs:"))
            << name.toStdString();
    EXPECT_TRUE(await(store->loadCachedChannels("p1")).isEmpty());
    EXPECT_TRUE(await(store->loadCachedMedia("p1", MediaItemType::movie)).isEmpty());
    EXPECT_EQ(await(store->loadCatalogCacheSnapshot("p1", "movies")).itemCount, 0);
    EXPECT_EQ(await(store->loadFavoriteChannels()).size(), 1);
    EXPECT_EQ(await(store->loadRecentChannels()).size(), 1);
    EXPECT_TRUE(await(store->loadPlaybackProgress("m")).has_value());
}

TEST_F(SourceProfilesTest, StoredSecretsLeaveTheSecureStoreOnceNoPlaylistHoldsThemAndNoRowRefersToThem)
{
    // Collects the values and not their keys, because the rest of a key is derived and a test
    // cannot simply write it down. Sorting makes the comparison independent of key order; capitals
    // come first, so "S3cr+t" stands before "alice".
    const auto storedValues = [this] {
        QStringList values;
        for (auto it = secrets->secrets.cbegin(); it != secrets->secrets.cend(); ++it) {
            if (it.key().startsWith("stored_secret:"))
                values.append(it.value());
        }
        values.sort();
        return values;
    };
    await(profiles.saveProfile(xtream("p1")));
    Channel live = testChannel("1");
    // This address holds the user name and the password but not the token. A row with such an
    // address therefore keeps two of the three secrets alive.
    live.streamUrl = "http://prov.example:8080/live/alice/S3cr%2Bt/1.ts";
    await(store->saveCachedChannels("p1", {live}));
    EXPECT_EQ(storedValues(), QStringList({"S3cr+t", "alice", "tok-998877"}));
    // Every reference is keyed: under an empty key the file would let anybody test guesses.
    EXPECT_FALSE(secrets->secrets.contains("stored_secret:ced6dcb7d51a82c136d6ab72eff46092")) << "HMAC of alice, empty key";

    // The password corrected: the catalogue still refers to the old one, so it stays.
    SourceProfile corrected = xtream("p1");
    // The new password has a space, which one address spells %20 and the other a plus sign. Both
    // stand for one stored secret, yet each address has to come back in its own spelling, as the
    // comparison with the corrected profile checks further down.
    corrected.password = "N3w pw";
    corrected.playlistUrl = "http://prov.example:8080/get.php?username=alice&password=N3w%20pw&type=m3u_plus";
    corrected.epgUrl = "http://prov.example:8080/xmltv.php?username=alice&password=N3w+pw";
    await(profiles.saveProfile(corrected));
    EXPECT_EQ(storedValues(), QStringList({"N3w pw", "S3cr+t", "alice", "tok-998877"}));
    // The catalogue downloaded again refers to the new one; the next sweep (at start) removes the old.
    live.streamUrl = "http://prov.example:8080/live/alice/N3w%20pw/1.ts";
    // Saving replaces the playlist's cached channels, so after this no row refers to S3cr+t any
    // more and the sweep may drop it.
    await(store->saveCachedChannels("p1", {live}));
    await(store->sweepStoredSecrets());
    EXPECT_EQ(storedValues(), QStringList({"N3w pw", "alice", "tok-998877"}));
    EXPECT_EQ(await(profiles.loadProfiles()).value(0), corrected);
    EXPECT_EQ(await(store->loadCachedChannels("p1")).value(0).streamUrl, live.streamUrl);

    // Deleted with nothing else referring to its secrets: none is left.
    await(profiles.deleteProfile("p1"));
    EXPECT_EQ(storedValues(), QStringList());
    // The key used for the references outlives the last secret, while the ledger entries and the
    // profile's own secrets are gone.
    EXPECT_EQ(secrets->secrets.keys(), QStringList({"kestro.stored_secret.key"}));

    // A keyring from before the ledger was kept: entries that rows refer to are listed by the next
    // sweep, and go once nothing refers to them.
    await(profiles.saveProfile(xtream("p2")));
    // The favourite carries the credentials of p2 in its address but does not belong to that
    // playlist, so its references remain when p2 is deleted.
    await(store->setFavoriteChannel("1", true, [] {
        Channel c = testChannel("1");
        c.streamUrl = "http://prov.example:8080/live/alice/S3cr%2Bt/1.ts";
        return c;
    }()));
    // Dropping the ledger entries produces the older state of the keyring. The loop walks a
    // separate list of keys, so removing entries from the container inside it does not disturb the
    // iteration.
    for (const QString &name : secrets->secrets.keys()) {
        if (name.startsWith("kestro.stored_secret.refs:"))
            secrets->secrets.remove(name);
    }
    // The rest runs on a second store over the same file, so nothing the first one held in memory
    // can help it.
    await(store->close());
    auto reopened = await(LocalMetadataStore::openWorker(dir.file("m.sqlite"), secrets));
    LocalSourceProfilesRepository again(pendingMetadataStore(reopened), secrets);
    // The sweep has to come before the deletion: it lists again the entries that rows refer to,
    // and the deletion can then tell which of them are no longer needed.
    await(reopened->sweepStoredSecrets());
    await(again.deleteProfile("p2"));
    // The token was referred to by the profile alone and goes with it. The user name and password
    // stay, since the favourite's address holds both.
    EXPECT_EQ(storedValues(), QStringList({"S3cr+t", "alice"})) << "the favourite still refers to these";
    await(reopened->clearFavoriteChannels());
    await(reopened->sweepStoredSecrets());
    EXPECT_EQ(storedValues(), QStringList());
}

TEST_F(SourceProfilesTest, SecureStoreFailuresReachTheCaller)
{
    secrets->failure.set(SecureStoreError(QStringLiteral("The keyring is locked")));
    try {
        await(profiles.saveProfile(xtream("p1")));
        FAIL() << "expected the secure store's error";
    } catch (const SecureStoreError &error) {
        EXPECT_EQ(error.message(), "The keyring is locked");
    }
    // Without the keyring the row cannot be kept free of the secrets, so it is not written at all.
    secrets->failure.clear();
    EXPECT_TRUE(await(profiles.loadProfiles()).isEmpty());

    // Sets up two playlists for the locked case: p1 has credentials in its profile and in its
    // catalogue, m1 has none in either.
    await(profiles.saveProfile(xtream("p1")));
    Channel live = testChannel("1");
    live.streamUrl = "http://prov.example:8080/live/alice/S3cr%2Bt/1.ts";
    await(store->saveCachedChannels("p1", {live}));
    SourceProfile plain;
    plain.id = "m1";
    plain.name = "Free";
    plain.playlistUrl = "http://free.example/list.m3u";
    await(profiles.saveProfile(plain));
    Channel open = testChannel("2");
    open.streamUrl = "http://free.example/2.ts";
    await(store->saveCachedChannels("m1", {open}));
    await(store->close());

    // Without the keyring: the list loads; the playlist that needs no secret is whole and its
    // catalogue reads; the one that does comes without its secrets and its addresses, and reading
    // its catalogue fails with the keyring's error.
    auto reopened = await(LocalMetadataStore::openWorker(dir.file("m.sqlite"), secrets));
    // The failure starts only after the open. This store has read no secret yet, so whatever needs
    // one has to ask the keyring and meets the error.
    secrets->failure.set(SecureStoreError(QStringLiteral("No keyring")));
    LocalSourceProfilesRepository again(pendingMetadataStore(reopened), secrets);
    const QList<SourceProfile> listed = await(again.loadProfiles());
    ASSERT_EQ(listed.size(), 2);
    // The two are told apart by id, so the checks do not depend on the order of the list.
    const SourceProfile &free = listed[0].id == "m1" ? listed[0] : listed[1];
    const SourceProfile &locked = listed[0].id == "m1" ? listed[1] : listed[0];
    EXPECT_EQ(free, plain);
    EXPECT_EQ(locked.id, "p1");
    EXPECT_EQ(locked.name, "Provider p1");
    // The address is left out altogether, so no caller is handed one with unresolved references in
    // it.
    EXPECT_FALSE(locked.playlistUrl.has_value());
    EXPECT_FALSE(locked.password.has_value());
    EXPECT_EQ(await(reopened->loadCachedChannels("m1"))[0].streamUrl, open.streamUrl);
    EXPECT_THROW(await(reopened->loadCachedChannels("p1")), SecureStoreError);
    // The failure is not remembered: the same store and repository deliver everything once the
    // keyring answers again.
    secrets->failure.clear();
    EXPECT_EQ(await(reopened->loadCachedChannels("p1"))[0].streamUrl, live.streamUrl);
    EXPECT_EQ(await(again.loadProfiles()).size(), 2);
    for (const SourceProfile &profile : await(again.loadProfiles())) {
        if (profile.id == "p1") {
            EXPECT_EQ(profile, xtream("p1"));
        }
    }
}

// When every playlist needs the keyring and it cannot be read, none can be used: the load says why.
TEST_F(SourceProfilesTest, WithoutAKeyringALibraryOfAccountsOnlyFailsWithTheKeyringsError)
{
    TempDir home;
    {
        // The inner scope ends the writing store and its repository before the file is opened
        // again, so the reading side starts with no secrets in memory.
        auto writing = await(LocalMetadataStore::openWorker(home.file("m.sqlite"), secrets));
        LocalSourceProfilesRepository saving(pendingMetadataStore(writing), secrets);
        await(saving.saveProfile(xtream("p1")));
        await(writing->close());
    }
    auto reading = await(LocalMetadataStore::openWorker(home.file("m.sqlite"), secrets));
    LocalSourceProfilesRepository loading(pendingMetadataStore(reading), secrets);
    secrets->failure.set(SecureStoreError(QStringLiteral("No keyring")));
    EXPECT_THROW(await(loading.loadProfiles()), SecureStoreError);
    secrets->failure.clear();
    EXPECT_EQ(await(loading.loadProfiles()).value(0), xtream("p1"));
}

TEST_F(SourceProfilesTest, TheDatabaseFileHoldsNoCredentialAndAddressesComeBackExactly)
{
    const SourceProfile profile = xtream("p1");
    await(profiles.saveProfile(profile));
    Channel live = testChannel("77");
    live.streamUrl = "http://prov.example:8080/live/alice/S3cr%2Bt/77.ts";
    // The catch-up template has placeholders in braces next to the credentials. Replacing the
    // secrets must leave {duration} and {start} as they are.
    live.catchup = CatchupConfig("default", 3, "http://prov.example:8080/timeshift/alice/S3cr%2Bt/{duration}/{start}/77.ts", 0);
    Channel other = testChannel("78");
    // The token stands in a query on another host than the profile's. It must be found there too,
    // so the replacement cannot be tied to the provider's own address.
    other.streamUrl = "http://cdn.example/live/78.m3u8?token=tok-998877";
    await(store->saveCachedChannels("p1", {live, other}));
    MediaItem movie = testMedia("9");
    movie.playbackUrl = "http://prov.example:8080/movie/alice/S3cr%2Bt/9.mkv";
    await(store->saveCachedMedia("p1", MediaItemType::movie, {movie}));
    LocalSettingsRepository settings(pendingMetadataStore(store), ParentalPinHasher(1000));
    await(settings.saveParentalPin("9137"));
    await(settings.saveSelectedSourceProfileId(QStringLiteral("p1")));
    // The store is closed before its file is read, so the search does not run on a database still
    // in use.
    await(store->close());

    QFile file(dir.file("m.sqlite"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The password is searched for in its plain and its encoded spelling, because an address would
    // contain the second one. The parental PIN and the user name must not appear either.
    for (const char *secret : {"S3cr+t", "S3cr%2Bt", "tok-998877", "9137", "alice"})
        EXPECT_FALSE(bytes.contains(secret)) << secret;
    // Without this check an empty file would pass the loop above.
    EXPECT_TRUE(bytes.contains("prov.example:8080")); // the addresses themselves are there

    // Opened without the secure store, this one resolves its references through the repository
    // built next. The channels must therefore be read after that repository exists.
    auto reopened = await(LocalMetadataStore::openWorker(dir.file("m.sqlite")));
    LocalSourceProfilesRepository again(pendingMetadataStore(reopened), secrets);
    const auto loaded = await(again.loadProfiles());
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded[0], profile);
    const auto channels = await(reopened->loadCachedChannels("p1"));
    ASSERT_EQ(channels.size(), 2);
    EXPECT_EQ(channels[0].streamUrl, live.streamUrl);
    EXPECT_EQ(channels[0].catchup->source, live.catchup->source);
    EXPECT_EQ(channels[1].streamUrl, other.streamUrl);
    EXPECT_EQ(await(reopened->loadCachedMedia("p1", MediaItemType::movie))[0].playbackUrl, movie.playbackUrl);
}

namespace {

// Secrets that are there only once the gate opens.
class GatedCredentialStore final : public CredentialStore {
public:
    // All operations wait on the same future, so one finish lets every waiting call go on, and
    // calls made later pass straight through.
    explicit GatedCredentialStore(QFuture<void> gate) : _gate(std::move(gate)) {}
    // Public, so that a test can put secrets in directly without passing the gate.
    FakeCredentialStore inner;

    // The key is taken by value because the coroutine is suspended at the gate; a reference to the
    // caller's string could dangle by the time it goes on.
    QCoro::Task<std::optional<QString>> readSecret(QString key) override
    {
        co_await _gate;
        co_return co_await inner.readSecret(std::move(key));
    }
    QCoro::Task<void> writeSecret(QString key, QString value) override
    {
        co_await _gate;
        co_await inner.writeSecret(std::move(key), std::move(value));
    }
    QCoro::Task<void> deleteSecret(QString key) override
    {
        co_await _gate;
        co_await inner.deleteSecret(std::move(key));
    }

private:
    QFuture<void> _gate;
};

// Adds the name only once the task has finished, so the list shows the order of completion and not
// of starting. The list is held by reference and has to outlive the task; a task that throws adds
// nothing.
QCoro::Task<> record(QCoro::Task<void> task, QStringList &order, QString name)
{
    co_await std::move(task);
    order << name;
}

} // namespace

TEST(LocalMetadataStoreSecrets, ASlowSecureStoreKeepsTheRequestOrder)
{
    TempDir dir;
    QPromise<void> gate;
    gate.start();
    auto secrets = std::make_shared<GatedCredentialStore>(gate.future());
    // The password is put into the secure store by hand under the profile's key, because the
    // profile saved below carries none.
    secrets->inner.secrets.insert(QStringLiteral("source_profile:p:password"), QStringLiteral("p4ss"));
    SourceProfile profile;
    profile.id = "p";
    profile.name = "P";
    profile.playlistUrl = "http://h";
    {
        // The playlist was saved in an earlier run: this run's store knows its password only from
        // the secure store.
        auto earlier = await(LocalMetadataStore::openWorker(dir.file("m.sqlite")));
        await(earlier->saveProfile(profile));
        await(earlier->close());
    }
    auto store = await(LocalMetadataStore::openWorker(dir.file("m.sqlite"), secrets));

    QStringList order;
    Channel channel = testChannel("1");
    // The address contains the password, so saving this channel has to wait for the secure store
    // before it can write a reference in its place.
    channel.streamUrl = "http://h/u/p4ss/1.ts";
    // Both operations are started before either is awaited, so they are under way together. The
    // save also sets the catchup_metadata marker that the write then changes, so the final value
    // tells which of them ran last.
    auto save = record(store->saveCachedChannels("p", {channel}), order, "save");
    auto write = record(store->writeAppSetting("catchup_metadata:p", "0"), order, "write");
    // With the gate shut nothing may finish. The plain write needs no secret, yet it has to queue
    // behind the save; if it overtook, its name would appear within these 100 milliseconds.
    EXPECT_FALSE(waitUntil([&] { return !order.isEmpty(); }, std::chrono::milliseconds(100)));
    gate.finish();
    ASSERT_TRUE(waitUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, QStringList({"save", "write"}));
    // The later write won: it ran after the save that sets the marker.
    EXPECT_EQ(await(store->readAppSetting("catchup_metadata:p")), QStringLiteral("0"));
    // The address comes back with the password in it, while the file searched below must not
    // contain it.
    EXPECT_EQ(await(store->loadCachedChannels("p"))[0].streamUrl, "http://h/u/p4ss/1.ts");
    await(store->close());
    QFile file(dir.file("m.sqlite"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("p4ss"));
}

// Two data folders on one keyring (two homes of one user, say) hold playlists of the same account:
// what one removes never takes the secrets the other's rows refer to.
TEST_F(SourceProfilesTest, DataFoldersSharingAKeyringKeepTheirOwnStoredSecrets)
{
    TempDir otherHome;
    // A second database with its own rows, joined to the same fake keyring through its repository.
    auto other = await(LocalMetadataStore::openWorker(otherHome.file("m.sqlite")));
    LocalSourceProfilesRepository otherProfiles(pendingMetadataStore(other), secrets);
    Channel live = testChannel("1");
    live.streamUrl = "http://prov.example:8080/live/alice/S3cr%2Bt/1.ts";
    await(profiles.saveProfile(xtream("p1")));
    // Both profiles have the same user name, password and token, so the two folders need the same
    // secret values from one keyring.
    await(otherProfiles.saveProfile(xtream("p2")));
    await(store->saveCachedChannels("p1", {live}));
    await(other->saveCachedChannels("p2", {live}));

    // After the deletion and the sweep this folder has no row left that needs the secrets. It
    // cannot see the rows of the first folder, so what it removes must be limited to what it
    // stored itself.
    await(otherProfiles.deleteProfile("p2"));
    await(other->sweepStoredSecrets());
    await(other->close());
    await(store->close());

    // A fresh store has to fetch the secrets from the keyring again, so one removed by the other
    // folder would show here as a failed or changed address. Its own sweep must keep them as well,
    // since p1 and its channel still refer to them.
    auto reopened = await(LocalMetadataStore::openWorker(dir.file("m.sqlite"), secrets));
    LocalSourceProfilesRepository again(pendingMetadataStore(reopened), secrets);
    await(reopened->sweepStoredSecrets());
    EXPECT_EQ(await(again.loadProfiles()).value(0), xtream("p1"));
    EXPECT_EQ(await(reopened->loadCachedChannels("p1")).value(0).streamUrl, live.streamUrl);
    await(reopened->close());
}
