/*
 * Checks that favourites written through the repository survive closing and reopening the store's
 * file, newest first, and that each write is reported once. Channels and media share ids here but
 * are kept apart, so removing or clearing one kind must leave the other to its own calls.
 */
#include "features/favorites/data/local_favorites_repository.h"

#include "testing/catalog_fixtures.h"
#include "core/database/local_metadata_store.h"
#include "testing/await.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

using namespace kestro;
using namespace kestro::testing;

TEST(LocalFavoritesRepository, KeepsTheOrderOfAddingAcrossARestartAndReportsChanges)
{
    TempDir dir;
    QStringList expected;
    {
        auto store = await(LocalMetadataStore::openWorker(dir.file("m.sqlite")));
        int changes = 0;
        store->onFavoritesChanged = [&] { ++changes; };
        LocalFavoritesRepository favorites(pendingMetadataStore(store));
        for (int i = 0; i < 30; ++i) {
            const QString id = QString::number(i);
            await(favorites.setFavoriteChannel(id, true, testChannel(id)));
            await(favorites.setFavoriteMediaItem(id, true, testMedia(id)));
            // The lists load newest first, so the expected order grows at the front: 29, 28, and
            // so on down to 0.
            expected.prepend(id);
        }
        await(favorites.setFavoriteChannel("5", false, std::nullopt));
        expected.removeOne("5");
        // 30 channels and 30 media items added, plus one removal.
        EXPECT_EQ(changes, 61);
        await(store->close());
    }
    auto store = await(LocalMetadataStore::openWorker(dir.file("m.sqlite")));
    LocalFavoritesRepository favorites(pendingMetadataStore(store));
    QStringList channelIds;
    for (const Channel &channel : await(favorites.loadFavoriteChannels()))
        channelIds << channel.id;
    EXPECT_EQ(channelIds, expected);
    EXPECT_EQ(await(favorites.loadFavoriteMediaItems()).first().id, "29");
    EXPECT_EQ(await(favorites.loadFavoriteChannelIds()).size(), 29);
    // Still 30: removing channel "5" did not touch the media item with the same id.
    EXPECT_EQ(await(favorites.loadFavoriteMediaIds()).size(), 30);
    await(favorites.clearFavoriteChannels());
    await(favorites.clearFavoriteMedia());
    EXPECT_TRUE(await(favorites.loadFavoriteChannelIds()).isEmpty());
    EXPECT_TRUE(await(favorites.loadFavoriteMediaIds()).isEmpty());
}
