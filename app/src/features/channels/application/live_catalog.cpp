/*
 * Turns a playlist's channel list into what the Live TV tab shows. The visible channels are
 * filtered and grouped in one pass, and the category names and their lower-case forms are derived
 * from those groups. Search runs over documents built once per channel: the filter yields
 * positions or ids, and the resulting channels are then narrowed to the selected category. The
 * shelf and guide functions pick a ready list by category name, with an applied query taking
 * precedence. The functions keep no state between calls, so the caller must pass lists that belong
 * to the same catalogue.
 */
#include "features/channels/application/live_catalog.h"

#include "l10n/app_localizations.h"

namespace kestro {

// The pointer leads into the hash itself, so it holds only while these groups live and are not
// changed. Null means an unknown title, which callers treat like an empty group.
const QList<Channel> *ChannelGroups::find(const QString &title) const
{
    const auto it = channels.constFind(title);
    return it == channels.cend() ? nullptr : &it.value();
}

// Filters first, then groups the remaining channels in one pass, then derives the category lists.
// For channels of the groups News, News, Sport, News the order becomes News, Sport, and the hash
// is searched three times for four channels.
VisibleLiveCatalog visibleLiveCatalog(const QList<Channel> &channels, const QSet<QString> &hidden)
{
    VisibleLiveCatalog catalog;
    if (hidden.isEmpty()) {
        // Qt shares the list's storage here, so an unfiltered catalogue costs no copy of the
        // channels.
        catalog.channels = channels;
    } else {
        catalog.channels.reserve(channels.size());
        for (const Channel &channel : channels)
            if (!hidden.contains(channel.groupTitle))
                catalog.channels.append(channel);
    }
    // The store delivers channels ordered by group, so consecutive channels mostly share one group:
    // look the group up only when the title changes.
    QList<Channel> *current = nullptr;
    // Points at a title inside catalog.channels, which is why that list must not change during the
    // loop.
    const QString *currentTitle = nullptr;
    // as_const keeps the loop from detaching the list, which may still share its storage with the
    // caller's.
    for (const Channel &channel : std::as_const(catalog.channels)) {
        if (!currentTitle || channel.groupTitle != *currentTitle) {
            auto it = catalog.groups.channels.find(channel.groupTitle);
            // A title that comes back after another group is found here, so it is not added to the
            // order twice and its channels join the existing list.
            if (it == catalog.groups.channels.end()) {
                catalog.groups.order.append(channel.groupTitle);
                it = catalog.groups.channels.insert(channel.groupTitle, {});
            }
            // An insert may move the hash's values. The pointer is therefore fetched anew at each
            // change of title, and no insert happens while it is in use.
            current = &it.value();
            currentTitle = &channel.groupTitle;
        }
        current->append(channel);
    }
    // Needs the finished groups. The folded lists are made from these very lists, so that an index
    // means the same category in both.
    catalog.categories = liveCategories(catalog.groups, false);
    catalog.categoriesWithRecents = liveCategories(catalog.groups, true);
    catalog.foldedCategories = foldedLiveCategories(catalog.categories);
    catalog.foldedCategoriesWithRecents = foldedLiveCategories(catalog.categoriesWithRecents);
    return catalog;
}

// Keeps the order of the recents given. With nothing hidden the same list is returned, sharing its
// storage.
QList<Channel> visibleRecentChannels(const QList<Channel> &recents, const QSet<QString> &hidden)
{
    if (hidden.isEmpty())
        return recents;
    QList<Channel> visible;
    for (const Channel &channel : recents)
        if (!hidden.contains(channel.groupTitle))
            visible.append(channel);
    return visible;
}

// The built-in names come first, then the groups in order of first occurrence. Without visible
// recents a playlist group called "Recently Watched" is an ordinary group here and is listed at
// its own place.
QStringList liveCategories(const ChannelGroups &groups, bool hasVisibleRecents)
{
    QStringList categories{LiveCategory::allChannels, LiveCategory::forYou};
    if (hasVisibleRecents)
        categories.append(LiveCategory::recentlyWatched);
    // The groups are each listed once already: only a group named like one of the categories above
    // is left out (it is that category).
    const QStringList builtIn = categories;
    // builtIn was copied before any group is added, so each check below compares with two or three
    // names, not with the growing list.
    categories.reserve(builtIn.size() + groups.order.size());
    for (const QString &title : groups.order)
        if (!builtIn.contains(title))
            categories.append(title);
    return categories;
}

bool isLiveCategory(const QString &category, const ChannelGroups &groups, bool hasVisibleRecents)
{
    if (category == LiveCategory::allChannels || category == LiveCategory::forYou)
        return true;
    if (category == LiveCategory::recentlyWatched && hasVisibleRecents)
        return true;
    // "Recently Watched" without visible recents gets here too and counts only when the playlist
    // has a group of that name, in line with liveCategories.
    return groups.find(category) != nullptr;
}

QStringList filterLiveCategories(const QStringList &categories, const QString &query)
{
    // Tested before the call below, so that a blank query does not pay for folding every name.
    if (query.trimmed().isEmpty())
        return categories;
    return filterLiveCategories(categories, foldedLiveCategories(categories), query);
}

// Searches the folded names but returns the original ones through the shared index: the query " Sp
// " becomes "sp", matches a folded "sport" at index 3 and yields categories[3], "Sport".
QStringList filterLiveCategories(const QStringList &categories, const QStringList &folded, const QString &query)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return categories;
    QStringList filtered;
    // The shorter list sets the limit, so neither is read past its end; names without a folded
    // partner are not matched.
    const qsizetype count = std::min(categories.size(), folded.size());
    for (qsizetype i = 0; i < count; ++i)
        if (folded.at(i).contains(needle))
            filtered.append(categories.at(i));
    return filtered;
}

// Gives exactly one entry per category, in the same order, which the index pairing in
// filterLiveCategories relies on.
QStringList foldedLiveCategories(const QStringList &categories)
{
    QStringList folded;
    folded.reserve(categories.size());
    for (const QString &name : categories)
        folded.append(name.toLower());
    return folded;
}

// Built-in names are tested before the groups, so a playlist group with such a name shows the
// built-in count. An unknown category counts 0.
int liveCategoryCount(const QString &category, const ChannelGroups &groups, int visibleCount, int favoriteCount,
                      int recentCount)
{
    if (category == LiveCategory::allChannels)
        return visibleCount;
    if (category == LiveCategory::forYou)
        return favoriteCount;
    if (category == LiveCategory::recentlyWatched)
        return recentCount;
    const QList<Channel> *group = groups.find(category);
    return group ? static_cast<int>(group->size()) : 0;
}

namespace {

// Appends `part` lower-cased where it is ASCII (A to Z become a to z, the rest is copied); returns the
// position after it. Every unit at or above 0x80 is or-ed into `wide`.
char16_t *appendAsciiLowered(char16_t *to, QStringView part, char16_t &wide)
{
    for (const QChar c : part) {
        const char16_t unit = c.unicode();
        // The mask keeps bits 7 to 15: "z" (0x7a) leaves 0, while "é" (0xe9) leaves 0x80. One test
        // of `wide` after all the parts then tells whether any unit was not ASCII.
        wide |= unit & 0xff80u;
        *to++ = (unit >= u'A' && unit <= u'Z') ? char16_t(unit + (u'a' - u'A')) : unit;
    }
    return to;
}

} // namespace

// Makes one document per channel without skipping any, so a position in the result is also the
// position in `channels`.
ChannelSearchDocuments buildChannelDocuments(const QList<Channel> &channels)
{
    ChannelSearchDocuments documents;
    documents.reserve(channels.size());
    for (const Channel &channel : channels) {
        // The four texts joined by spaces and lower-cased. Most are ASCII and lowered here in the same
        // pass; a text with anything else goes through the full Unicode lowering, which maps ASCII the
        // same way, so lowering its ASCII first changes nothing.
        QString text(channel.name.size() + channel.groupTitle.size() + channel.originalId.size() +
                         channel.normalizedId.size() + 3,
                     Qt::Uninitialized);
        // The string starts uninitialised, so the writes below must fill it exactly. Parts of 3,
        // 4, 2 and 2 units with three spaces make 14, the size reserved above.
        char16_t wide = 0;
        char16_t *to = reinterpret_cast<char16_t *>(text.data());
        to = appendAsciiLowered(to, channel.name, wide);
        *to++ = u' ';
        to = appendAsciiLowered(to, channel.groupTitle, wide);
        *to++ = u' ';
        to = appendAsciiLowered(to, channel.originalId, wide);
        *to++ = u' ';
        appendAsciiLowered(to, channel.normalizedId, wide);
        if (wide)
            text = std::move(text).toLower();
        documents.append({channel.id, channel.groupTitle, std::move(text)});
    }
    return documents;
}

namespace {

// For the filter these names stand for every group. Narrowing to the recent channels is left to
// searchResultsForSelectedGroup, since a filter request carries no recents.
bool isBuiltInCategory(const QString &category)
{
    return category == LiveCategory::allChannels || category == LiveCategory::forYou ||
           category == LiveCategory::recentlyWatched;
}

} // namespace

// The query is lowered like the documents, so a plain substring test ignores case. As the texts
// are joined by spaces, a query can span two of them: "one news" finds the channel "One" in the
// group "News".
QList<qsizetype> filterChannelPositions(const ChannelFilterRequest &request)
{
    const QString query = request.query.value_or(QString()).trimmed().toLower();
    // A missing category becomes "For You", which is built in, so the search then covers all
    // groups.
    const QString category = request.groupTitle.value_or(LiveCategory::forYou);
    const bool everyGroup = isBuiltInCategory(category);
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < request.channels.size(); ++i) {
        const ChannelSearchDocument &document = request.channels.at(i);
        if (!everyGroup && document.groupTitle != category)
            continue;
        if (query.isEmpty() || document.searchText.contains(query))
            positions.append(i);
    }
    return positions;
}

QStringList filterChannelIds(const ChannelFilterRequest &request)
{
    QStringList ids;
    for (const qsizetype i : filterChannelPositions(request))
        ids.append(request.channels.at(i).id);
    return ids;
}

namespace {

// Makes the id lookup in keepIds a hash lookup instead of a scan per channel; repeated ids
// collapse into one.
QSet<QString> idsOf(const QList<Channel> &channels)
{
    QSet<QString> ids;
    ids.reserve(channels.size());
    for (const Channel &channel : channels)
        ids.insert(channel.id);
    return ids;
}

// The result follows the order of `channels`; the set only decides which of them stay.
QList<Channel> keepIds(const QList<Channel> &channels, const QSet<QString> &ids)
{
    QList<Channel> kept;
    for (const Channel &channel : channels)
        if (ids.contains(channel.id))
            kept.append(channel);
    return kept;
}

} // namespace

// Which list sets the order depends on the category. Recents keep the order of the results, while
// a group keeps its own: results c, a in a group a, b, c give a, c.
QList<Channel> searchResultsForSelectedGroup(const ChannelGroups &groups, const QList<Channel> &visibleRecents,
                                             const QList<Channel> &results, const QString &category)
{
    if (category == LiveCategory::forYou || category == LiveCategory::allChannels)
        return results;
    if (category == LiveCategory::recentlyWatched)
        return keepIds(results, idsOf(visibleRecents));
    const QList<Channel> *group = groups.find(category);
    // An unknown group, an empty one or an empty result can match nothing, so no id set is built.
    if (!group || group->isEmpty() || results.isEmpty())
        return {};
    return keepIds(*group, idsOf(results));
}

// An applied query wins over the plain lists, even when it found nothing. A category that is
// neither built in nor a known group gives an empty list.
QList<Channel> guideChannels(const QList<Channel> &favorites, const ChannelGroups &groups, bool queryApplied,
                             const QList<Channel> &visibleRecents, const QList<Channel> &results,
                             const QString &category, const QList<Channel> &visibleChannels)
{
    if (queryApplied)
        return searchResultsForSelectedGroup(groups, visibleRecents, results, category);
    if (category == LiveCategory::allChannels)
        return visibleChannels;
    if (category == LiveCategory::forYou)
        return favorites;
    if (category == LiveCategory::recentlyWatched)
        return visibleRecents;
    const QList<Channel> *group = groups.find(category);
    return group ? *group : QList<Channel>();
}

QList<ChannelShelf> buildChannelShelves(const AppLocalizations &texts, const ChannelShelfInputs &inputs)
{
    const QString &category = inputs.selectedCategory;
    ChannelShelf shelf;
    // With a query applied only "For You" gets the general results title; "All Channels" also
    // shows all the results, but under its category name.
    if (inputs.queryApplied) {
        shelf.channels =
            searchResultsForSelectedGroup(inputs.groups, inputs.visibleRecents, inputs.searchResults, category);
        const int n = static_cast<int>(shelf.channels.size());
        if (category == LiveCategory::forYou) {
            shelf.title = texts.text(AppText::searchResults);
            shelf.subtitle = texts.text(AppText::countMatchingChannels, {{u"count", n}});
        } else {
            // The category's own name, built-in names included, unlocalised.
            shelf.title = category;
            shelf.subtitle = texts.text(AppText::countMatchingChannelsInThisCategory, {{u"count", n}});
        }
    } else if (category == LiveCategory::forYou) {
        shelf.channels = inputs.favorites;
        shelf.title = texts.text(AppText::favorites);
        shelf.subtitle = texts.text(AppText::countFavoriteChannels, {{u"count", int(shelf.channels.size())}});
    } else if (category == LiveCategory::recentlyWatched) {
        shelf.channels = inputs.visibleRecents;
        // The same text in every language.
        shelf.title = LiveCategory::recentlyWatched;
        shelf.subtitle = texts.text(AppText::countChannelsInThisCategory, {{u"count", int(shelf.channels.size())}});
    } else {
        // A category that is no longer among the groups leaves the shelf without channels, and the
        // subtitle then counts 0.
        if (category == LiveCategory::allChannels) {
            shelf.channels = inputs.visibleChannels;
        } else if (const QList<Channel> *group = inputs.groups.find(category)) {
            shelf.channels = *group;
        }
        // An empty std::function must not be called, hence the test before the label is asked for.
        shelf.title = inputs.categoryLabel ? inputs.categoryLabel(category) : category;
        shelf.subtitle = texts.text(AppText::countChannelsInThisCategory, {{u"count", int(shelf.channels.size())}});
    }
    return {shelf};
}

// The stored count is capped at the total first and then may only raise the count. With a count of
// 72 and a total of 150, a stored 216 gives 150 and a stored 40 gives 72.
int ChannelShelfPaging::restored(int count, std::optional<int> stored, int total)
{
    if (!stored)
        return count;
    return std::max(count, std::min(*stored, total));
}

bool ChannelShelfPaging::keepsCount(const QString &oldTitle, const QList<Channel> &oldChannels,
                                    const QString &newTitle, const QList<Channel> &newChannels)
{
    if (oldTitle != newTitle || oldChannels.size() != newChannels.size())
        return false;
    // The sizes are equal here, so both lists are empty; first() below needs at least one channel.
    if (oldChannels.isEmpty() || newChannels.isEmpty())
        return true;
    return oldChannels.first().id == newChannels.first().id;
}

} // namespace kestro
