/*
 * Tests the rules that turn a flat channel list into what the live TV screen shows. Hidden groups
 * are taken out first, and the resulting groups then feed the category list, the search and the
 * choice of shelf, while paging and programme labels work on the channels that come out. Nothing
 * here needs a window, a store or a network: inputs are built in memory, mostly from catalog(),
 * and the label test uses a fake clock. Results are mostly compared as id lists, so order counts
 * as much as content.
 */
#include "features/channels/application/live_catalog.h"
#include "features/channels/application/program_labels.h"
#include "features/channels/domain/channel_id_normalizer.h"
#include "l10n/app_localizations.h"

#include "testing/catalog_fixtures.h"
#include "testing/fake_clock.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

using testing::testChannel;

// Reduces channels to ids in list order, so a failed comparison prints something readable.
QStringList idsOf(const QList<Channel> &channels)
{
    QStringList ids;
    for (const Channel &c : channels)
        ids.append(c.id);
    return ids;
}

// The two Sports channels are separated by a Kids one, so a group has to be gathered from
// different places in the list, and first-seen order differs from alphabetical order.
QList<Channel> catalog()
{
    // As the store delivers it: by group, then sort order.
    return {testChannel("n1", "News"), testChannel("n2", "News"), testChannel("s1", "Sports"),
            testChannel("k1", "Kids"), testChannel("s2", "Sports"), testChannel("a1", "Adult")};
}

TEST(LiveCatalog, VisibleCatalogLeavesHiddenGroupsOutAndKeepsFirstSeenGroupOrder)
{
    const QList<Channel> channels = catalog();
    const VisibleLiveCatalog all = visibleLiveCatalog(channels, {});
    // isSharedWith is true when both lists use the same implicitly shared data, so this proves
    // that no copy was made. That is why the catalogue is kept in a variable: a second catalog()
    // call would build another list.
    EXPECT_TRUE(all.channels.isSharedWith(channels)) << "nothing hidden: the list itself";
    EXPECT_EQ(all.groups.order, (QStringList{"News", "Sports", "Kids", "Adult"}));
    EXPECT_EQ(idsOf(*all.groups.find("Sports")), (QStringList{"s1", "s2"}));

    const VisibleLiveCatalog some = visibleLiveCatalog(channels, {"Adult", "Kids"});
    EXPECT_EQ(idsOf(some.channels), (QStringList{"n1", "n2", "s1", "s2"}));
    EXPECT_EQ(some.groups.order, (QStringList{"News", "Sports"}));
    // A hidden group is missing from the lookup as well as from the order, so callers have to
    // expect a null pointer from find.
    EXPECT_EQ(some.groups.find("Kids"), nullptr);
}

TEST(LiveCatalog, CategoriesWithRecentsFavouritesAndTheCategoryFilter)
{
    const QList<Channel> recents{testChannel("a1", "Adult"), testChannel("n2", "News")};
    const QSet<QString> hidden{"Adult"};
    const VisibleLiveCatalog visible = visibleLiveCatalog(catalog(), hidden);
    const QList<Channel> visibleRecents = visibleRecentChannels(recents, hidden);
    // Recents get the same hidden set as the catalogue. Without that, a1 would bring a channel of
    // the hidden Adult group back onto the screen.
    EXPECT_EQ(idsOf(visibleRecents), (QStringList{"n2"}));

    struct Case {
        QList<Channel> recents;
        QStringList expected;
    };
    // The built-in categories come first, then the groups in first-seen order. "Recently Watched"
    // depends on the flag, which is taken from the recents left after hiding.
    const Case cases[] = {
        {visibleRecents, {"All Channels", "For You", "Recently Watched", "News", "Sports", "Kids"}},
        // Recents only in hidden groups: no "Recently Watched".
        {visibleRecentChannels({testChannel("a1", "Adult")}, hidden), {"All Channels", "For You", "News", "Sports", "Kids"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(liveCategories(visible.groups, !c.recents.isEmpty()), c.expected);

    // A playlist group named like a built-in category is that category.
    const VisibleLiveCatalog named = visibleLiveCatalog({testChannel("x", "For You"), testChannel("y", "News")}, {});
    // The "For You" group adds no second entry; the name stands once, in its built-in place.
    EXPECT_EQ(liveCategories(named.groups, false), (QStringList{"All Channels", "For You", "News"}));

    const QStringList categories = liveCategories(visible.groups, true);
    EXPECT_EQ(filterLiveCategories(categories, "  "), categories);
    // The query is trimmed and matched anywhere in the name, ignoring case. "For You" and
    // "Recently Watched" contain no s and drop out, while a blank query, as above, leaves the list
    // whole.
    EXPECT_EQ(filterLiveCategories(categories, " S "), (QStringList{"All Channels", "News", "Sports", "Kids"}));
    EXPECT_EQ(filterLiveCategories(categories, "watch"), (QStringList{"Recently Watched"}));

    // The three numbers are the sizes of the visible list, the favourites and the recents, and a
    // built-in name picks one of them. For Sports the 2 comes from its group, s1 and s2, and Adult
    // gives 0 because hiding removed it.
    EXPECT_EQ(liveCategoryCount("All Channels", visible.groups, 5, 2, 1), 5);
    EXPECT_EQ(liveCategoryCount("For You", visible.groups, 5, 2, 1), 2);
    EXPECT_EQ(liveCategoryCount("Recently Watched", visible.groups, 5, 2, 1), 1);
    EXPECT_EQ(liveCategoryCount("Sports", visible.groups, 5, 2, 1), 2);
    EXPECT_EQ(liveCategoryCount("Adult", visible.groups, 5, 2, 1), 0);
}

// What the screen takes from the visible catalogue instead of going through the categories on every
// rebuild: the two category lists, their lower-case forms for the filter, and the membership check.
TEST(LiveCatalog, CategoryListsComeWithTheCatalogueAndAgreeWithTheirRules)
{
    // The two added groups are the awkward ones: one has the name of a built-in category that is
    // listed conditionally, the other has letters beyond ASCII that must be folded for the filter.
    QList<Channel> channels = catalog();
    channels.append(testChannel("r1", "Recently Watched"));
    channels.append(testChannel("m1", "MÜSIK Ära"));
    for (const QSet<QString> &hidden : {QSet<QString>(), QSet<QString>{"Adult"}}) {
        const VisibleLiveCatalog visible = visibleLiveCatalog(channels, hidden);
        // The ready-made lists must equal what the rule gives when it is run afresh. These are
        // assertions because the loops below take the lists as their reference.
        ASSERT_EQ(visible.categories, liveCategories(visible.groups, false));
        ASSERT_EQ(visible.categoriesWithRecents, liveCategories(visible.groups, true));
        for (const bool recents : {false, true}) {
            const QStringList &list = recents ? visible.categoriesWithRecents : visible.categories;
            const QStringList &folded = recents ? visible.foldedCategoriesWithRecents : visible.foldedCategories;
            // Filtering with the lower-case forms supplied must give the same result as letting
            // the filter work them out. The queries cover empty, blank, padded, upper-case,
            // accented and unmatched text.
            for (const QString query : {"", "  ", " s ", "WATCH", "müsik", "ära", "nothing"})
                EXPECT_EQ(filterLiveCategories(list, folded, query), filterLiveCategories(list, query))
                    << query.toStdString() << " recents " << recents;
            // Membership is exact where the filter ignores case: "müsik ära" is not in the list
            // although "MÜSIK Ära" is. Adult changes its answer between the two hidden sets.
            for (const QString name : {"All Channels", "For You", "Recently Watched", "News", "Adult", "MÜSIK Ära",
                                       "müsik ära", "Missing"})
                EXPECT_EQ(isLiveCategory(name, visible.groups, recents), list.contains(name))
                    << name.toStdString() << " recents " << recents << " hidden " << hidden.size();
        }
    }
}

TEST(LiveCatalog, SearchFilterCases)
{
    Channel bbc("b1", "BBC1.uk", "bbc1uk", "First", "http://x/1.ts", "UK", std::nullopt, 1, std::nullopt);
    Channel news("n1", "n1", "n1", "News", "http://x/2.ts", "Sports", std::nullopt, 2, std::nullopt);
    Channel kids("k1", "k1", "k1", "Cartoons", "http://x/3.ts", "Kids", std::nullopt, 3, std::nullopt);
    const ChannelSearchDocuments documents = buildChannelDocuments({bbc, news, kids});
    ASSERT_EQ(documents.size(), 3);
    // Fixes the order of the joined fields: name, group, original id, normalised id.
    EXPECT_EQ(documents[1].searchText, QStringLiteral("news sports n1 n1"));

    struct Case {
        std::optional<QString> query;
        std::optional<QString> group;
        QStringList expected;
    };
    // "bbc" occurs in neither the name "First" nor the group "UK", so the match has to come from
    // the ids. "n" also occurs in "cartoons", so the Sports case shows that the group narrows the
    // result. "Recently Watched" does not narrow anything here; searchResultsForSelectedGroup does
    // that later.
    const Case cases[] = {
        {"bbc", "All Channels", {"b1"}},            // the original id counts
        {"  BBC1  ", std::nullopt, {"b1"}},         // trimmed, any case; a missing category is "For You"
        {"news sports", "For You", {"n1"}},         // fields joined by one space
        {std::nullopt, "Kids", {"k1"}},             // a missing query matches everything in the category
        {"", "Recently Watched", {"b1", "n1", "k1"}},
        {"n", "Sports", {"n1"}},                    // a group: only its documents
        {"zzz", "All Channels", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(filterChannelIds({c.query, c.group, documents}), c.expected) << c.query.value_or("<none>").toStdString();
}

TEST(LiveCatalog, SearchTextsOfNamesBeyondAsciiAreLowerCasedAsAWhole)
{
    // name, group, original id: each document's text is the four texts joined and lower-cased with
    // the full Unicode rules, whichever of them hold more than ASCII.
    struct Case {
        const char *name;
        const char *group;
        const char *originalId;
        const char *query; // found in that document and in no other
    };
    // The letters matter in different ways. Some change their length in UTF-16 when lowered, as
    // U+0130 does from one unit to two, so a text built in place cannot count on keeping its size.
    // The last query runs across the space between name and group.
    const Case cases[] = {
        {"BBC One HD", "UK", "BBC1.uk", "bbc one"},
        {"ÉCOLE TV", "France", "ecole.fr", "école tv"},
        {"İstanbul Haber", "Türkiye", "IST", "i̇stanbul"}, // U+0130 lowers to i and a combining dot
        {"ΣΚΑΪ", "Ελλάδα", "SKAI.gr", "σκαϊ"},
        {"قناة الجزيرة", "عربي", "AlJazeera.qa", "الجزيرة"},
        {"Straße TV", "DEUTSCHLAND", "strasse.de", "straße tv"}, // ß stays as it is
        {"\u212A Kelvin", "Science", "K1", "k kelvin"},        // the Kelvin sign lowers to ASCII k
        {"📺 MOVIES", "Film", "MOV", "📺 movies"},              // a pair of surrogates
        {"НОВОСТИ 24", "Россия", "NOVOSTI", "новости"},
        {"MiXeD CaSe", "GrOuP", "MIX", "mixed case group"},
    };
    QList<Channel> channels;
    for (const Case &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        const QString id = QString::fromUtf8(c.originalId);
        // The id doubles as the original id, and its normalised form is made with the real
        // normaliser, so the expected text below can be put together from the channel's own
        // fields.
        channels.append(Channel(id, id, normalizeChannelId(id), name, "http://x/" + id + ".ts",
                                QString::fromUtf8(c.group), std::nullopt, std::nullopt, std::nullopt));
    }
    const ChannelSearchDocuments documents = buildChannelDocuments(channels);
    ASSERT_EQ(documents.size(), channels.size());
    // Documents keep the order of the channels, so index i stands for the same entry in cases,
    // channels and documents. Searching by position has to return that index.
    for (qsizetype i = 0; i < channels.size(); ++i) {
        const Channel &c = channels[i];
        const QString joined = c.name + u' ' + c.groupTitle + u' ' + c.originalId + u' ' + c.normalizedId;
        EXPECT_EQ(documents[i].searchText, joined.toLower()) << qPrintable(c.name);
        EXPECT_EQ(documents[i].id, c.id);
        EXPECT_EQ(documents[i].groupTitle, c.groupTitle);
        const QString query = QString::fromUtf8(cases[i].query);
        EXPECT_EQ(filterChannelIds({query, "All Channels", documents}), QStringList{c.id}) << qPrintable(query);
        EXPECT_EQ(filterChannelPositions({query, "All Channels", documents}), QList<qsizetype>{i});
    }
}

TEST(LiveCatalog, ResultsOfTheSelectedCategoryAndGuideChannels)
{
    const VisibleLiveCatalog visible = visibleLiveCatalog(catalog(), {});
    // s2 is placed before s1 on purpose, the reverse of their order in the group, so the checks
    // below can tell result order from group order.
    const QList<Channel> results{testChannel("s2", "Sports"), testChannel("n1", "News"), testChannel("s1", "Sports")};
    const QList<Channel> recents{testChannel("s1", "Sports")};
    const QList<Channel> favorites{testChannel("k1", "Kids")};

    EXPECT_EQ(idsOf(searchResultsForSelectedGroup(visible.groups, recents, results, "All Channels")),
              (QStringList{"s2", "n1", "s1"}));
    // Recents are cut down to those that are also search results; s1 is in both lists.
    EXPECT_EQ(idsOf(searchResultsForSelectedGroup(visible.groups, recents, results, "Recently Watched")),
              (QStringList{"s1"}));
    // A group: its channels in group order.
    EXPECT_EQ(idsOf(searchResultsForSelectedGroup(visible.groups, recents, results, "Sports")), (QStringList{"s1", "s2"}));
    // An unknown group gives an empty list and not the unfiltered results.
    EXPECT_TRUE(searchResultsForSelectedGroup(visible.groups, recents, results, "Missing").isEmpty());

    // The third argument says whether a query is applied. Without one, the results are ignored:
    // "For You" gives the favourites and "All Channels" the 6 visible ones. With one, News shrinks
    // to n1, because n2 is not among the results.
    EXPECT_EQ(idsOf(guideChannels(favorites, visible.groups, false, recents, results, "For You", visible.channels)),
              (QStringList{"k1"}));
    EXPECT_EQ(guideChannels(favorites, visible.groups, false, recents, results, "All Channels", visible.channels).size(), 6);
    EXPECT_EQ(idsOf(guideChannels(favorites, visible.groups, true, recents, results, "News", visible.channels)),
              (QStringList{"n1"}));
}

TEST(LiveCatalog, ShelfChoice)
{
    const AppLocalizations &en = AppLocalizations::forLanguage(AppLanguage::en);
    const AppLocalizations &ar = AppLocalizations::forLanguage(AppLanguage::ar);
    // One set of inputs serves the whole test. The cases change the query flag and the category,
    // so differences between shelves come from those two.
    ChannelShelfInputs inputs;
    const VisibleLiveCatalog visible = visibleLiveCatalog(catalog(), {});
    inputs.groups = visible.groups;
    inputs.visibleChannels = visible.channels;
    inputs.favorites = {testChannel("k1", "Kids")};
    inputs.visibleRecents = {testChannel("s1", "Sports"), testChannel("n1", "News")};
    inputs.searchResults = {testChannel("n2", "News"), testChannel("s1", "Sports")};

    struct Case {
        bool query;
        QString category;
        QString title;
        QString subtitle;
        QStringList ids;
    };
    // With a query, "For You" turns into a general search shelf holding both results, neither of
    // which is a favourite. The other built-in categories keep their titles. The number in the
    // subtitle is the size of the list shown: recents s1 and n1 against results n2 and s1 leave 1.
    const Case cases[] = {
        {true, "For You", "Search results", "2 matching channels", {"n2", "s1"}},
        {true, "All Channels", "All Channels", "2 matching channels in this category", {"n2", "s1"}},
        {true, "Recently Watched", "Recently Watched", "1 matching channels in this category", {"s1"}},
        {false, "For You", "Favorites", "1 favorite channels", {"k1"}},
        {false, "Recently Watched", "Recently Watched", "2 channels in this category", {"s1", "n1"}},
        {false, "All Channels", "All Channels", "6 channels in this category", idsOf(visible.channels)},
        {false, "Sports", "Sports", "2 channels in this category", {"s1", "s2"}},
        {false, "Gone", "Gone", "0 channels in this category", {}},
    };
    for (const Case &c : cases) {
        inputs.queryApplied = c.query;
        inputs.selectedCategory = c.category;
        const QList<ChannelShelf> shelves = buildChannelShelves(en, inputs);
        // One shelf comes back even for the unknown category "Gone", with no channels in it, so
        // the screen still has a title to show.
        ASSERT_EQ(shelves.size(), 1);
        EXPECT_EQ(shelves[0].title, c.title) << c.category.toStdString();
        EXPECT_EQ(shelves[0].subtitle, c.subtitle) << c.category.toStdString();
        EXPECT_EQ(idsOf(shelves[0].channels), c.ids) << c.category.toStdString();
    }
    // With a query, the category's own name in every language; "Recently Watched" unlocalised too.
    inputs.queryApplied = true;
    inputs.selectedCategory = "All Channels";
    EXPECT_EQ(buildChannelShelves(ar, inputs)[0].title, "All Channels");
    // The 2 counts the search results and is written with an ASCII digit in Arabic too.
    EXPECT_TRUE(buildChannelShelves(ar, inputs)[0].subtitle.startsWith("2 "));
    inputs.queryApplied = false;
    inputs.selectedCategory = "Recently Watched";
    EXPECT_EQ(buildChannelShelves(ar, inputs)[0].title, "Recently Watched");
    inputs.selectedCategory = "All Channels";
    // Titles are translated through this callback and stay as they are without it, as the checks
    // above show. The callback hands back names it does not know unchanged.
    inputs.categoryLabel = [&ar](const QString &name) {
        return name == "All Channels" ? ar.text(AppText::allChannels) : name;
    };
    EXPECT_EQ(buildChannelShelves(ar, inputs)[0].title, ar.text(AppText::allChannels));
}

TEST(LiveCatalog, ShelfPaging)
{
    struct Case {
        int total;
        std::vector<int> counts; // initial, then after each "Show More"
    };
    // A page is 72, and the last step is cut to what is left: 145 goes 72, 144, 145. Exactly 72
    // needs no second page, and an empty list starts and ends at 0.
    const Case cases[] = {{200, {72, 144, 200}}, {50, {50}}, {72, {72}}, {0, {0}}, {145, {72, 144, 145}}};
    for (const Case &c : cases) {
        int count = ChannelShelfPaging::initialCount(c.total);
        std::vector<int> seen{count};
        // The loop relies on showMore raising the count while it is below the total; otherwise it
        // would not end.
        while (count < c.total)
            seen.push_back(count = ChannelShelfPaging::showMore(count, c.total));
        EXPECT_EQ(seen, c.counts) << c.total;
    }
    // A stored count is held between the initial count and the total: 500 comes down to 200, 10
    // goes up to 72, and a missing one gives 72.
    EXPECT_EQ(ChannelShelfPaging::restored(72, 144, 200), 144);
    EXPECT_EQ(ChannelShelfPaging::restored(72, 500, 200), 200);
    EXPECT_EQ(ChannelShelfPaging::restored(72, 10, 200), 72);
    EXPECT_EQ(ChannelShelfPaging::restored(72, std::nullopt, 200), 72);

    const QList<Channel> a{testChannel("1"), testChannel("2")};
    const QList<Channel> b{testChannel("1"), testChannel("3")};
    const QList<Channel> c{testChannel("9"), testChannel("2")};
    // The title, the size and the first channel decide, not the whole list. That is why b still
    // counts as the same list although its second channel differs, and two empty lists match as
    // well.
    EXPECT_TRUE(ChannelShelfPaging::keepsCount("News", a, "News", b));
    EXPECT_FALSE(ChannelShelfPaging::keepsCount("News", a, "News", c)) << "another first channel";
    EXPECT_FALSE(ChannelShelfPaging::keepsCount("News", a, "Sports", a));
    EXPECT_FALSE(ChannelShelfPaging::keepsCount("News", a, "News", {testChannel("1")}));
    EXPECT_TRUE(ChannelShelfPaging::keepsCount("News", {}, "News", {}));
}

TEST(ProgramLabels, LazyLabelsOfOneInstantMadeAgainOnlyForANewListOrTimeline)
{
    testing::FakeClock clock;
    const Instant now = clock.nowMicros();
    // Instants are in microseconds, so this is 60 seconds. The programme covers one minute on
    // either side of now.
    const Instant minute = 60'000'000;
    const Channel news = testChannel("n1", "News");
    const Channel quiet = testChannel("q1", "News");
    auto timeline = std::make_shared<EpgTimeline>(EpgTimeline::fromPrograms(
        {EpgProgram::create(news.normalizedId, "Morning news", now - minute, now + minute)}, clock));
    const QList<Channel> visible{news, quiet};

    ProgramLabelsSync sync;
    const auto labels = sync.sync(visible, timeline, clock, "No current EPG data");
    EXPECT_EQ(labels->cachedCount(), 0) << "nothing is worked out before a card asks";
    EXPECT_EQ(labels->value("n1"), QString("Morning news"));
    EXPECT_EQ(labels->value("q1"), QString("No current EPG data"));
    // A channel outside the list gives no value at all, whereas a listed channel without a
    // programme gives the fallback text.
    EXPECT_EQ(labels->value("other"), std::nullopt);
    EXPECT_EQ(labels->keys(), (QStringList{"n1", "q1"}));

    // Time passes and the programme ends: the same list and timeline keep the old labels.
    clock.advanceSeconds(300);
    // Compares shared pointers: the same map comes back. Five minutes on, the programme has been
    // over for four, yet its title stays, because a map belongs to the instant it was made for.
    EXPECT_EQ(sync.sync(visible, timeline, clock, "No current EPG data"), labels);
    EXPECT_EQ(labels->value("n1"), QString("Morning news"));

    // A new timeline object makes a new map at the new instant.
    auto next = std::make_shared<EpgTimeline>(*timeline);
    const auto fresh = sync.sync(visible, next, clock, "No current EPG data");
    EXPECT_NE(fresh, labels);
    EXPECT_EQ(fresh->value("n1"), QString("No current EPG data"));

    // An empty timeline gives an empty map.
    EXPECT_TRUE(sync.sync(visible, std::make_shared<EpgTimeline>(clock), clock, "x")->isEmpty());
}

} // namespace
} // namespace kestro
