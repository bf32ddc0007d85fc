/*
 * Covers the path from TMDB data to the cards under a title: suggestions are merged, deduplicated
 * and capped, matched against the downloaded library, then opened directly or through a version
 * chooser. The sections wait on the fixture's fake timers, so a test lets the delay be scheduled,
 * fires it by hand and then waits for the result. The catalog is downloaded before sections that
 * need matches are built. The closing test compares rendered pixels with the colours a local image
 * server handed out.
 */
#include "library_xtream_fixture.h"

#include "features/library/application/tmdb_suggestions.h"
#include "features/library/presentation/media_card.h"
#include "features/library/presentation/media_details_navigation.h"
#include "features/library/presentation/tmdb_enrichment_sections.h"
#include "features/library/presentation/title_version_dialog.h"
#include "grid/catalog_grid.h"
#include "images/network_image_loader.h"
#include "library/actor_works_dialog.h"
#include "testing/picture_checks.h"
#include "testing/screenshots.h"
#include "text/kestro_label.h"

#include <QJsonArray>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

using namespace kestro;
using namespace kestro::testing;

namespace {

// An empty name becomes "T" and the id, so title(3) is "T3". The year stays unset; tests that look
// for Heat or Arrival in the library add it themselves.
TmdbContent title(qint64 id, const QString &name = {}, MediaItemType type = MediaItemType::movie)
{
    TmdbContent content;
    content.id = id;
    content.title = name.isEmpty() ? QStringLiteral("T%1").arg(id) : name;
    content.type = type;
    return content;
}

// Preserves the order, which the deduplication test relies on to see that first occurrences win.
QList<qint64> idsOf(const QList<TmdbContent> &titles)
{
    QList<qint64> ids;
    for (const TmdbContent &t : titles)
        ids.push_back(t.id);
    return ids;
}

// The same shape serves as a recommendation and as an entry in a person's works.
QJsonObject movieJson(qint64 id, const QString &name, const QString &year)
{
    return {{"id", id}, {"type", "movie"}, {"title", name}, {"year", year}};
}


} // namespace

TEST(TmdbSuggestionRules, DedupeKeepsFirstOccurrencesAndCapsAtTwenty)
{
    // The three lists are joined in the order recommendations, similar, lead actor. The second 2
    // and the second 1 are dropped, leaving 1, 2, 3, 4.
    TmdbEnrichment enrichment;
    enrichment.recommendations = {title(1), title(2)};
    enrichment.similar = {title(2), title(3)};
    enrichment.leadActorContent = {title(1), title(4)};
    EXPECT_EQ(idsOf(enrichmentSuggestions(enrichment)), (QList<qint64>{1, 2, 3, 4}));

    QList<TmdbContent> many;
    for (int i = 1; i <= 30; ++i)
        many.push_back(title(i));
    // Of thirty distinct titles the first twenty stay, so the last id is 20.
    const QList<TmdbContent> capped = dedupeSuggestions(many);
    ASSERT_EQ(capped.size(), 20);
    EXPECT_EQ(capped.first().id, 1);
    EXPECT_EQ(capped.last().id, 20);
    // Repeats do not count against the cap.
    QList<TmdbContent> repeated = {title(1), title(1), title(1)};
    // The list now holds 33 entries. Cutting to 20 before removing repeats would leave ids 1 to
    // 17, just 17 titles; the expected 20 shows that the cap counts distinct ones.
    repeated += many;
    EXPECT_EQ(dedupeSuggestions(repeated).size(), 20);

    // The type belongs in the key because TMDB numbers movies and series separately, so one id can
    // stand for both.
    EXPECT_EQ(suggestionItemsKey({title(603), title(1399, {}, MediaItemType::series)}), QStringLiteral("603:movie|1399:series"));
    EXPECT_EQ(tmdbWorkKey(title(603)), QStringLiteral("MediaItemType.movie:603"));
    // The two key functions have to agree for the same title, or a lookup made with one would miss
    // what the other stored.
    EXPECT_EQ(tmdbWorkKey(title(603)), actorWorkKey(title(603)));
}

// Adds two helpers to the library fixture: one to run delays by hand, one to put a suggestion
// section on the page.
class TmdbSectionsViews : public LibraryXtreamTest {
protected:
    // Fires the fake timers until none is pending.
    void fireTimers()
    {
        // Events are processed after each timer, so work it queued can run and start further
        // timers. The limit of 20 ends the loop even if a timer keeps starting itself again.
        for (int i = 0; i < 20 && timers.fireNext(); ++i)
            QCoreApplication::processEvents();
    }
    // Call it once per window, since it installs a layout on the page and a widget accepts just
    // one. The page owns the section.
    SuggestionSection *suggestions(const QList<TmdbContent> &items)
    {
        auto *section = new SuggestionSection(QStringLiteral("You May Also Like"), items, window->page);
        auto *column = new QVBoxLayout(window->page);
        column->addWidget(section);
        // The stretch takes up the spare height, so the section stays at the top.
        column->addStretch(1);
        window->page->show();
        return section;
    }
};

// Follows three suggestions with two, one and no library matches through checking, matching and
// tapping.
TEST_F(TmdbSectionsViews, SuggestionsAreMatchedAgainstTheLibraryAndOpenDetailsOrTheChooser)
{
    // Collects the details pages asked for through the routes, so it has to exist before the first
    // card is activated.
    OpenedDetails opened(*routes);
    download(HomeCatalogSection::movies);
    Navigator &navigator = showWindow();
    TmdbContent heat = title(949, QStringLiteral("Heat"));
    heat.year = QStringLiteral("1995");
    TmdbContent arrival = title(329865, QStringLiteral("Arrival"));
    arrival.year = QStringLiteral("2016");
    const TmdbContent unknown = title(5, QStringLiteral("Nowhere Title"));
    SuggestionSection *section = suggestions({heat, arrival, unknown});
    EXPECT_TRUE(section->isChecking());
    // The delay is scheduled asynchronously; firing timers before one is pending would do nothing.
    ASSERT_TRUE(waitUntil([&] { return timers.pendingCount() > 0; }));
    EXPECT_EQ(timers.delays().last(), std::chrono::milliseconds(700));
    // Still checking: every chip says so and no card opens anything.
    const auto *cards = &section->rail()->items();
    ASSERT_EQ(cards->size(), 3);
    EXPECT_EQ(section->painter()->entries()[0].checking, true);
    EXPECT_FALSE(static_cast<RailCardView *>(cards->at(1))->isTappable());

    fireTimers();
    ASSERT_TRUE(waitUntil([&] { return !section->isChecking(); }));
    EXPECT_EQ(section->matches().value(949).size(), 2);
    EXPECT_EQ(section->matches().value(329865).size(), 1);
    // Holds both for an empty entry and for a missing one, as value() returns an empty list for an
    // unknown id.
    EXPECT_TRUE(section->matches().value(5).isEmpty());
    const QList<TmdbCardEntry> entries = section->painter()->entries();
    EXPECT_TRUE(entries[0].available);
    EXPECT_FALSE(entries[2].available);
    // An unmatched title must end up neither available nor checking, otherwise its chip would go
    // on saying that the search is running.
    EXPECT_FALSE(entries[2].checking);
    // Fetched again after matching, so the taps below go to the cards the rail holds now.
    cards = &section->rail()->items();
    EXPECT_FALSE(static_cast<RailCardView *>(cards->at(2))->isTappable());

    // One match opens its details directly.
    static_cast<RailCardView *>(cards->at(1))->activate();
    ASSERT_TRUE(waitUntil([&] { return opened.items.size() == 1; }));
    EXPECT_EQ(opened.items[0].title, QStringLiteral("Arrival"));

    // Two matches ask which version first.
    static_cast<RailCardView *>(cards->at(0))->activate();
    TitleVersionGrid *chooser = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (chooser = navigator.findChild<TitleVersionGrid *>()) != nullptr; }));
    ASSERT_EQ(chooser->items().size(), 2);
    // Noted before the choice, so the last check does not touch the chooser after it has been
    // used.
    const QString second = chooser->items()[1].id;
    chooser->choose(1);
    ASSERT_TRUE(waitUntil([&] { return opened.items.size() == 2; }));
    EXPECT_EQ(opened.items[1].id, second);
}

// Replaces the suggestions during the first delay and checks that the result belongs to the
// replacement alone.
TEST_F(TmdbSectionsViews, OnlyTheNewestResolveSetsTheChips)
{
    download(HomeCatalogSection::movies);
    showWindow();
    TmdbContent heat = title(949, QStringLiteral("Heat"));
    heat.year = QStringLiteral("1995");
    SuggestionSection *section = suggestions({title(5, QStringLiteral("Nowhere Title"))});
    ASSERT_TRUE(waitUntil([&] { return timers.pendingCount() > 0; }));
    // New suggestions while the first resolve waits its delay.
    section->setItems({heat});
    section->setItems({heat}); // the same list changes nothing
    // Accepts either two timers pending together or two delays recorded so far, so it does not
    // matter whether the first timer is still waiting.
    ASSERT_TRUE(waitUntil([&] { return timers.pendingCount() >= 2 || timers.delays().size() >= 2; }));
    fireTimers();
    ASSERT_TRUE(waitUntil([&] { return !section->isChecking(); }));
    EXPECT_EQ(section->items().size(), 1);
    EXPECT_EQ(section->matches().value(949).size(), 2);
    // contains() is stricter than an empty value(): the id of the replaced list must have no entry
    // at all.
    EXPECT_FALSE(section->matches().contains(5));
}

// Covers the start delay, the message for an unmatched title, and the width at which cast and
// suggestions move from side by side to stacked.
TEST_F(TmdbSectionsViews, AnUnmatchedEnrichmentShowsOnlyItsShellAndAMatchedOneArrangesByWidth)
{
    const MediaItem show = series();
    // Cast data is sent along on purpose: an unmatched answer must not lead to a cast section even
    // when it has people in it.
    service.setTmdbEnrichment(QJsonObject{{"matched", false},
                                          {"cast", QJsonArray{QJsonObject{{"id", 1}, {"name", "Someone"}}}}});
    showWindow({1280, 800});
    auto *sections = new TmdbEnrichmentSections(show, window->page);
    // The widget is in no layout here, so it gets its size by hand.
    sections->resize(1200, 600);
    window->page->show();
    EXPECT_FALSE(sections->isVisible()) << "nothing before the start delay";
    ASSERT_TRUE(waitUntil([&] { return timers.pendingCount() > 0; }));
    EXPECT_EQ(timers.delays().last(), std::chrono::milliseconds(150));
    fireTimers();
    ASSERT_TRUE(waitUntil([&] {
        // The shell is tested first because it can still be null while the answer is on its way.
        return sections->stateShell() && sections->stateShell()->findChild<KestroLabel *>(QStringLiteral("enrichment-message"));
    }));
    EXPECT_EQ(sections->stateShell()->findChild<KestroLabel *>(QStringLiteral("enrichment-message"))->text(),
              QStringLiteral("No confident catalog match was found for this title."));
    EXPECT_EQ(sections->castSection(), nullptr);

    // A matched title with cast and suggestions: side by side from 960 wide, stacked below.
    window.reset();
    // The window goes before the container its widgets read from. A new container starts without
    // the state built up from the unmatched answer, so the same series can be loaded again as
    // matched.
    disposeContainer();
    container = makeContainer();
    service.setTmdbEnrichment(QJsonObject{
        {"matched", true},
        {"cast", QJsonArray{QJsonObject{{"id", 1}, {"name", "Someone"}, {"character", "Lead"}}}},
        {"recommendations", QJsonArray{movieJson(949, "Heat", "1995")}}});
    // The two sides of the limit: 960 is the smallest width with the sections side by side, 959
    // the largest with them stacked.
    for (const int width : {960, 959}) {
        showWindow({width, 800});
        auto *matched = new TmdbEnrichmentSections(show, window->page);
        window->page->show();
        fireTimers();
        ASSERT_TRUE(waitUntil([&] {
            // Fired on every pass, because more than one delay is involved and a later one may be
            // scheduled only after an earlier one has run.
            fireTimers();
            return matched->castSection() && matched->suggestionSection();
        }));
        EXPECT_EQ(matched->sideBySide(), width >= 960) << width;
        window.reset();
    }
}

// Taps two people in a row and expects a single dialog, then checks which works can be selected
// and that a tap works again after closing.
TEST_F(TmdbSectionsViews, ASecondTapWhileAnActorsWorksAreOpenIsIgnored)
{
    download(HomeCatalogSection::movies);
    service.setPersonWorks(QJsonObject{{"items", QJsonArray{movieJson(949, "Heat", "1995"), movieJson(7, "Ronin", "1998")}}});
    Navigator &navigator = showWindow();
    CastSection *cast = new CastSection({TmdbPerson{1, QStringLiteral("Robert"), QStringLiteral("Neil"), std::nullopt},
                                         TmdbPerson{2, QStringLiteral("Al"), std::nullopt, std::nullopt}},
                                        false, window->page);
    window->page->show();
    // The depth is compared with this starting value, so the test does not depend on how many
    // pages the window begins with.
    const int depth = navigator.depth();
    cast->openPerson(0);
    // Comes straight after the first tap, with no events processed by the test in between, so the
    // guard must already be in place before the dialog can be found.
    cast->openPerson(1);
    ActorWorksDialog *works = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (works = navigator.findChild<ActorWorksDialog *>()) != nullptr; }));
    EXPECT_EQ(navigator.depth(), depth + 1);
    EXPECT_EQ(navigator.findChildren<ActorWorksDialog *>().size(), 1);
    ASSERT_TRUE(waitUntil([&] { return works->isLoaded(); }));
    ASSERT_EQ(works->works().size(), 2);
    // Heat is in the library, Ronin is not.
    ASSERT_TRUE(works->availableKeys());
    EXPECT_TRUE(works->canSelect(works->works()[0]));
    EXPECT_FALSE(works->canSelect(works->works()[1]));
    navigator.pop();
    // Closing is noticed asynchronously, and a tap made while the works still count as open would
    // be ignored.
    ASSERT_TRUE(waitUntil([&] { return !cast->isWorksOpen(); }));
    // Closed: the next tap opens again.
    cast->openPerson(1);
    ASSERT_TRUE(waitUntil([&] { return navigator.findChild<ActorWorksDialog *>() != nullptr; }));
    navigator.pop();
}

// Pictures of the cast and the suggestions of a title, in English and in Arabic.
TEST_F(TmdbSectionsViews, CastAndSuggestionsInEnglishAndArabic)
{
    LoopbackServer images;
    // Each picture is one plain colour, so a card's picture can be recognised by the share of that
    // colour in its area.
    const QList<QColor> colors = {QColor(170, 90, 60), QColor(60, 130, 170), QColor(120, 160, 80), QColor(150, 70, 150)};
    for (int i = 0; i < colors.size(); ++i) {
        serveImage(images, QStringLiteral("/profile/%1.png").arg(i).toUtf8(), colors[i], {185, 278});
        // Posters take the colours in reverse: poster 0 has colour 3, while profile 0 has colour
        // 0. A profile and a poster with the same number therefore never look alike, and a mix-up
        // shows.
        serveImage(images, QStringLiteral("/poster/%1.png").arg(i).toUtf8(), colors[3 - i], {240, 360});
    }
    download(HomeCatalogSection::movies);
    const MediaItem show = series();
    QJsonArray cast;
    const QStringList names = {QStringLiteral("Robert Avery"), QStringLiteral("Valentina Marquez-Holloway"),
                               QStringLiteral("Sam Okafor"), QStringLiteral("Lin Zhou"), QStringLiteral("Pat Doe")};
    for (int i = 0; i < names.size(); ++i) {
        QJsonObject person{{"id", i + 1}, {"name", names[i]}, {"character", QStringLiteral("Role %1").arg(i + 1)}};
        // Five people share four pictures, so the fifth gets no address and tests the card without
        // a picture. The recommendations below do the same.
        if (i < colors.size())
            person.insert("profileUrl", images.url(QStringLiteral("/profile/%1.png").arg(i)));
        cast.append(person);
    }
    QJsonArray recommendations;
    const QList<std::pair<QString, QString>> titles = {{"Heat", "1995"}, {"Arrival", "2016"}, {"Ronin", "1998"},
                                                       {"Collateral", "2004"}, {"Thief", "1981"}};
    for (int i = 0; i < titles.size(); ++i) {
        // This local variable hides the helper function title() inside the loop.
        QJsonObject title = movieJson(900 + i, titles[i].first, titles[i].second);
        if (i < colors.size())
            title.insert("posterUrl", images.url(QStringLiteral("/poster/%1.png").arg(i)));
        recommendations.append(title);
    }
    service.setTmdbEnrichment(QJsonObject{{"matched", true}, {"cast", cast}, {"recommendations", recommendations}});
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::ar}) {
        Navigator &navigator = showWindow({1280, 800}, language);
        auto *sections = new TmdbEnrichmentSections(show, window->page);
        auto *column = new QVBoxLayout(window->page);
        column->addWidget(sections);
        column->addStretch(1);
        window->page->show();
        ASSERT_TRUE(waitUntil([&] {
            fireTimers();
            return sections->suggestionSection() && !sections->suggestionSection()->isChecking();
        }));
        // The picture is taken once no image request is pending; an earlier one could catch cards
        // whose picture had not arrived.
        const QImage picture =
            steadyPicture(&navigator, [] { return NetworkImageLoader::instance().pendingRequests() == 0; });
        saveScreenshot(picture, QStringLiteral("library_cast_suggestions_1280x800_") +
                                    (language == AppLanguage::en ? QStringLiteral("en") : QStringLiteral("ar")));

        const bool arabic = language == AppLanguage::ar;
        SCOPED_TRACE(arabic ? "ar" : "en");
        // Side by side at this width, the cast first in the reading direction.
        CastSection *castSection = sections->castSection();
        SuggestionSection *suggestionSection = sections->suggestionSection();
        ASSERT_TRUE(castSection && castSection->isVisible() && suggestionSection->isVisible());
        EXPECT_TRUE(sections->sideBySide());
        // Areas are measured relative to the navigator, the widget that was pictured, so they can
        // be used directly on the image.
        const QRect castArea = areaIn(&navigator, castSection);
        const QRect suggestionArea = areaIn(&navigator, suggestionSection);
        EXPECT_FALSE(castArea.intersects(suggestionArea));
        EXPECT_EQ(castArea.center().x() < suggestionArea.center().x(), !arabic) << "the cast comes first";
        // Each card in view shows its own picture (the colour served for it), a card without one none of
        // them; the cards follow the reading direction.
        // The number in a picture's address ("/profile/2.png").
        const auto numberOf = [](const QString &url) { return QUrl(url).fileName().section(u'.', 0, 0).toInt(); };
        // Takes one expected colour per card, or none for a card without a picture. An ASSERT that
        // fails in here leaves the lambda, not the test, so the other rail is still checked.
        const auto checkRail = [&](HorizontalRail *rail, const QList<std::optional<QColor>> &pictures, const char *what) {
            SCOPED_TRACE(what);
            ASSERT_EQ(rail->items().size(), pictures.size());
            const QRect view = areaIn(&navigator, rail->scrollArea()->viewport());
            int inView = 0;
            for (int i = 0; i < rail->items().size(); ++i) {
                const QRect card = areaIn(&navigator, rail->items()[i]);
                if (i > 0) {
                    // From left to right each card starts further right than the one before it; in
                    // Arabic the comparison must be false.
                    EXPECT_EQ(card.left() > areaIn(&navigator, rail->items()[i - 1]).left(), !arabic) << i;
                }
                // A card partly scrolled out of view would give a misleading colour share, so its
                // pixels are skipped, though its position was checked above.
                if (!view.contains(card))
                    continue;
                ++inView;
                if (const std::optional<QColor> colour = pictures[i]) {
                    // Over 15 percent is enough, as the picture need not fill the card; the 8 is
                    // the tolerance passed for the colour comparison.
                    EXPECT_GT(colourShare(picture, card, *colour, 8), 0.15) << "card " << i << " without its picture";
                } else {
                    for (const QColor &other : colors)
                        EXPECT_LT(colourShare(picture, card, other, 8), 0.01) << "card " << i << " with a picture not its own";
                }
            }
            // Without this, a rail with no card fully in view would pass with no pixels compared.
            EXPECT_GE(inView, 2) << "cards in view";
        };
        QList<std::optional<QColor>> profiles, posters;
        for (const TmdbPerson &person : castSection->cast())
            profiles.append(person.profileUrl ? std::optional(colors.at(numberOf(*person.profileUrl))) : std::nullopt);
        // Undoes the reversal used when serving: "/poster/1.png" gives 3 - 1, so colour 2. The
        // expected list follows the order of the section's items, which is the order of its cards.
        for (const TmdbContent &item : suggestionSection->items())
            posters.append(item.posterUrl ? std::optional(colors.at(3 - numberOf(*item.posterUrl))) : std::nullopt);
        checkRail(castSection->rail(), profiles, "cast");
        checkRail(suggestionSection->rail(), posters, "suggestions");
        window.reset();
    }
}
