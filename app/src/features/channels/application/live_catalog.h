#pragma once

#include <functional>

// The Live TV tab's view of a playlist's channels: what is visible once hidden categories are left out,
// the categories, the search documents and filter, and the shelf a category shows. Plain functions on
// plain data, so the search parts run as background jobs and everything is testable as tables.

#include "features/playlists/application/catalog_rules.h"
#include "features/channels/domain/channel.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace kestro {

class AppLocalizations;

// The built-in categories, compared as these exact texts: a playlist group with one of these names is
// taken for the built-in category.
namespace LiveCategory {
inline const QString allChannels = QStringLiteral("All Channels");
inline const QString forYou = QStringLiteral("For You");
inline const QString recentlyWatched = QStringLiteral("Recently Watched");
} // namespace LiveCategory

// Group title to its visible channels in catalog order; the groups in the order they first occur.
struct ChannelGroups {
    QStringList order;
    QHash<QString, QList<Channel>> channels;

    // The group's channels, or null when there is no such group.
    const QList<Channel> *find(const QString &title) const;
};

// The channels whose group is not hidden (the list itself when nothing is hidden) and their groups,
// with the category lists of those groups without and with visible recents (liveCategories): made
// together, once per catalogue, so that a screen showing them only picks one.
struct VisibleLiveCatalog {
    QList<Channel> channels;
    ChannelGroups groups;
    QStringList categories;
    QStringList categoriesWithRecents;
    // Their lower-case forms (foldedLiveCategories), for the category filter.
    QStringList foldedCategories;
    QStringList foldedCategoriesWithRecents;
};

VisibleLiveCatalog visibleLiveCatalog(const QList<Channel> &channels, const QSet<QString> &hidden);

// The recent channels whose group is not hidden, newest first.
QList<Channel> visibleRecentChannels(const QList<Channel> &recents, const QSet<QString> &hidden);

// "All Channels", "For You", "Recently Watched" (only with visible recents), then the groups in order.
QStringList liveCategories(const ChannelGroups &groups, bool hasVisibleRecents);

// Whether `category` is one of liveCategories(groups, hasVisibleRecents), found without going through them.
bool isLiveCategory(const QString &category, const ChannelGroups &groups, bool hasVisibleRecents);

// The categories whose lower-case form contains the trimmed, lower-cased query (all for a blank query).
QStringList filterLiveCategories(const QStringList &categories, const QString &query);
// The same with the lower-case forms made before: folded[i] is categories[i] lower-cased.
QStringList filterLiveCategories(const QStringList &categories, const QStringList &folded, const QString &query);
// The lower-case form of each category, in order.
QStringList foldedLiveCategories(const QStringList &categories);

// The number shown beside a category: visible channels, favourites, visible recents or the group's size.
int liveCategoryCount(const QString &category, const ChannelGroups &groups, int visibleCount, int favoriteCount,
                      int recentCount);

// ---- search

// One channel as the search sees it: its id, its group title and the lower-cased text searched
// (name, group title, original id and normalised id joined by single spaces).
struct ChannelSearchDocument {
    QString id;
    QString groupTitle;
    QString searchText;
};
using ChannelSearchDocuments = QList<ChannelSearchDocument>;

// The documents of a catalog, in catalog order.
ChannelSearchDocuments buildChannelDocuments(const QList<Channel> &channels);

// What the filter job gets: the query (missing reads as empty), the category (missing reads as
// "For You") and the documents.
struct ChannelFilterRequest {
    std::optional<QString> query;
    std::optional<QString> groupTitle;
    ChannelSearchDocuments channels;
};

// The ids of the matching documents, in document order: a document passes the category when the
// category is built in or equals its group title, and matches when its search text contains the
// trimmed, lower-cased query.
QStringList filterChannelIds(const ChannelFilterRequest &request);
// The same matches as their positions in the documents (so in the catalog the documents were made of).
QList<qsizetype> filterChannelPositions(const ChannelFilterRequest &request);

// The search results inside the selected category.
QList<Channel> searchResultsForSelectedGroup(const ChannelGroups &groups, const QList<Channel> &visibleRecents,
                                             const QList<Channel> &results, const QString &category);

// The channel list of the selected category (the guide grid and the desktop column show it).
QList<Channel> guideChannels(const QList<Channel> &favorites, const ChannelGroups &groups, bool queryApplied,
                             const QList<Channel> &visibleRecents, const QList<Channel> &results,
                             const QString &category, const QList<Channel> &visibleChannels);

// ---- shelves

struct ChannelShelf {
    QString title;
    QString subtitle;
    QList<Channel> channels;
};

struct ChannelShelfInputs {
    QList<Channel> favorites;
    ChannelGroups groups;
    QList<Channel> visibleChannels;
    QList<Channel> visibleRecents;
    QList<Channel> searchResults;
    bool queryApplied = false;
    QString selectedCategory;
    // The shown label of a category name (the name itself when none is given).
    std::function<QString(const QString &)> categoryLabel;
};

// The shelves of the browse view: always exactly one, chosen by the selected category.
QList<ChannelShelf> buildChannelShelves(const AppLocalizations &texts, const ChannelShelfInputs &inputs);

// How many cards a shelf shows: 72 at a time.
struct ChannelShelfPaging {
    static constexpr int pageSize = 72;

    static int initialCount(int total) { return std::min(pageSize, total); }
    // A count kept in page storage raises the count, never beyond the total.
    static int restored(int count, std::optional<int> stored, int total);
    static int showMore(int count, int total) { return std::min(count + pageSize, total); }
    // The shelf keeps its count for new inputs only when it still shows the same list: same title,
    // same size, and both empty or both starting with the same channel.
    static bool keepsCount(const QString &oldTitle, const QList<Channel> &oldChannels, const QString &newTitle,
                           const QList<Channel> &newChannels);
};

} // namespace kestro
