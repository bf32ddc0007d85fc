/*
 * Exercises the episode logic of a series at two levels. Plain tests feed hand-built seasons to
 * the rules for the play queue, the resume position and season names. Fixture tests then take a
 * series from the library, show the panel, page, dialog or details screen, and compare what
 * appears with the saved progress and the playback state. Progress has to be stored before the
 * view opens, and since views load asynchronously, checks follow a waitUntil. A page that was
 * opened is closed first and its result awaited afterwards.
 */
#include "library_xtream_fixture.h"

#include "buttons/app_button.h"
#include "category/category_list_item.h"
#include "core/database/local_metadata_store.h"
#include "features/library/application/series_episodes.h"
#include "features/library/presentation/series_episodes_view.h"
#include "grid/app_scrollable_grid.h"
#include "testing/screenshots.h"
#include "text/app_marquee_text.h"

#include <QScrollBar>
#include <QVBoxLayout>

using namespace kestro;
using namespace kestro::testing;

namespace {

// The title repeats the id, so a failure message is readable with either. Passing std::nullopt
// gives an episode without an address, which differs from leaving the argument out: that yields a
// playable one.
MediaEpisode episode(const QString &id, std::optional<QString> url = QStringLiteral("http://s/e.mp4"))
{
    MediaEpisode e;
    e.id = id;
    e.title = id;
    e.url = std::move(url);
    return e;
}

// Keeps the order of the list, so comparing the result checks the sequence as well as the
// membership.
QStringList idsOf(const QList<MediaEpisode> &episodes)
{
    QStringList ids;
    for (const MediaEpisode &e : episodes)
        ids.push_back(e.id);
    return ids;
}

// The duration is fixed at 100000 ms, so a position converts easily to a fraction: 30000 gives
// 0.3. updatedAt is left alone; a test that saves several records sets it to decide which is the
// latest.
PlaybackProgress progress(const QString &key, std::int64_t position)
{
    PlaybackProgress p;
    p.mediaId = key;
    p.positionMs = position;
    p.durationMs = 100000;
    return p;
}

} // namespace

TEST(SeriesEpisodeRules, QueueIndexSkipsEpisodesWithoutAnAddress)
{
    // Episodes 1 to 3 of one season, the second without an address.
    const QList<MediaSeason> seasons = {{QStringLiteral("Season 1"), {episode("e1"), episode("e2", std::nullopt), episode("e3")}}};
    const QList<MediaEpisode> queue = playableEpisodeQueue(seasons);
    EXPECT_EQ(idsOf(queue), (QStringList{"e1", "e3"}));
    // An index counts places in the filtered queue, not in the season: e3 is third in the season
    // but second in the queue, hence 1.
    EXPECT_EQ(episodeQueueIndex(queue, "e3"), 1);
    // e2 is a real episode of the season, yet it gets -1 because it never entered the queue.
    EXPECT_EQ(episodeQueueIndex(queue, "e2"), -1);
    EXPECT_EQ(episodeQueueIndex(queue, "e1"), 0);
    EXPECT_EQ(seasonNumberOf(QStringLiteral("Season 12")), 12);
    // A name without a number gives no value, which callers can tell apart from a season 0.
    EXPECT_EQ(seasonNumberOf(QStringLiteral("Specials")), std::nullopt);
}

TEST(SeriesEpisodeRules, ResumeTargetsTheListedEpisodeOfTheLatestProgress)
{
    const QList<MediaSeason> seasons = {{QStringLiteral("Season 1"), {episode("a"), episode("b")}},
                                        {QStringLiteral("Season 2"), {episode("c"), episode("d")}}};
    // One row of the table; name is printed when the row fails, as the loop below has a single
    // expectation for all rows.
    struct Case {
        const char *name;
        std::optional<PlaybackProgress> latest;
        // Zero-based season and episode indexes, so {1, 1} is "d", the second episode of Season 2.
        std::optional<EpisodePosition> target;
    };
    // Keys have the form episode_, series id, _, episode id. Progress counts from 1 ms on; at 0 ms
    // there is nothing to resume. The last row uses episode id "a", which is listed, under series
    // "t", so it fails to match on the series part alone.
    const QList<Case> cases = {
        {"no progress", std::nullopt, std::nullopt},
        {"position 0 ms", progress("episode_s_d", 0), std::nullopt},
        {"position 1 ms", progress("episode_s_d", 1), EpisodePosition{1, 1}},
        {"first season", progress("episode_s_a", 50000), EpisodePosition{0, 0}},
        {"an episode no longer listed", progress("episode_s_zz", 50000), std::nullopt},
        {"another series", progress("episode_t_a", 50000), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resumeTarget(QStringLiteral("s"), seasons, c.latest), c.target) << c.name;
}

TEST(SeriesEpisodeRules, SeasonNamesInTheInterfaceLanguage)
{
    const AppLocalizations &french = AppLocalizations::forLanguage(AppLanguage::fr);
    const AppLocalizations &arabic = AppLocalizations::forLanguage(AppLanguage::ar);
    // The word is translated and the number carried over.
    EXPECT_EQ(localizedSeasonName(french, QStringLiteral("Season 3")), QStringLiteral("Saison 3"));
    EXPECT_EQ(localizedSeasonName(arabic, QStringLiteral("Season 3")), QStringLiteral("الموسم 3"));
    EXPECT_EQ(localizedSeasonName(french, QStringLiteral("Specials")), QStringLiteral("Specials"));
    // The trailing space keeps this from being read as a numbered season, so the text comes back
    // untouched, space included.
    EXPECT_EQ(localizedSeasonName(french, QStringLiteral("Season 3 ")), QStringLiteral("Season 3 "));
}

class SeriesEpisodesViews : public LibraryXtreamTest {};

// Starts the third episode of the first season from the panel and follows it into the playback
// controller, the engine and the list of recent items.
TEST_F(SeriesEpisodesViews, PlayingAnEpisodeHandsTheWholeSeriesQueueToTheController)
{
    // The id 4242 given here is expected again as the tmdbId of the playing source.
    service.setTmdbEnrichment(QJsonObject{{"matched", true},
                                          {"details", QJsonObject{{"id", 4242}, {"type", "tv"}, {"title", "Night Shift"}}}});
    const MediaItem show = series();
    const MediaDetails details = detailsOf(show);
    ASSERT_EQ(details.seasons.size(), 2);
    showWindow();
    // -1 is no valid episode index, so the later check for 2 proves that the callback ran.
    int reported = -1;
    auto *panel = new SeriesEpisodePanel(show, details.seasons, 0, true, [&](int e) { reported = e; });
    auto *column = new QVBoxLayout(window->page);
    // The panel is created without a parent; adding it to the page's layout makes the page its
    // owner.
    column->addWidget(panel);
    window->page->show();
    ASSERT_TRUE(waitUntil([&] { return panel->grid()->itemCount() == 3; }));

    panel->playEpisodeAt(2);
    EXPECT_EQ(reported, 2);
    const auto controller = container->read(playbackControllerProvider);
    // Playback starts asynchronously, so the state is read once a source is present.
    ASSERT_TRUE(waitUntil([&] { return controller->state()->source != nullptr; }));
    const PlaybackViewStatePtr state = controller->state();
    EXPECT_EQ(state->source->id, QStringLiteral("episode_") + show.id + QStringLiteral("_103"));
    EXPECT_EQ(idsOf(state->episodeQueue), (QStringList{"101", "103", "201", "202"}));
    // Three numbers describe the same episode: index 2 in the season's list, queue index 1 because
    // the season's second episode is missing from the queue, and episode number 3. The queue also
    // runs on into season 2.
    EXPECT_EQ(state->activeEpisodeIndex, 1);
    EXPECT_EQ(state->source->seasonNumber, 1);
    EXPECT_EQ(state->source->episodeNumber, 3);
    EXPECT_EQ(state->source->tmdbId, QStringLiteral("4242"));
    // Calling back() on an empty container is undefined, so the test stops here if no engine was
    // created.
    ASSERT_FALSE(engines.empty());
    EXPECT_TRUE(engines.back()->opens.last().url.endsWith(QStringLiteral("/103.mp4")));
    // The series is recorded as recent, not the single episode, and no channel becomes selected.
    EXPECT_EQ(value(recentMediaItemsProvider).value(0).id, show.id);
    EXPECT_FALSE(container->read(selectedChannelProvider).has_value());
}

TEST_F(SeriesEpisodesViews, ASeasonSwitchResetsTheEpisodeListAndItsProgress)
{
    const MediaItem show = series();
    const MediaDetails details = detailsOf(show);
    // Season 1's pilot was opened but never got past 0 ms; season 2's first episode is under way.
    PlaybackProgress pilot = progress(QStringLiteral("episode_") + show.id + QStringLiteral("_101"), 0);
    // The larger updatedAt marks the latest record: 1 here against 2 for the episode of season 2,
    // which the Resume button must therefore name.
    pilot.updatedAt = 1;
    await(store()->savePlaybackProgress(pilot));
    PlaybackProgress underWay = progress(QStringLiteral("episode_") + show.id + QStringLiteral("_201"), 30000);
    underWay.updatedAt = 2;
    await(store()->savePlaybackProgress(underWay));
    Navigator &navigator = showWindow({1400, 900});
    QList<int> seasonsChosen;
    // Opens at season index 0 and episode index 2; the callback gathers each season chosen, so a
    // repeated call would show up as an extra entry.
    SeriesEpisodesOptions options{show, details.seasons, 0, 2, [&](int s) { seasonsChosen.push_back(s); }, {}};
    auto shown = SeriesEpisodesPage::show(window->page, options);
    SeriesEpisodesPage *page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = navigator.findChild<SeriesEpisodesPage *>()) != nullptr; }));
    SeriesEpisodePanel *panel = page->panel();
    EXPECT_EQ(page->episode(), 2);
    EXPECT_EQ(panel->grid()->itemCount(), 3);
    EXPECT_EQ(panel->seasonTitle()->text(), QStringLiteral("Season 1"));
    ASSERT_EQ(page->seasonItems().size(), 2);
    EXPECT_TRUE(page->seasonItems()[0]->isSelected());
    // Season 1's saved progress: the pilot has some, at 0 ms, so it is not marked started.
    ASSERT_TRUE(waitUntil([&] { return panel->painter()->progress().size() == 1; }));
    EXPECT_FALSE(panel->painter()->isStarted(0));
    EXPECT_DOUBLE_EQ(panel->painter()->progressValue(0), 0.0);

    // The second season chosen from the keyboard: its row focused, then Return.
    CategoryListItem *second = page->seasonItems()[1];
    second->setFocus(Qt::TabFocusReason);
    // Focus can arrive late, and a key sent before that would not test the focused row.
    ASSERT_TRUE(waitUntil([&] { return second->hasFocus(); }));
    QTest::keyClick(second, Qt::Key_Return);
    EXPECT_EQ(seasonsChosen, QList<int>{1});
    EXPECT_EQ(page->season(), 1);
    // Episode index 2 was selected before, but season 2 has two episodes, so keeping it would
    // point past the end.
    EXPECT_EQ(page->episode(), 0);
    EXPECT_TRUE(page->seasonItems()[1]->isSelected());
    EXPECT_EQ(panel->grid()->itemCount(), 2);
    EXPECT_EQ(idsOf(panel->painter()->season().episodes), (QStringList{"201", "202"}));
    EXPECT_EQ(panel->grid()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(panel->seasonTitle()->text(), QStringLiteral("Season 2"));
    // The new season's saved progress: 201 is started, 202 is not.
    ASSERT_TRUE(waitUntil([&] { return panel->painter()->isStarted(0); }));
    EXPECT_FALSE(panel->painter()->isStarted(1));
    // 30000 ms of 100000 ms is 0.3.
    EXPECT_DOUBLE_EQ(panel->painter()->progressValue(0), 0.3);
    // The Resume button follows the latest progress.
    ASSERT_TRUE(waitUntil([&] { return panel->resumeButton()->isShown(); }));
    // The label counts from 1: episode 201 is at season index 1 and episode index 0, shown as
    // Season 2 and E1.
    EXPECT_EQ(panel->resumeButton()->button()->label(), QStringLiteral("Resume · Season 2 · E1"));
    saveScreenshot(&navigator, QStringLiteral("library_seasons_episodes_1400x900_en"));

    navigator.pop();
    await(std::move(shown));
}

// Shows the full page and the compact dialog in both languages, each in a window of its own size.
TEST_F(SeriesEpisodesViews, WideAndCompactViewsInEnglishAndArabic)
{
    const MediaItem show = series();
    const MediaDetails details = detailsOf(show);
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::ar}) {
        const QString suffix = language == AppLanguage::en ? QStringLiteral("en") : QStringLiteral("ar");
        Navigator &navigator = showWindow({1280, 800}, language);
        auto wide = SeriesEpisodesPage::show(window->page, SeriesEpisodesOptions{show, details.seasons, 0, 0, {}, {}});
        SeriesEpisodesPage *page = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (page = navigator.findChild<SeriesEpisodesPage *>()) != nullptr; }));
        saveScreenshot(steadyPicture(&navigator), QStringLiteral("library_episodes_wide_1280x800_") + suffix);
        navigator.pop();
        await(std::move(wide));

        // The wide window goes before the compact one is made; references taken from it are not
        // used past this point.
        window.reset();
        Navigator &compactNavigator = showWindow({480, 800}, language);
        auto compact = SeriesEpisodesDialog::show(window->page, SeriesEpisodesOptions{show, details.seasons, 1, 0, {}, {}});
        SeriesEpisodesDialog *dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = compactNavigator.findChild<SeriesEpisodesDialog *>()) != nullptr; }));
        // Season index 1 was requested, and its two episodes tell it from the first season, which
        // has three.
        EXPECT_EQ(dialog->panel()->grid()->itemCount(), 2);
        saveScreenshot(steadyPicture(&compactNavigator), QStringLiteral("library_episodes_compact_480x800_") + suffix);
        compactNavigator.pop();
        await(std::move(compact));
        window.reset();
    }
}

// Opens the details screen in a landscape and a portrait size for each language and checks the
// preselected episode and the row of actions.
TEST_F(SeriesEpisodesViews, DetailsPageOfASeriesInEnglishAndArabic)
{
    // The enrichment is unmatched but carries a trailer address, and the trailer button is still
    // expected.
    service.setTmdbEnrichment(QJsonObject{{"matched", false}, {"trailerUrl", "https://t.example/night-shift"}});
    const MediaItem show = series();
    // The third episode of season 1 is under way: the page follows it.
    await(store()->savePlaybackProgress(progress(QStringLiteral("episode_") + show.id + QStringLiteral("_103"), 30000)));
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::ar}) {
        for (const QSize size : {QSize(1920, 1080), QSize(800, 1280)}) {
            SCOPED_TRACE(QStringLiteral("%1x%2 %3").arg(size.width()).arg(size.height()).arg(appLanguageCode(language)).toStdString());
            Navigator &navigator = showWindow(size, language);
            auto opened = openMediaDetailsPage(window->page, show);
            MediaDetailsScreen *page = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (page = navigator.findChild<MediaDetailsScreen *>()) != nullptr; }));
            ASSERT_TRUE(waitUntil([&] {
                // isVisibleTo asks whether the button would show if the page did. The checkpoint
                // is awaited too, since the selected episode checked next depends on the saved
                // progress.
                return page->watchEpisodesButton()->isVisibleTo(page) && page->trailerButton()->isVisibleTo(page) &&
                       page->checkpoint() != nullptr;
            }));
            EXPECT_EQ(page->selectedSeasonIndex(), 0);
            EXPECT_EQ(page->selectedEpisodeIndex(), 2);
            // Lets pending layout events run before the buttons are measured.
            QCoreApplication::processEvents();
            expectActionsFillTheRow(page, {QStringLiteral("watch-series-episodes"), QStringLiteral("details-trailer")});
            saveScreenshot(&navigator, QStringLiteral("details-series-%1x%2-%3")
                                           .arg(size.width())
                                           .arg(size.height())
                                           .arg(appLanguageCode(language)));
            // Leaves by the screen's own back handling instead of popping the navigator, and the
            // awaited result shows that this closes the page.
            page->handleBack();
            await(std::move(opened));
            window.reset();
        }
    }
}
