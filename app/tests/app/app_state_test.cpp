// The app-wide state holders through the real container and a database file.
#include "app_container_fixture.h"

#include "features/favorites/data/local_favorites_repository.h"
#include "features/settings/data/settings_keys.h"
#include "testing/catalog_fixtures.h"

#include <QCoro/QCoroFuture>
#include <QPromise>

using kestro::testing::await;
using kestro::testing::testChannel;
using kestro::testing::testMedia;
using kestro::testing::waitUntil;

namespace kestro {
namespace {

// The stored favourites, with a gate that holds the next change and can make it fail: the real
// store has no way to refuse one change and take the next.
class GatedFavorites final : public FavoritesRepository {
public:
    explicit GatedFavorites(PendingMetadataStore store) : _real(std::move(store)) {}

    // Holds one change only. The caller must open the returned gate, otherwise the held change
    // never ends.
    std::shared_ptr<QPromise<bool>> holdNext()
    {
        _gate = std::make_shared<QPromise<bool>>();
        _gate->start();
        return _gate;
    }

    // Holds the next read of the channel ids after the store has answered it.
    std::shared_ptr<QPromise<bool>> holdNextLoad()
    {
        _loadGate = std::make_shared<QPromise<bool>>();
        _loadGate->start();
        return _loadGate;
    }

    // The ids are read before the wait, so a held load later returns an old snapshot that lacks
    // whatever was stored in between.
    QCoro::Task<QSet<QString>> loadFavoriteChannelIds() override
    {
        const QSet<QString> ids = co_await _real.loadFavoriteChannelIds();
        // Taking the gate out of the member means that only this load is held; the next one passes
        // freely.
        if (auto gate = std::exchange(_loadGate, nullptr)) {
            QFuture<bool> opened = gate->future();
            // The value given to this gate is not looked at, so a held load can be delayed but not
            // made to fail.
            co_await opened;
        }
        co_return ids;
    }
    QCoro::Task<QSet<QString>> loadFavoriteMediaIds() override { return _real.loadFavoriteMediaIds(); }
    QCoro::Task<QList<Channel>> loadFavoriteChannels() override { return _real.loadFavoriteChannels(); }
    QCoro::Task<QList<MediaItem>> loadFavoriteMediaItems() override { return _real.loadFavoriteMediaItems(); }
    // The parameters are taken by value because the coroutine may be suspended at the gate after
    // the caller's own objects are gone.
    QCoro::Task<void> setFavoriteChannel(QString id, bool favorite, std::optional<Channel> channel) override
    {
        // The gate comes before the store, so a refused change never reaches the database.
        co_await gate();
        co_await _real.setFavoriteChannel(id, favorite, channel);
    }
    QCoro::Task<void> setFavoriteMediaItem(QString id, bool favorite, std::optional<MediaItem> item) override
    {
        co_await gate();
        co_await _real.setFavoriteMediaItem(id, favorite, item);
    }
    QCoro::Task<void> clearFavoriteChannels() override
    {
        co_await gate();
        co_await _real.clearFavoriteChannels();
    }
    QCoro::Task<void> clearFavoriteMedia() override
    {
        co_await gate();
        co_await _real.clearFavoriteMedia();
    }

private:
    // Lets a change through, holds it, or makes it fail. Without a gate it returns at once.
    QCoro::Task<void> gate()
    {
        // Cleared before the wait, so a change made while this one is held finds no gate. That is
        // how "b" can be stored while "a" still waits.
        auto gate = std::exchange(_gate, nullptr);
        if (!gate)
            co_return;
        QFuture<bool> opened = gate->future();
        // On false the exception leaves through the caller's co_await and skips the store call
        // that follows it.
        const bool pass = co_await opened;
        if (!pass)
            throw StateError(QStringLiteral("Database operation failed"));
    }

    LocalFavoritesRepository _real;
    std::shared_ptr<QPromise<bool>> _gate;
    std::shared_ptr<QPromise<bool>> _loadGate;
};

void open(const std::shared_ptr<QPromise<bool>> &gate, bool pass)
{
    // The result must be added before finish, since a finished promise accepts no more results.
    gate->addResult(pass);
    gate->finish();
}

class AppState : public kestro::testing::AppContainerTest {
protected:
    std::shared_ptr<GatedFavorites> gated;

    // Swaps in a container whose favourites go through the gate. Call it before taking notifiers
    // or repositories, because those of the old container are disposed with it.
    void useGatedFavorites()
    {
        disposeContainer();
        // The factory runs only when the provider is first read, so the repository it makes is
        // passed out through this shared slot.
        auto holder = std::make_shared<std::shared_ptr<GatedFavorites>>();
        container = makeContainer({favoritesRepositoryProvider.overrideWith([holder](Ref ref) {
            *holder = std::make_shared<GatedFavorites>(ref.watch(pendingMetadataStoreProvider));
            return std::shared_ptr<FavoritesRepository>(*holder);
        })});
        // This read runs the factory and fills the slot; without it gated would be null.
        container->read(favoritesRepositoryProvider);
        gated = *holder;
    }
    // Gives an empty list while the ids have not loaded, so a comparison with an empty list does
    // not prove that loading is over.
    QStringList favoriteChannelIds() { return container->read(favoriteChannelIdsProvider).valueOr({}).ordered(); }
};

TEST_F(AppState, AFailedToggleUndoesOnlyItsOwnChangeAndTheStoreAgrees)
{
    useGatedFavorites();
    // Loaded first, so the toggles below act on a complete set. Toggling during the load is a test
    // of its own.
    value(favoriteChannelIdsProvider);
    auto toggles = container->notifier(favoriteChannelIdsProvider);

    const auto refused = gated->holdNext();
    QCoro::Task<void> first = toggles->toggle(QStringLiteral("a"), testChannel("a"));
    EXPECT_EQ(favoriteChannelIds(), QStringList{"a"}) << "shown at once";
    // Finishes while "a" is still held. Going back to the state before "a" would lose "b", so the
    // undo has to take out its own id only.
    await(toggles->toggle(QStringLiteral("b"), testChannel("b")));
    open(refused, false);
    EXPECT_THROW(await(std::move(first)), StateError);
    EXPECT_EQ(favoriteChannelIds(), QStringList{"b"}) << "the later toggle that was stored stays";
    EXPECT_EQ(await(container->read(favoritesRepositoryProvider)->loadFavoriteChannelIds()), QSet<QString>{"b"});

    // A refused removal puts the id back where it stood.
    await(toggles->toggle(QStringLiteral("c"), testChannel("c")));
    await(toggles->toggle(QStringLiteral("d"), testChannel("d")));
    const auto refusedRemoval = gated->holdNext();
    // A removal needs no channel data, only the id.
    QCoro::Task<void> removal = toggles->toggle(QStringLiteral("c"), std::nullopt);
    EXPECT_EQ(favoriteChannelIds(), (QStringList{"b", "d"}));
    open(refusedRemoval, false);
    EXPECT_THROW(await(std::move(removal)), StateError);
    // The place matters: adding "c" again at the end would give b, d, c.
    EXPECT_EQ(favoriteChannelIds(), (QStringList{"b", "c", "d"}));

    // A refused clear brings the cleared ids back and keeps what was added meanwhile.
    const auto refusedClear = gated->holdNext();
    // The clear empties the visible list at once. When it is refused, b, c and d return ahead of
    // "e", which was added while it was pending.
    QCoro::Task<void> clearing = toggles->clearAll();
    EXPECT_TRUE(favoriteChannelIds().isEmpty());
    await(toggles->toggle(QStringLiteral("e"), testChannel("e")));
    open(refusedClear, false);
    EXPECT_THROW(await(std::move(clearing)), StateError);
    EXPECT_EQ(favoriteChannelIds(), (QStringList{"b", "c", "d", "e"}));
    // Compared as a set, because this read of the store carries no order.
    EXPECT_EQ(await(container->read(favoritesRepositoryProvider)->loadFavoriteChannelIds()),
              (QSet<QString>{"b", "c", "d", "e"}));

    await(toggles->clearAll());
    EXPECT_TRUE(favoriteChannelIds().isEmpty());
    EXPECT_TRUE(await(container->read(favoritesRepositoryProvider)->loadFavoriteChannelIds()).isEmpty());
}

TEST_F(AppState, ATogglePressedWhileTheFavouritesLoadWinsOverTheLoadedSet)
{
    // Written to the database before the container is swapped, so the held load has something to
    // find.
    await(LocalFavoritesRepository(container->read(pendingMetadataStoreProvider))
              .setFavoriteChannel(QStringLiteral("a"), true, testChannel("a")));
    useGatedFavorites();
    // The gate has to be set before the first read of the provider, since that read starts the
    // load.
    const auto load = gated->holdNextLoad();
    container->read(favoriteChannelIdsProvider);
    ASSERT_TRUE(container->read(favoriteChannelIdsProvider).isLoading());
    auto toggles = container->notifier(favoriteChannelIdsProvider);
    // Stored after the held load took its snapshot {a}, so "b" survives only if the toggle is
    // applied on top of the loaded set.
    await(toggles->toggle(QStringLiteral("b"), testChannel("b")));
    // Refused while the load runs: it must not come back with the loaded set.
    const auto refused = gated->holdNext();
    QCoro::Task<void> failing = toggles->toggle(QStringLiteral("c"), testChannel("c"));
    open(refused, false);
    EXPECT_THROW(await(std::move(failing)), StateError);

    // The load lands with the set it read before the toggle was stored.
    open(load, true);
    // Before the load lands the list holds "b" alone. Only the loaded set can bring "a", so its
    // arrival marks the end of the load.
    ASSERT_TRUE(waitUntil([&] { return favoriteChannelIds().contains("a"); }));
    EXPECT_EQ(favoriteChannelIds(), (QStringList{"a", "b"}));
    EXPECT_EQ(await(container->read(favoritesRepositoryProvider)->loadFavoriteChannelIds()),
              (QSet<QString>{"a", "b"}));
}

TEST_F(AppState, FavouritesKeepTheirAddedOrderAcrossARestartAndMergeWithTheCatalogue)
{
    auto s = store();
    saveProfile(m3uProfile(QStringLiteral("p"), QStringLiteral("http://127.0.0.1:1/p.m3u")));
    select(QStringLiteral("p"));
    Channel live = testChannel("2");
    // Differs from the name stored with the favourite, so the check after the restart can tell
    // which copy was used.
    live.name = QStringLiteral("Live name");
    await(s->saveCachedChannels(QStringLiteral("p"), {live}));
    MediaItem catalogMovie = testMedia("m1");
    catalogMovie.title = QStringLiteral("Catalogue title");
    await(s->saveCachedMedia(QStringLiteral("p"), MediaItemType::movie, {catalogMovie}));
    // The catalogue rows were written straight to the store, so both providers must read again to
    // see them.
    container->invalidate(availableChannelsProvider);
    container->invalidate(movieCatalogProvider);
    value(favoriteChannelIdsProvider);
    value(favoriteMediaIdsProvider);

    auto channels = container->notifier(favoriteChannelIdsProvider);
    // Added as 3, 2, 1, so that sorting by id would give a different result.
    await(channels->toggle(QStringLiteral("3"), testChannel("3")));
    await(channels->toggle(QStringLiteral("2"), testChannel("2")));
    await(channels->toggle(QStringLiteral("1"), testChannel("1")));
    auto media = container->notifier(favoriteMediaIdsProvider);
    MediaItem stored = testMedia("m1");
    // Set on the stored copy only, so finding it in the merged movie shows where the picture came
    // from, while the title comes from the catalogue.
    stored.posterUrl = QStringLiteral("http://img.example/stored.jpg");
    await(media->toggle(QStringLiteral("m1"), stored));
    await(media->toggle(QStringLiteral("s1"), testMedia("s1", MediaItemType::series)));

    // A new container over the same database stands for a restart: what is kept only in memory is
    // gone.
    disposeContainer();
    container = makeContainer();
    value(sourceProfilesControllerProvider);
    select(QStringLiteral("p"));
    // The merged lists are read without waiting further down, so the sources they combine are
    // loaded first.
    value(availableChannelsProvider);
    value(movieCatalogProvider);
    value(persistedFavoriteChannelsProvider);
    value(persistedFavoriteMediaItemsProvider);
    EXPECT_EQ(value(favoriteChannelIdsProvider).ordered(), (QStringList{"3", "2", "1"}));
    const QList<Channel> favourites = container->read(favoriteChannelsProvider);
    ASSERT_EQ(favourites.size(), 3);
    EXPECT_EQ(favourites[1].name, QStringLiteral("Live name")) << "the live catalogue's channel wins";
    value(favoriteMediaIdsProvider);
    const QList<MediaItem> movies = container->read(favoriteMoviesProvider);
    ASSERT_EQ(movies.size(), 1);
    EXPECT_EQ(movies[0].title, QStringLiteral("Catalogue title"));
    EXPECT_EQ(movies[0].posterUrl, stored.posterUrl);
    // value(0) gives a default item when the list is empty, so a missing series fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(container->read(favoriteSeriesProvider).value(0).id, QStringLiteral("s1"));
}

TEST_F(AppState, RecentsKeepTheNewestDistinctEntriesWithinTheirLimits)
{
    value(recentChannelsProvider);
    auto channels = container->notifier(recentChannelsProvider);
    // The limit is 12, so recording 13 drops "1". Recording "5" again then moves it to the front:
    // 5, 13, 12 and so on down to 2, still 12 entries.
    for (int i = 1; i <= 13; ++i)
        await(channels->record(testChannel(QString::number(i))));
    await(channels->record(testChannel("5")));
    const QList<Channel> recent = value(recentChannelsProvider);
    ASSERT_EQ(recent.size(), 12);
    EXPECT_EQ(recent[0].id, QStringLiteral("5"));
    EXPECT_EQ(recent[1].id, QStringLiteral("13"));
    EXPECT_EQ(recent.constLast().id, QStringLiteral("2")) << "the oldest went";
    EXPECT_EQ(std::count_if(recent.cbegin(), recent.cend(), [](const Channel &c) { return c.id == "5"; }), 1);

    value(recentMediaItemsProvider);
    auto media = container->notifier(recentMediaItemsProvider);
    // Odd numbers are movies, so 25 entries are 13 movies and 12 series. The limit of 24 drops
    // movie 1, and clearing the movies leaves the 12 series.
    for (int i = 1; i <= 25; ++i)
        await(media->record(testMedia(QString::number(i), i % 2 ? MediaItemType::movie : MediaItemType::series)));
    EXPECT_EQ(value(recentMediaItemsProvider).size(), 24);
    await(media->clearType(MediaItemType::movie));
    const QList<MediaItem> left = value(recentMediaItemsProvider);
    EXPECT_EQ(left.size(), 12);
    EXPECT_TRUE(std::all_of(left.cbegin(), left.cend(), [](const MediaItem &m) { return m.type == MediaItemType::series; }));

    disposeContainer();
    container = makeContainer();
    EXPECT_EQ(value(recentChannelsProvider).value(0).id, QStringLiteral("5"));
    EXPECT_EQ(value(recentMediaItemsProvider).size(), 12) << "the store holds what the list shows";
}

TEST_F(AppState, DisplayScaleClampsAndStoresAndItsFirstLoadNeverOverwritesAChoice)
{
    auto s = store();
    struct Case {
        std::optional<QString> stored;
        double expected;
    };
    // The allowed range is 0.7 to 1.2: "2" becomes 1.2 and "0.1" becomes 0.7, while a missing or
    // unreadable value gives 1.0.
    for (const Case &c : {Case{std::nullopt, 1.0}, Case{"2", 1.2}, Case{"abc", 1.0}, Case{"0.85", 0.85}, Case{"0.1", 0.7}}) {
        if (c.stored)
            await(s->writeAppSetting(settings_keys::displayScale, *c.stored));
        else
            await(s->deleteAppSetting(settings_keys::displayScale));
        // Makes the provider start over, so that it reads the value just written.
        container->invalidate(displayScaleProvider);
        EXPECT_EQ(container->read(displayScaleProvider), 1.0) << "1.0 until the stored value is read";
        EXPECT_TRUE(waitUntil([&] { return container->read(displayScaleProvider) == c.expected; }))
            << c.stored.value_or("none").toStdString();
    }

    auto scale = container->notifier(displayScaleProvider);
    await(scale->setScale(0.5));
    EXPECT_EQ(container->read(displayScaleProvider), 0.7);
    // The clamped value is stored and not the 0.5 that was asked for.
    EXPECT_EQ(await(s->readAppSetting(settings_keys::displayScale)), std::optional<QString>("0.7"));
    await(scale->setScale(1));
    // A whole number is stored with its decimal, as "1.0".
    EXPECT_EQ(await(s->readAppSetting(settings_keys::displayScale)), std::optional<QString>("1.0"));

    // A choice made before the stored value arrives stays, whatever the load then reads.
    container->invalidate(displayScaleProvider);
    // This read starts the load that the choice below has to beat.
    container->read(displayScaleProvider);
    QCoro::Task<void> choosing = scale->setScale(1.1);
    // Puts a different value into the store behind the choice, so a load that wrongly won would
    // show 0.8 instead of 1.1.
    QCoro::Task<void> overwriting = s->writeAppSetting(settings_keys::displayScale, QStringLiteral("0.8"));
    await(std::move(choosing));
    await(std::move(overwriting));
    for (int i = 0; i < 5; ++i)
        await(s->readAppSetting(settings_keys::displayScale)); // the load's read has been answered
    QCoreApplication::processEvents();
    EXPECT_EQ(container->read(displayScaleProvider), 1.1);
}

// Each stored language is tried in a fresh container, since the value is loaded once per
// container. German is not among the known languages and gives English.
TEST_F(AppState, TheStoredLanguageLoadsOnceAndKnownLanguagesOnly)
{
    auto settings = container->read(settingsRepositoryProvider);
    struct Case {
        std::optional<QLocale> stored;
        std::optional<QLocale> expected;
    };
    const QList<Case> cases = {
        {QLocale(QLocale::German), QLocale(QLocale::English)},
        {std::nullopt, std::nullopt}, // "system" follows the system language
        {QLocale(QLocale::French), QLocale(QLocale::French)},
    };
    for (const Case &c : cases) {
        await(settings->savePreferredLocale(c.stored));
        disposeContainer();
        container = makeContainer();
        // English stands in until the stored choice has been read.
        EXPECT_EQ(container->read(preferredLocaleProvider), std::optional<QLocale>(QLocale(QLocale::English)));
        EXPECT_TRUE(waitUntil([&] {
            QCoreApplication::processEvents();
            return container->read(preferredLocaleProvider) == c.expected;
        })) << (c.stored ? c.stored->name().toStdString() : "system");
        // The repository is taken again because the previous one belonged to a container that is
        // disposed in the next round.
        settings = container->read(settingsRepositoryProvider);
    }

    // A language chosen before the stored one arrives stays, and is stored.
    await(settings->savePreferredLocale(QLocale(QLocale::Spanish)));
    disposeContainer();
    container = makeContainer();
    container->read(preferredLocaleProvider);
    // Nothing waits for this save, so it and the load started above are under way together.
    container->notifier(preferredLocaleProvider)->setLocale(QLocale(QLocale::Arabic));
    settings = container->read(settingsRepositoryProvider);
    // Queued behind the choice's own save and before the load's read: the load reads Spanish.
    QCoro::Task<void> overwriting = settings->savePreferredLocale(QLocale(QLocale::Spanish));
    await(std::move(overwriting));
    for (int i = 0; i < 5; ++i)
        await(settings->loadPreferredLocale());
    QCoreApplication::processEvents();
    EXPECT_EQ(container->read(preferredLocaleProvider), std::optional<QLocale>(QLocale(QLocale::Arabic)));
}

TEST_F(AppState, SettingsNotifiersPublishAtOnceAndStoreTheirValues)
{
    auto settings = container->read(settingsRepositoryProvider);
    value(liveStreamFormatProvider);
    await(container->notifier(liveStreamFormatProvider)->setFormat(QStringLiteral("m3u8")));
    EXPECT_EQ(value(liveStreamFormatProvider), QStringLiteral("m3u8"));
    EXPECT_EQ(await(settings->loadLiveStreamFormat()), QStringLiteral("m3u8"));

    value(subtitleSettingsProvider);
    auto subtitles = container->notifier(subtitleSettingsProvider);
    subtitles->previewSize(80);
    // A preview changes only the published value; the stored size read on the next line is still
    // 64.
    EXPECT_EQ(value(subtitleSettingsProvider).size, 80);
    EXPECT_EQ(await(settings->loadSubtitleSize()), 64) << "a preview is not stored";
    const SubtitleSettings chosen{false, 48, 0xFFFFFF00u, 0x80000000u, false};
    await(subtitles->save(chosen));
    // Drops the value held in memory, so the comparison below checks what was stored and not what
    // the notifier remembers.
    container->invalidate(subtitleSettingsProvider);
    EXPECT_EQ(value(subtitleSettingsProvider), chosen);

    container->notifier(parentalUnlockProvider)->unlock();
    EXPECT_TRUE(container->read(parentalUnlockProvider));
}

// Leaving a catalogue tab has an effect only while something plays. The first part shows that the
// selected channel stays when nothing does, the second that playback and selection both go.
TEST_F(AppState, LeavingACatalogueTabLetsThePagePlaybackGoAndClearsTheChannel)
{
    auto tabs = container->notifier(shellTabProvider);
    auto playback = container->read(playbackControllerProvider);
    auto *engine = engines.back();
    // Nothing plays: leaving a catalogue tab only changes the tab; the channel chosen there stays.
    for (const int tab : {2, 3, 4}) {
        // Names the tab in a failure message, as the same checks run for each of the three.
        SCOPED_TRACE(tab);
        tabs->select(tab);
        container->notifier(selectedChannelProvider)->set(testChannel("7"));
        tabs->select(1);
        // These checks expect that nothing happens, so a stop or a clearing begun by the switch
        // first gets a few turns to show itself.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(container->read(shellTabProvider), 1);
        EXPECT_FALSE(engine->calls.contains("stop"));
        // Stops the test when the channel is missing, because the next line dereferences it.
        ASSERT_TRUE(container->read(selectedChannelProvider).has_value());
        EXPECT_EQ(container->read(selectedChannelProvider)->id, QStringLiteral("7"));
    }

    tabs->select(2);
    await(playback->playChannel(testChannel("1")));
    container->notifier(selectedChannelProvider)->set(testChannel("1"));
    // Selecting the tab that is already shown does not count as leaving it, so the playing channel
    // stays selected.
    tabs->select(2); // the tab that is shown: nothing
    QCoreApplication::processEvents();
    EXPECT_TRUE(container->read(selectedChannelProvider).has_value());
    tabs->select(0);
    EXPECT_TRUE(waitUntil([&] { return !container->read(selectedChannelProvider).has_value(); }));
    EXPECT_TRUE(waitUntil([&] { return engine->calls.contains("stop"); })) << "the page's playback stops";
}

} // namespace
} // namespace kestro
