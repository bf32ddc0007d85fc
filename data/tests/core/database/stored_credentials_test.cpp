// Playlist credentials against the store: never in the file, every address back exactly, whichever
// store on the file wrote it and whatever happened to the playlist since.
#include "core/database/local_metadata_store.h"
#include "features/sources/data/local_source_profiles_repository.h"
#include "ports/errors.h"
#include "ports/secure_key_value_store.h"

#include "testing/await.h"
#include "testing/catalog_fixtures.h"
#include "testing/fakes/fake_credential_store.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace kestro;
using namespace kestro::testing;

namespace {

// The credentials stand only in their own fields, not in the address; a test that needs them in
// the address overwrites playlistUrl. The id x1 is the playlist under which the tests save and
// delete the catalogue.
SourceProfile xtreamProfile(const QString &password)
{
    SourceProfile profile;
    profile.id = QStringLiteral("x1");
    profile.name = QStringLiteral("Provider");
    profile.playlistUrl = QStringLiteral("http://prov.example:8080");
    profile.username = QStringLiteral("alice");
    profile.password = password;
    return profile;
}

// The password goes into the path as it is, without percent encoding, so it suits only passwords
// that need none: old-pass gives /live/alice/old-pass/7.ts. Host, user name and password must
// match xtreamProfile, or the address would hold no secret of that playlist.
Channel liveChannel(const QString &password)
{
    Channel channel = testChannel(QStringLiteral("7"));
    channel.streamUrl = QStringLiteral("http://prov.example:8080/live/alice/") + password + QStringLiteral("/7.ts");
    return channel;
}

// Each test gets its own folder and its own secrets. Stores opened through open() share both the
// file m.sqlite and the secrets object, so a later store can resolve what an earlier one wrote.
class StoredCredentials : public ::testing::Test {
protected:
    TempDir dir;
    std::shared_ptr<FakeCredentialStore> secrets = std::make_shared<FakeCredentialStore>();

    // A null argument means the fixture's own secrets, not the absence of a keyring; a test
    // without a secure store has to call openWorker with the path alone.
    std::shared_ptr<LocalMetadataStore> open(std::shared_ptr<CredentialStore> with = nullptr)
    {
        return await(LocalMetadataStore::openWorker(dir.file(QStringLiteral("m.sqlite")),
                                                    with ? with : std::shared_ptr<CredentialStore>(secrets)));
    }
    // Reads the raw bytes instead of asking SQLite, so a secret left anywhere in the file would
    // show, not only one in a live row. A file that cannot be opened gives an empty array.
    QByteArray fileBytes() const
    {
        QFile file(dir.file(QStringLiteral("m.sqlite")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(StoredCredentials, EntriesKeepPlayingWithTheCredentialsTheyWereSavedWith)
{
    {
        auto store = open();
        LocalSourceProfilesRepository profiles(pendingMetadataStore(store), secrets);
        // The playlist is saved before the entries, so old-pass already belongs to a stored
        // profile when the favourite and the recent items are written.
        await(profiles.saveProfile(xtreamProfile(QStringLiteral("old-pass"))));
        await(store->setFavoriteChannel(QStringLiteral("7"), true, liveChannel(QStringLiteral("old-pass"))));
        await(store->saveRecentChannel(liveChannel(QStringLiteral("old-pass"))));
        // A logo that only happens to have a segment equal to the password.
        MediaItem title = testMedia(QStringLiteral("m"));
        title.posterUrl = QStringLiteral("http://img.example/old-pass/poster.jpg");
        await(store->saveRecentMediaItem(title));

        // The password changes, then the playlist goes.
        await(profiles.saveProfile(xtreamProfile(QStringLiteral("new-pass"))));
        await(profiles.deleteProfile(QStringLiteral("x1")));
        await(store->close());
    }
    // The poster address holds old-pass as well, so this demands that the segment is kept out of
    // the file there too, although it is no credential; the poster must still come back whole
    // below.
    EXPECT_FALSE(fileBytes().contains("old-pass"));
    EXPECT_FALSE(fileBytes().contains("alice"));

    // A new store on the same file and secrets: the addresses have to be put together again from
    // what was stored, after both the password change and the delete.
    auto store = open();
    // value(0) gives a default Channel when the list is empty, so a lost entry shows as a
    // differing address and not as an access out of range.
    EXPECT_EQ(await(store->loadFavoriteChannels()).value(0).streamUrl, liveChannel(QStringLiteral("old-pass")).streamUrl);
    EXPECT_EQ(await(store->loadRecentChannels()).value(0).streamUrl, liveChannel(QStringLiteral("old-pass")).streamUrl);
    EXPECT_EQ(await(store->loadRecentMediaItems()).value(0).posterUrl,
              QStringLiteral("http://img.example/old-pass/poster.jpg"));
    await(store->close());
}

TEST_F(StoredCredentials, ACatalogueWithoutCredentialsReadsWithoutTheKeyring)
{
    SourceProfile m3u;
    m3u.id = QStringLiteral("m1");
    m3u.name = QStringLiteral("List");
    m3u.playlistUrl = QStringLiteral("http://lists.example/tv.m3u");
    {
        auto store = open();
        await(store->saveProfile(xtreamProfile(QStringLiteral("pw"))));
        await(store->saveProfile(m3u));
        // The channel of m1 carries no credentials, the one of x1 carries alice and pw in its
        // path; the two reads below differ only because of that.
        await(store->saveCachedChannels(QStringLiteral("m1"), {testChannel(QStringLiteral("1"))}));
        await(store->saveCachedChannels(QStringLiteral("x1"), {liveChannel(QStringLiteral("pw"))}));
        await(store->close());
    }
    // Copied after the saves, so it holds the same secrets: the failure expected for x1 comes from
    // the lock and not from a missing entry. Opening the store with it must succeed too.
    auto locked = std::make_shared<FakeCredentialStore>(*secrets);
    locked->failure.set(SecureStoreError(QStringLiteral("The keyring is locked")));
    auto store = open(locked);
    const QList<Channel> channels = await(store->loadCachedChannels(QStringLiteral("m1")));
    ASSERT_EQ(channels.size(), 1);
    EXPECT_EQ(channels[0].streamUrl, testChannel(QStringLiteral("1")).streamUrl);
    // The Xtream catalogue refers to its secrets: its read needs the keyring and says why it failed.
    EXPECT_THROW(await(store->loadCachedChannels(QStringLiteral("x1"))), SecureStoreError);
    await(store->close());
}

TEST_F(StoredCredentials, WithoutASecureStoreAKnownSecretIsNeverWritten)
{
    // Opened directly, because open() would fall back to the fixture's secrets.
    auto store = await(LocalMetadataStore::openWorker(dir.file(QStringLiteral("m.sqlite"))));
    await(store->saveProfile(xtreamProfile(QString()))); // no password: nothing to keep out
    await(store->saveRecentChannel(testChannel(QStringLiteral("1"))));
    // This profile carries the password twice, in its field and in the query of its address. The
    // save must be refused as a whole rather than written with the secret in plain text.
    SourceProfile link = xtreamProfile(QStringLiteral("pw"));
    link.playlistUrl = QStringLiteral("http://prov.example:8080/get.php?username=alice&password=pw");
    EXPECT_THROW(await(store->saveProfile(link)), StateError);
    await(store->close());
    // This covers the first profile as well: its save succeeded with the user name alice, yet the
    // name must not stand in the file.
    EXPECT_FALSE(fileBytes().contains("alice"));
    // Rows without a secret are written as ever.
    auto again = await(LocalMetadataStore::openWorker(dir.file(QStringLiteral("m.sqlite"))));
    // The channel saved before the refused profile is still there, so the refusal cost no earlier
    // row.
    EXPECT_EQ(await(again->loadRecentChannels()).size(), 1);
    await(again->close());
}

namespace {

// Every field of a channel, for comparing lists whole.
QString described(const Channel &c)
{
    // Absent optional values get a marker of their own, so an absent logo does not compare equal
    // to an empty one.
    QString text = QStringList{c.id, c.originalId, c.normalizedId, c.name, c.streamUrl, c.groupTitle,
                               c.logoUrl.value_or(QStringLiteral("<no logo>")),
                               c.sortOrder ? QString::number(*c.sortOrder) : QStringLiteral("<no order>")}
                       .join(u'|');
    if (c.catchup)
        text += QStringLiteral("|%1 %2 %3 %4")
                    .arg(c.catchup->mode)
                    .arg(c.catchup->days)
                    .arg(c.catchup->source.value_or(QStringLiteral("<no source>")))
                    .arg(c.catchup->correction);
    return text;
}

// Keeps the order of the list, so comparing two results also compares how they were sorted.
QStringList described(const QList<Channel> &channels)
{
    QStringList texts;
    for (const Channel &c : channels)
        texts.append(described(c));
    return texts;
}

} // namespace

TEST_F(StoredCredentials, ASavedCatalogueIsServedInHandExactlyAsTheFileReadsItBack)
{
    // The password has characters that encodings treat differently. In the path below it reads
    // p@ss%20w%2Frd, in the queries further down p%40ss+w%2Frd or p%40ss%20w%2Frd, and each
    // address must come back in the very form it was saved in.
    const QString password = QStringLiteral("p@ss w/rd");
    const QString live = QStringLiteral("http://prov.example:8080/live/alice/p@ss%20w%2Frd/");
    // The name also fills the second and third arguments, the third in lower case. Channels 9 and
    // 1 agree in group, order and name, so only the id and the address built from it tell them
    // apart.
    const auto channel = [&](QString id, QString group, std::optional<int> order, QString name) {
        Channel c(id, name, name.toLower(), name, live + id + QStringLiteral(".ts"), group, std::nullopt, order,
                  std::nullopt);
        return c;
    };
    // Groups and names that differ only in case, beyond ASCII, past U+FFFF and in the fullwidth forms;
    // equal orders and absent ones; secrets in every encoding an address can carry.
    QList<Channel> catalogue{
        channel("9", "news", 2, "b"),
        channel("10", "News", 2, "B"),
        channel("2", "NEWS", std::nullopt, "z"),
        channel("11", "Ärger", 1, "x"),
        channel("12", "Zulu", 1, "x"),
        channel("13", QStringLiteral("\U0001F4FA TV"), 1, "x"),
        channel("14", QStringLiteral("\uFF21 wide"), 1, "x"),
        channel("1", "news", 2, "b"),
        channel("15", "Sport", 5, QStringLiteral("Éire")),
        channel("16", "Sport", 5, "eire"),
    };
    // Indexes count from the list above: 3 is channel 11, 4 is 12, 8 is 15 and 9 is 16. They put
    // the secret into a logo, a query address and two catch-up sources.
    catalogue[3].logoUrl = QStringLiteral("http://img.example/logo.png?password=p%40ss+w%2Frd");
    catalogue[4].streamUrl = QStringLiteral("http://prov.example:8080/get.php?username=alice&password=p%40ss%20w%2Frd");
    catalogue[8].catchup = CatchupConfig(QStringLiteral("xc"), 7, live + QStringLiteral("15.ts"), 0);
    catalogue[9].catchup = CatchupConfig(QStringLiteral("default"), 2, live + QStringLiteral("{utc}.ts"), -1.5);

    auto store = open();
    await(store->saveProfile(xtreamProfile(password)));
    await(store->saveCachedChannels(QStringLiteral("x1"), catalogue));
    const QList<Channel> served = await(store->loadCachedChannels(QStringLiteral("x1")));
    ASSERT_EQ(served.size(), catalogue.size());
    // isSharedWith holds only when both strings use the same buffer, which text read from a row
    // would not. Index 2 of the catalogue is channel 2, which has no order and so moves to the
    // front of its group.
    EXPECT_TRUE(served[0].streamUrl.isSharedWith(catalogue[2].streamUrl)) << "the list in hand, not a read of the rows";
    // Both the plain password and its form in the path begin with p@ss, so one search covers the
    // two.
    EXPECT_FALSE(fileBytes().contains("p@ss")) << "the file still holds references only";

    // What the same store and a second one on the file read back.
    const QList<Channel> again = await(store->loadCachedChannels(QStringLiteral("x1")));
    // This store did not save the catalogue, so its answer comes from the rows and is the measure
    // for the other two lists.
    auto reader = open();
    const QList<Channel> read = await(reader->loadCachedChannels(QStringLiteral("x1")));
    EXPECT_EQ(described(served), described(read));
    EXPECT_EQ(described(again), described(read));
    EXPECT_EQ(read[0].id, "2") << "an absent order first within the group";

    // A delete in between leaves nothing in hand; a second save replaces the first.
    await(store->saveCachedChannels(QStringLiteral("x1"), catalogue));
    await(store->deleteProfile(QStringLiteral("x1")));
    EXPECT_TRUE(await(store->loadCachedChannels(QStringLiteral("x1"))).isEmpty());
    // The delete removed the playlist itself, so it has to be saved again before its catalogue.
    await(store->saveProfile(xtreamProfile(password)));
    // A QCoro task starts running at the call, so the save of ten channels is issued before the
    // save of two. The later call must win, whichever is awaited first: 2 channels remain, not 10.
    QCoro::Task<void> first = store->saveCachedChannels(QStringLiteral("x1"), catalogue);
    await(store->saveCachedChannels(QStringLiteral("x1"), catalogue.mid(0, 2)));
    await(std::move(first));
    EXPECT_EQ(await(store->loadCachedChannels(QStringLiteral("x1"))).size(), 2);
    await(reader->close());
    await(store->close());
}
