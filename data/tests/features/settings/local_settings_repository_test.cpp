/*
 * Pins down what the settings repository returns and what text it leaves in the metadata store,
 * run against a database file in a temporary directory. The fixture gives one store to the
 * repository and keeps a handle to it, so a test can write through one side and read through the
 * other. The PIN tests follow a hash from saving through verification to clearing or upgrading,
 * and the last test hands the repository a store that cannot open.
 */
#include "features/settings/data/local_settings_repository.h"

#include "core/database/local_metadata_store.h"
#include "core/database/pending_metadata_store.h"
#include "features/settings/data/settings_keys.h"
#include "ports/errors.h"
#include "testing/await.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

using namespace kestro;
using namespace kestro::testing;

namespace {

// Members are built in declaration order and each needs the one above it: the directory before the
// store opens its file, the store before the repository wraps it. Destruction runs the other way
// round, so the directory object goes last.
class SettingsRepositoryTest : public ::testing::Test {
protected:
    TempDir dir;
    std::shared_ptr<LocalMetadataStore> store = await(LocalMetadataStore::openWorker(dir.file("m.sqlite")));
    // Few iterations keep the tests quick; the format is the same.
    LocalSettingsRepository settings{pendingMetadataStore(store), ParentalPinHasher(1000)};

    // Reads the raw text past the repository. That tells a row that is gone (nullopt) from one
    // whose text merely reads as the default.
    std::optional<QString> stored(const QString &key) { return await(store->readAppSetting(key)); }
};

} // namespace

TEST_F(SettingsRepositoryTest, FreshDatabaseReadsTheDefaults)
{
    EXPECT_EQ(await(settings.loadSelectedSourceProfileId()), std::nullopt);
    EXPECT_FALSE(await(settings.hasParentalPin()));
    EXPECT_TRUE(await(settings.loadHiddenCategories("liveTv")).isEmpty());
    EXPECT_TRUE(await(settings.loadSubtitlesEnabled()));
    EXPECT_EQ(await(settings.loadSubtitleSize()), 64.0);
    EXPECT_EQ(await(settings.loadSubtitleTextColor()), 0xFFFFFFFFu);
    EXPECT_EQ(await(settings.loadSubtitleBackgroundColor()), 0u);
    EXPECT_TRUE(await(settings.loadSubtitleBold()));
    EXPECT_EQ(await(settings.loadLiveStreamFormat()), "default");
    // With nothing stored the locale is English, not nullopt: nullopt is what a stored "system"
    // reads as, so the two cases stay apart.
    EXPECT_EQ(await(settings.loadPreferredLocale()), QLocale(QLocale::English));
}

TEST_F(SettingsRepositoryTest, EverySettingRoundTripsInItsStoredForm)
{
    await(settings.saveSelectedSourceProfileId(QStringLiteral("p1")));
    EXPECT_EQ(await(settings.loadSelectedSourceProfileId()), QStringLiteral("p1"));
    // A null id clears the selection by removing the row, not by storing an empty text.
    await(settings.saveSelectedSourceProfileId(QString()));
    EXPECT_EQ(stored(settings_keys::selectedSourceProfileId), std::nullopt);

    // Sizes are stored as whole numbers, rounded to the nearest with a half going up: 63.6 is
    // written as 64, and 40.5 comes back as 41.
    await(settings.saveSubtitleSize(63.6));
    EXPECT_EQ(stored("subtitle_size"), QStringLiteral("64"));
    await(settings.saveSubtitleSize(40.5));
    EXPECT_EQ(await(settings.loadSubtitleSize()), 41.0);
    // Colours are stored as unsigned decimal numbers. Opaque white is 4294967295, which does not
    // fit a signed 32-bit integer, so the reader has to parse an unsigned or wider type.
    await(settings.saveSubtitleTextColor(0xFFFFFFFFu));
    EXPECT_EQ(stored("subtitle_text_color"), QStringLiteral("4294967295"));
    await(settings.saveSubtitleBackgroundColor(0x80102030u));
    EXPECT_EQ(await(settings.loadSubtitleBackgroundColor()), 0x80102030u);
    await(settings.saveSubtitlesEnabled(false));
    await(settings.saveSubtitleBold(false));
    EXPECT_EQ(stored("subtitles_enabled"), QStringLiteral("false"));
    EXPECT_FALSE(await(settings.loadSubtitlesEnabled()));
    EXPECT_FALSE(await(settings.loadSubtitleBold()));

    // The names are sorted and joined with line breaks, so the same set gives the same text
    // whatever order it is iterated in. Capitals sort first, and "b" and "B" count as two names.
    await(settings.saveHiddenCategories("movies", {"b", "a", "B"}));
    EXPECT_EQ(stored("hidden_categories_movies"), QStringLiteral("B\na\nb"));
    EXPECT_EQ(await(settings.loadHiddenCategories("movies")), QSet<QString>({"a", "b", "B"}));
    EXPECT_TRUE(await(settings.loadHiddenCategories("series")).isEmpty());
    // An empty set removes the row, so it reads the same as a section that was never saved.
    await(settings.saveHiddenCategories("movies", {}));
    EXPECT_EQ(stored("hidden_categories_movies"), std::nullopt);

    await(settings.saveLiveStreamFormat("m3u8"));
    EXPECT_EQ(await(settings.loadLiveStreamFormat()), "m3u8");

    await(settings.savePreferredLocale(std::nullopt));
    EXPECT_EQ(stored("preferred_language_code"), QStringLiteral("system"));
    EXPECT_EQ(await(settings.loadPreferredLocale()), std::nullopt);
    // Only the language part is kept: Egyptian Arabic is written as "ar". The country is lost,
    // which is why the check below compares languages and not whole locales.
    await(settings.savePreferredLocale(QLocale(QLocale::Arabic, QLocale::Egypt)));
    EXPECT_EQ(stored("preferred_language_code"), QStringLiteral("ar"));
    EXPECT_EQ(await(settings.loadPreferredLocale())->language(), QLocale::Arabic);
}

TEST_F(SettingsRepositoryTest, UnreadableValuesReadAsDefaults)
{
    // The reads below see "nan", which Qt parses as a number although it is no usable size, and
    // 99999999999, which is above the 32-bit limit of 4294967295. Both flags default to true, so a
    // text that is neither true nor false must not read as false.
    const std::pair<const char *, const char *> garbage[] = {
        {"subtitle_size", "big"}, {"subtitle_size", "nan"}, {"subtitle_text_color", "white"},
        {"subtitle_text_color", "99999999999"}, {"live_stream_format", "TS"}, {"subtitles_enabled", "no"},
        {"subtitle_bold", ""},
    };
    for (const auto &[key, value] : garbage)
        await(store->writeAppSetting(key, value));
    // The last write of each key stands.
    EXPECT_EQ(await(settings.loadSubtitleSize()), 64.0);
    EXPECT_EQ(await(settings.loadSubtitleTextColor()), 0xFFFFFFFFu);
    EXPECT_EQ(await(settings.loadLiveStreamFormat()), "default");
    EXPECT_TRUE(await(settings.loadSubtitlesEnabled()));
    EXPECT_TRUE(await(settings.loadSubtitleBold()));
}

TEST_F(SettingsRepositoryTest, ParentalPinIsSaltedSlowAndExact)
{
    // With no PIN stored, verification answers false instead of failing, whatever is typed.
    EXPECT_FALSE(await(settings.verifyParentalPin("1234")));
    await(settings.saveParentalPin("1234"));
    EXPECT_TRUE(await(settings.hasParentalPin()));
    const QString first = *stored("parental_pin_hash");
    // The stored text names its scheme and iteration count, here the 1000 given to the fixture's
    // hasher.
    EXPECT_TRUE(first.startsWith("pbkdf2-sha256$1000$")) << first.toStdString();
    EXPECT_FALSE(first.contains("1234"));
    EXPECT_TRUE(await(settings.verifyParentalPin("1234")));
    // The PIN is compared as typed, without trimming: a trailing space makes it a different one.
    EXPECT_FALSE(await(settings.verifyParentalPin("1234 ")));
    EXPECT_FALSE(await(settings.verifyParentalPin("4321")));
    // A new salt each time: the same PIN never gives the same stored text.
    await(settings.saveParentalPin("1234"));
    EXPECT_NE(*stored("parental_pin_hash"), first);

    await(settings.clearParentalPin());
    EXPECT_FALSE(await(settings.hasParentalPin()));
    EXPECT_FALSE(await(settings.verifyParentalPin("1234")));
}

TEST_F(SettingsRepositoryTest, AnOlderUnsaltedPinStillUnlocksAndIsUpgraded)
{
    // The older form is the bare SHA-256 of the PIN in hex, with no scheme prefix and no salt.
    const QString legacy =
        QString::fromLatin1(QCryptographicHash::hash("2468", QCryptographicHash::Sha256).toHex());
    await(store->writeAppSetting("parental_pin_hash", legacy));
    // The wrong PIN has to be tried first, because a successful check rewrites the row. A failed
    // one must leave the old hash as it was, or the right PIN would stop working.
    EXPECT_FALSE(await(settings.verifyParentalPin("1357")));
    EXPECT_EQ(stored("parental_pin_hash"), legacy);
    EXPECT_TRUE(await(settings.verifyParentalPin("2468")));
    EXPECT_TRUE(stored("parental_pin_hash")->startsWith("pbkdf2-sha256$"));
    // This check runs against the upgraded hash, so it shows that the rewrite hashed the PIN that
    // was typed.
    EXPECT_TRUE(await(settings.verifyParentalPin("2468")));
}

TEST_F(SettingsRepositoryTest, ClearsRecentsThroughTheStore)
{
    MediaItem movie;
    movie.id = "m";
    movie.sourceId = "m";
    movie.title = "M";
    movie.category = "C";
    MediaItem series = movie;
    series.id = "s";
    series.type = MediaItemType::series;
    await(store->saveRecentMediaItem(movie));
    await(store->saveRecentMediaItem(series));
    // Given a type, only recents of that type go, so the movie is left. With nullopt the rest goes
    // too.
    await(settings.clearRecentMedia(MediaItemType::series));
    EXPECT_EQ(await(store->loadRecentMediaItems()).size(), 1);
    await(settings.clearRecentMedia(std::nullopt));
    EXPECT_TRUE(await(store->loadRecentMediaItems()).isEmpty());
    await(store->saveRecentChannel(Channel("c", "c", "c", "C", "http://x", "G", std::nullopt, std::nullopt, std::nullopt)));
    await(settings.clearRecentChannels());
    EXPECT_TRUE(await(store->loadRecentChannels()).isEmpty());
}

TEST(SettingsRepository, EveryOperationFailsWhenTheStoreFailedToOpen)
{
    TempDir dir;
    // The open is passed on without being awaited, so its failure does not surface here but in
    // each operation that needs the store, loads and saves alike.
    LocalSettingsRepository settings(pendingMetadataStore(LocalMetadataStore::openWorker(dir.file("no/such/dir/m.sqlite"))));
    try {
        await(settings.loadSubtitleSize());
        FAIL() << "expected an error";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), "Database worker could not start");
    }
    EXPECT_THROW(await(settings.saveSubtitleBold(true)), StateError);
}
