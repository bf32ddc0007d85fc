#include "live_tv_fixture.h"

#include "../player/fake_playback_engine.h"
#include "widgets/app_page_scaffold.h"
#include "choice/app_selection_list.h"
#include "dialogs/app_modal.h"
#include "features/channels/application/catchup_providers.h"
#include "features/channels/application/catchup_rules.h"
#include "features/channels/presentation/catchup_screen.h"
#include "features/player/presentation/playback_surface.h"
#include "../player/silent_mpv_engine.h"
#include "focus/hover_lift.h"
#include "navigation/navigator.h"
#include "notifications/app_snack_bar.h"
#include "ports/playlist_catalog_repository.h"
#include "ports/settings_repository.h"
#include "testing/fake_clock.h"
#include "testing/picture_checks.h"
#include "testing/screenshots.h"
#include "text/app_marquee_text.h"
#include "testing/temp_dir.h"
#include "testing/test_media.h"
#include "testing/xmltv_fixture.h"
#include "testing/xtream_stand_in.h"
#include "text/app_marquee_text.h"

#include <QApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>

using kestro::testing::await;
using kestro::testing::letTurnsPass;
using kestro::testing::ScriptedResponse;
using kestro::testing::waitUntil;

namespace kestro {
namespace {

using kestro::testing::kMinute;
using kestro::testing::kHour;

QByteArray json(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson() : QJsonDocument(value.toObject()).toJson();
}

// The catch-up page over the real container and store, pushed on a navigator the way the shell does,
// with loopback servers for the playlist, the provider's archive and the replay streams.
class CatchupScreenTest : public kestro::testing::LiveTvTest {
protected:
    void SetUp() override
    {
        LiveTvTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Noon of today: the guide store keeps programmes around the real time, and the hours the tests
        // move back and forth stay inside one day whatever the time they run at.
        const QDateTime noon(QDate::currentDate(), QTime(12, 0));
        clock.setMicros(noon.toMSecsSinceEpoch() * 1000);
    }

    // A new container whose clock is the test's and whose engine is real libmpv when asked.
    void useEnvironment(bool realEngine)
    {
        disposeContainer();
        openedStores.clear();
        customizeEnvironment = [this, realEngine](AppEnvironment &environment) {
            environment.clock = &clock;
            if (realEngine)
                environment.makePlaybackEngine = [] { return kestro::testing::silentMpvEngine(); };
        };
        container = makeContainer();
    }

    // An Xtream account with two archived channels and one without an archive.
    SourceProfile addXtreamAccount(const QString &secondName = QStringLiteral("Atlas Sport"))
    {
        const QJsonArray streams{
            QJsonObject{{"num", 1}, {"name", "Nova News"}, {"stream_id", 11}, {"epg_channel_id", "nova.news"},
                        {"category_id", "1"}, {"tv_archive", 1}, {"tv_archive_duration", "3"}},
            QJsonObject{{"num", 2}, {"name", secondName}, {"stream_id", 12}, {"epg_channel_id", "atlas.sport"},
                        {"category_id", "2"}, {"tv_archive", 1}, {"tv_archive_duration", "7"}},
            QJsonObject{{"num", 3}, {"name", "Plain"}, {"stream_id", 13}, {"category_id", "1"}},
        };
        const QJsonArray categories{QJsonObject{{"category_id", "1"}, {"category_name", "News"}},
                                    QJsonObject{{"category_id", "2"}, {"category_name", "Sports"}}};
        provider.reply("get_live_streams", ScriptedResponse::json(json(streams)));
        provider.reply("get_live_categories", ScriptedResponse::json(json(categories)));
        SourceProfile profile =
            m3uProfile(QStringLiteral("xc1"), provider.playlistLink(QStringLiteral("u"), QStringLiteral("p")));
        profile.username = QStringLiteral("u");
        profile.password = QStringLiteral("p");
        saveProfile(profile);
        select(profile.id);
        return profile;
    }

    // The archive table of a stream: finished hour-long programmes back from an hour ago.
    void replyArchive(int count)
    {
        QJsonArray listings;
        const qint64 lastEnd = (clock.nowMicros() - clock.nowMicros() % kHour) / 1'000'000;
        for (int i = count - 1; i >= 0; --i) {
            const qint64 start = lastEnd - (i + 1) * 3600;
            const QByteArray title = QStringLiteral("Archive %1").arg(count - i).toUtf8().toBase64();
            listings.append(QJsonObject{{"start_timestamp", QString::number(start)},
                                        {"stop_timestamp", QString::number(start + 3600)},
                                        {"title", QString::fromLatin1(title)}, {"has_archive", 1}});
        }
        provider.reply("get_simple_data_table", ScriptedResponse::json(json(QJsonObject{{"epg_listings", listings}})));
    }

    // Generated media served for every replay address under `prefix`.
    void serveReplays(kestro::testing::LoopbackServer &target, const QByteArray &prefix)
    {
        if (media.isEmpty())
            media = kestro::testing::generateTestMedia(
                mediaDir.file(QStringLiteral("replay.ts")),
                {.seconds = 20, .size = {320, 180}, .frameRate = 25, .audioLanguages = {}, .container = QStringLiteral("mpegts")});
        const QString path = media;
        target.routePrefix("GET", prefix, [path](const kestro::testing::RecordedRequest &) {
            ScriptedResponse response;
            response.contentType = "video/mp2t";
            response.bodyFile = path;
            return response;
        });
    }

    // The window with a navigator whose first page is a plain page, as the shell's root would be.
    Navigator *showNavigator(QSize size, AppLanguage language = AppLanguage::en)
    {
        window = kestro::testing::makeAppWindow(*container, size, language);
        auto *navigator = new Navigator(window.get());
        navigator->setGeometry(QRect(QPoint(0, 0), size));
        // A stand-in for the fullscreen player page: it stays until the test pops it.
        QHash<QString, Navigator::RouteFactory> routes;
        routes.insert(QStringLiteral("/player"), [] {
            return PageRoute::create([] { return new QWidget; }, QStringLiteral("/player"));
        });
        navigator->setRouteTable(std::move(routes));
        auto first = navigator->push<bool>(PageRoute::create([] { return new QWidget; }, QStringLiteral("/")));
        Q_UNUSED(first);
        window->show();
        return navigator;
    }

    CatchupScreen *openPage(Navigator *navigator, std::optional<QString> channelId = std::nullopt)
    {
        // Opened from the page below, as the Live TV tab or Home would.
        QWidget *from = navigator->top()->content();
        opening = std::make_unique<QCoro::Task<void>>(openCatchupScreen(from, channelId));
        CatchupScreen *page = nullptr;
        waitUntil([&] {
            page = navigator->top() ? qobject_cast<CatchupScreen *>(navigator->top()->content()) : nullptr;
            return page != nullptr;
        });
        return page;
    }

    std::shared_ptr<PlaybackController> controller() { return container->read(playbackControllerProvider); }

    kestro::testing::FakeClock clock;
    kestro::testing::XtreamStandIn provider;
    kestro::testing::TempDir mediaDir;
    QString media;
    std::unique_ptr<QCoro::Task<void>> opening;
};

TEST_F(CatchupScreenTest, XtreamArchiveProgrammePlaysInTheRealController)
{
    useEnvironment(true);
    const SourceProfile profile = addXtreamAccount();
    replyArchive(5);
    serveReplays(provider.server(), "/timeshift/");
    Navigator *navigator = showNavigator({1280, 720});
    CatchupScreen *page = openPage(navigator, QStringLiteral("11"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->programmesState() == CatchupScreen::ProgrammesState::listed; }));
    EXPECT_EQ(page->offeredChannels().size(), 2) << "the channel without an archive is not offered";
    EXPECT_EQ(page->shownChannel()->name, "Nova News");
    EXPECT_EQ(page->dayLabels().size(), 4) << "three archive days and today";
    ASSERT_FALSE(page->listedProgrammes().isEmpty());
    const EpgProgram newest = page->listedProgrammes().first();
    EXPECT_TRUE(newest.title().startsWith(u"Archive "));
    // The archive request names the stream.
    ASSERT_FALSE(provider.apiRequests("get_simple_data_table").isEmpty());
    EXPECT_EQ(provider.apiRequests("get_simple_data_table").first().queryValue("stream_id"), "11");

    const QString playId = catchup::programmeId(profile.id, QStringLiteral("11"), newest.start());
    QWidget *row = page->programmeRow(playId);
    ASSERT_TRUE(row);
    static_cast<HoverLift *>(row)->activate();
    EXPECT_TRUE(page->isStarting());
    // A second tap while the first starts does nothing.
    page->play(*page->shownChannel(), page->listedProgrammes().last());
    ASSERT_TRUE(waitUntil([&] {
        const PlaybackViewStatePtr state = controller()->state();
        return state->source && state->source->id == playId && state->position > std::chrono::microseconds(0);
    }, std::chrono::seconds(20)));
    const PlaybackSourcePtr source = controller()->state()->source;
    EXPECT_EQ(source->kind, PlaybackSourceKind::catchup);
    EXPECT_EQ(source->title, newest.title());
    EXPECT_EQ(source->subtitle, "Catch-up · Nova News");
    EXPECT_TRUE(source->url.contains(u"/timeshift/u/p/60/")) << source->url.toStdString();
    EXPECT_FALSE(container->read(selectedChannelProvider).has_value());
    // The rows stay disabled until the fullscreen player is left.
    ASSERT_TRUE(waitUntil([&] { return navigator->top() && navigator->top()->name() == u"/player"_qs; }));
    EXPECT_TRUE(page->isStarting());
    navigator->pop();
    ASSERT_TRUE(waitUntil([&] { return !page->isStarting(); }));
    EXPECT_EQ(page->playingId(), playId);
    ASSERT_TRUE(waitUntil([&] {
        auto *lift = qobject_cast<HoverLift *>(page->programmeRow(playId));
        return lift && lift->announcedSelected();
    }));

    // Leaving the page stops the programme it started.
    navigator->pop();
    ASSERT_TRUE(waitUntil([&] { return !controller()->state()->source; }, std::chrono::seconds(10)));
}

TEST_F(CatchupScreenTest, TemplateReplayOfAGuideProgrammeFoundByTheChannelName)
{
    useEnvironment(true);
    // The playlist names no guide id: Live TV finds the guide channel by its display name, and so
    // must the catch-up page.
    serveReplays(server, "/replay/");
    const QString source = server.url(QStringLiteral("/replay/{utc}-{utcend}.ts"));
    const QByteArray playlist = "#EXTM3U\n#EXTINF:-1 group-title=\"News\" catchup=\"default\" catchup-days=\"2\" "
                                "catchup-source=\""
        + source.toUtf8() + "\",Nova News\n" + server.url(QStringLiteral("/live/1.ts")).toUtf8() + "\n";
    const Instant hour = clock.nowMicros() - clock.nowMicros() % kHour;
    QByteArray guide = "<?xml version=\"1.0\"?>\n<tv><channel id=\"nova.news.fr\"><display-name>Nova News"
                       "</display-name></channel>\n";
    for (int i = 3; i >= 0; --i) {
        const Instant start = hour - (i + 1) * kHour;
        guide += "<programme start=\"" + kestro::testing::xmltvTime(start / 1000) + "\" stop=\""
                 + kestro::testing::xmltvTime((start + kHour) / 1000) + "\" channel=\"nova.news.fr\"><title>Bulletin "
                 + QByteArray::number(4 - i) + "</title></programme>\n";
    }
    guide += "<programme start=\"" + kestro::testing::xmltvTime(hour / 1000) + "\" stop=\""
             + kestro::testing::xmltvTime((hour + kHour) / 1000)
             + "\" channel=\"nova.news.fr\"><title>Running now</title></programme>\n</tv>\n";
    server.route("GET", "/guide.xml", ScriptedResponse::text(guide, 200, "text/xml"));
    server.route("GET", "/playlist.m3u", ScriptedResponse::text(playlist, 200, "audio/x-mpegurl"));
    SourceProfile profile = m3uProfile(QStringLiteral("p1"), server.url(QStringLiteral("/playlist.m3u")));
    profile.epgUrl = server.url(QStringLiteral("/guide.xml"));
    saveProfile(profile);
    select(profile.id);
    downloadLive();
    // Read now, when the bulletins have already ended: the guide keeps them for the channel's replay
    // days because the channel finds its guide by name, as Live TV does.
    container->invalidate(availableProgramsProvider);
    await(container->future(epgPreparationProvider));

    Navigator *navigator = showNavigator({1280, 720});
    CatchupScreen *page = openPage(navigator);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->programmesState() != CatchupScreen::ProgrammesState::loading
                                       && page->programmesState() != CatchupScreen::ProgrammesState::none; }));
    // Today's finished bulletins, newest first; the running one is not offered yet.
    QStringList titles;
    for (const EpgProgram &p : page->listedProgrammes())
        titles << p.title();
    ASSERT_FALSE(titles.isEmpty()) << "the guide's programmes of the channel are found by its name";
    EXPECT_FALSE(titles.contains(u"Running now"_qs));
    EXPECT_TRUE(std::is_sorted(page->listedProgrammes().cbegin(), page->listedProgrammes().cend(),
                               [](const EpgProgram &a, const EpgProgram &b) { return a.start() > b.start(); }));

    const EpgProgram chosen = page->listedProgrammes().first();
    page->play(*page->shownChannel(), chosen);
    const QString expected = server.url(QStringLiteral("/replay/%1-%2.ts")
                                            .arg(chosen.start() / 1'000'000)
                                            .arg(chosen.end() / 1'000'000));
    ASSERT_TRUE(waitUntil([&] {
        const PlaybackViewStatePtr state = controller()->state();
        return state->source && state->source->url == expected && state->position > std::chrono::microseconds(0);
    }, std::chrono::seconds(20)));

    // Once the running programme has ended, the next tick lists it without a new fetch.
    const int guideRequests = int(server.requests().size());
    clock.advanceMicros(kHour + kMinute);
    page->tick();
    ASSERT_TRUE(waitUntil([&] {
        return !page->listedProgrammes().isEmpty() && page->listedProgrammes().first().title() == u"Running now"_qs;
    }));
    EXPECT_EQ(int(server.requests().size()), guideRequests);
    await(controller()->stop());
}

TEST_F(CatchupScreenTest, CatalogueDownloadKeepsTheUsersFormatAndRunsOnce)
{
    useEnvironment(false);
    // The format is stored before anything has read it.
    await(container->read(settingsRepositoryProvider)->saveLiveStreamFormat(QStringLiteral("m3u8")));
    const SourceProfile profile = addXtreamAccount();
    replyArchive(2);
    Navigator *navigator = showNavigator({1280, 720});
    CatchupScreen *page = openPage(navigator);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->bodyState() == CatchupScreen::BodyState::channels; }));
    EXPECT_EQ(provider.apiRequests("get_live_streams").size(), 1) << "one download, however often the list is built";
    const QList<Channel> stored = await(store()->loadCachedChannels(profile.id));
    ASSERT_EQ(stored.size(), 3);
    EXPECT_TRUE(stored.first().streamUrl.endsWith(u".m3u8")) << stored.first().streamUrl.toStdString();
    EXPECT_EQ(await(store()->readAppSetting(catchup::metadataSettingKey(profile.id))), "1");
    // The live catalogue's snapshot follows the download.
    EXPECT_EQ(value(catalogCacheSnapshotProvider(HomeCatalogSection::liveTv)).itemCount, 3);

    // Two pages at once: the second finds the stored catalogue and downloads nothing.
    await(store()->writeAppSetting(catchup::metadataSettingKey(profile.id), QStringLiteral("0")));
    container->invalidate(catchupChannelsProvider);
    auto first = container->future(catchupChannelsProvider);
    container->invalidate(catchupChannelsProvider);
    auto second = container->future(catchupChannelsProvider);
    EXPECT_EQ(await(std::move(second)).size(), 2);
    await(std::move(first));
    EXPECT_EQ(provider.apiRequests("get_live_streams").size(), 2);
}

TEST_F(CatchupScreenTest, LeavingStopsOnlyItsOwnProgrammeAndRefreshDownloadsAgain)
{
    useEnvironment(false);
    const SourceProfile profile = addXtreamAccount();
    replyArchive(3);
    Navigator *navigator = showNavigator({1280, 720});
    CatchupScreen *page = openPage(navigator);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->programmesState() == CatchupScreen::ProgrammesState::listed; }));
    const Channel channel = *page->shownChannel();
    page->play(channel, page->listedProgrammes().first());
    ASSERT_TRUE(waitUntil([&] { return navigator->top() && navigator->top()->name() == u"/player"_qs; }));
    // In the fullscreen player the user switches to a live channel, then leaves both pages.
    await(controller()->playChannel(channel));
    navigator->pop();
    ASSERT_TRUE(waitUntil([&] { return !page->isStarting(); }));
    navigator->pop();
    letTurnsPass(); // the pages' leaving has run its course
    ASSERT_TRUE(controller()->state()->source);
    EXPECT_EQ(controller()->state()->source->kind, PlaybackSourceKind::live) << "the live channel keeps playing";

    // "Refresh" marks the stored channels as lacking their archive data: they are downloaded again.
    page = openPage(navigator);
    ASSERT_TRUE(waitUntil([&] { return page->bodyState() == CatchupScreen::BodyState::channels; }));
    const qsizetype downloads = provider.apiRequests("get_live_streams").size();
    page->refresh();
    ASSERT_TRUE(waitUntil([&] { return provider.apiRequests("get_live_streams").size() == downloads + 1; }));
    EXPECT_EQ(value(catchupChannelsProvider).size(), 2);
    EXPECT_EQ(await(store()->readAppSetting(catchup::metadataSettingKey(profile.id))), "1");
}

TEST_F(CatchupScreenTest, StatesLayoutsAndChoices)
{
    useEnvironment(false);
    // No playlist: nothing is offered, and "Refresh" changes nothing.
    Navigator *navigator = showNavigator({1280, 720});
    CatchupScreen *page = openPage(navigator);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->bodyState() == CatchupScreen::BodyState::empty; }));
    EXPECT_EQ(page->messageTitle(), "No catch-up channels");
    page->refresh();
    letTurnsPass();
    EXPECT_EQ(page->bodyState(), CatchupScreen::BodyState::empty);
    navigator->pop();

    addXtreamAccount();
    // The archive fails first: the page offers a retry of that channel only.
    provider.replies("get_simple_data_table",
                     {ScriptedResponse::json("{}", 500), ScriptedResponse::json(json(QJsonObject{{"epg_listings", QJsonArray{}}}))});
    page = openPage(navigator, QStringLiteral("not-offered"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->programmesState() == CatchupScreen::ProgrammesState::failed; }));
    EXPECT_EQ(page->shownChannel()->id, "11") << "an unknown channel gives way to the first offered one";
    EXPECT_EQ(page->programmesMessageTitle(), "Archive guide unavailable");
    container->invalidate(catchupProgrammesProvider(CatchupArchiveKey{*page->shownChannel()}));
    ASSERT_TRUE(waitUntil([&] { return page->programmesState() == CatchupScreen::ProgrammesState::empty; }));
    EXPECT_EQ(page->programmesMessageTitle(), "No replay for this day");

    // Search by group: only the matching channels are listed; picking a channel resets the day.
    ASSERT_TRUE(page->channelRow(QStringLiteral("11")) && page->channelRow(QStringLiteral("12")));
    page->setQuery(QStringLiteral("sports"));
    ASSERT_EQ(page->shownChannels().size(), 1);
    EXPECT_EQ(page->channelList()->itemCount(), 1);
    EXPECT_FALSE(page->channelRow(QStringLiteral("11")));
    ASSERT_TRUE(page->channelRow(QStringLiteral("12")));
    EXPECT_TRUE(page->channelRow(QStringLiteral("12"))->isVisibleTo(page));
    page->selectDay(2);
    EXPECT_EQ(page->dayOffset(), 2);
    page->selectChannel(page->shownChannels().first());
    EXPECT_EQ(page->dayOffset(), 0);
    ASSERT_TRUE(waitUntil([&] { return page->shownChannel()->id == u"12"_qs; }));
    EXPECT_EQ(page->dayLabels().size(), 8);
    EXPECT_FALSE(page->isCompactLayout());

    // A short window shows one pane at a time; picking a channel turns to the programmes.
    window->resize(900, 420);
    navigator->setGeometry(0, 0, 900, 420);
    ASSERT_TRUE(waitUntil([&] { return page->isCompactLayout(); }));
    kestro::testing::saveScreenshot(window.get(), QStringLiteral("catchup_900x420_compact_en"));
    page->setCompactPane(0);
    page->selectChannel(page->offeredChannels().first());
    EXPECT_EQ(page->compactPane(), 1);
}

// A long archive list: only the rows in and near the view are made, in the list's order and with the
// channels' texts; scrolling makes the others, a search typed before the channels are there applies,
// Tab walks the rows, Return and a click pick a channel, and picking a channel or a day, or a programme
// starting, keeps the rows made (the mark moves, the tiles are marked in place).
TEST_F(CatchupScreenTest, ALongChannelListMakesTheRowsInViewAndKeepsThemAcrossPicks)
{
    useEnvironment(false);
    const int count = 400;
    QJsonArray streams;
    for (int i = 0; i < count; ++i)
        streams.append(QJsonObject{{"num", i + 1}, {"name", QStringLiteral("Channel %1").arg(i + 1)},
                                   {"stream_id", 100 + i}, {"category_id", "1"}, {"tv_archive", 1},
                                   {"tv_archive_duration", "2"}});
    provider.reply("get_live_streams", ScriptedResponse::json(json(streams)));
    provider.reply("get_live_categories",
                   ScriptedResponse::json(json(QJsonArray{QJsonObject{{"category_id", "1"}, {"category_name", "News"}}})));
    SourceProfile profile = m3uProfile(QStringLiteral("xc1"), provider.playlistLink(QStringLiteral("u"), QStringLiteral("p")));
    profile.username = QStringLiteral("u");
    profile.password = QStringLiteral("p");
    saveProfile(profile);
    select(profile.id);
    replyArchive(3);
    Navigator *navigator = showNavigator({1280, 720});
    CatchupScreen *page = openPage(navigator);
    ASSERT_TRUE(page);
    AppSelectionList *list = page->channelList();
    // The made rows, top to bottom, by the number of their channel.
    const auto madeNumbers = [&] {
        QList<int> numbers;
        for (const int index : list->builtRows()) {
            auto *row = list->rowAt(index)->findChild<AppModalOption *>();
            numbers.append(row->objectName().section(u':', 1).toInt() - 100 + 1);
        }
        return numbers;
    };

    // Typed while the channels still load: "Channel 7" and "Channel 70" to "Channel 79", in order.
    page->setQuery(QStringLiteral("channel 7"));
    ASSERT_TRUE(waitUntil([&] { return page->bodyState() == CatchupScreen::BodyState::channels; }));
    ASSERT_EQ(page->shownChannels().size(), 11);
    EXPECT_EQ(list->itemCount(), 11);
    EXPECT_EQ(madeNumbers(), (QList<int>{7, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79}));
    AppModalOption *seventy = page->channelRow(QStringLiteral("169"));
    ASSERT_TRUE(seventy);
    EXPECT_EQ(seventy->titleText()->text(), "Channel 70");
    EXPECT_EQ(seventy->subtitleText()->text(), "2 days · News");

    // All of them: a screenful is made, the first rows in order; the end is made when scrolled to.
    page->setQuery(QString());
    ASSERT_TRUE(waitUntil([&] { return page->programmesState() == CatchupScreen::ProgrammesState::listed; }));
    EXPECT_EQ(list->itemCount(), count);
    QList<int> made = madeNumbers();
    ASSERT_GE(made.size(), 8);
    EXPECT_LT(made.size(), 40) << "rows far below the view are not made";
    for (int i = 0; i < made.size(); ++i)
        EXPECT_EQ(made.at(i), i + 1);
    EXPECT_TRUE(page->channelRow(QStringLiteral("100"))->isSelected()) << "the first channel is shown";
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    made = madeNumbers();
    ASSERT_FALSE(made.isEmpty());
    EXPECT_EQ(made.last(), count);
    EXPECT_FALSE(page->channelRow(QStringLiteral("100"))) << "rows scrolled far away are let go";
    AppModalOption *last = page->channelRow(QString::number(100 + count - 1));
    ASSERT_TRUE(last && last->isVisibleTo(page));
    EXPECT_EQ(last->titleText()->text(), QStringLiteral("Channel %1").arg(count));

    // A click on the last row shows its channel; the mark moves.
    QTest::mouseClick(last->lift(), Qt::LeftButton, {}, last->lift()->rect().center());
    ASSERT_TRUE(waitUntil([&] { return page->shownChannel()->id == QString::number(100 + count - 1); }));
    ASSERT_TRUE(waitUntil([&] { return last->isSelected(); }));

    // Tab goes from a row to the next one below it; Return picks the focused one.
    list->verticalScrollBar()->setValue(0);
    AppModalOption *first = page->channelRow(QStringLiteral("100"));
    ASSERT_TRUE(first);
    first->lift()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return first->lift()->hasFocus(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    AppModalOption *second = page->channelRow(QStringLiteral("101"));
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->lift()->hasFocus());
    QTest::keyClick(second->lift(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return page->shownChannel()->id == u"101"_qs && second->isSelected(); }));
    EXPECT_FALSE(first->isSelected());

    // A programme starts and the player page is left again, then another day: the rows stay.
    ASSERT_TRUE(waitUntil([&] { return page->programmesState() == CatchupScreen::ProgrammesState::listed; }));
    // The rows in view: the first eight.
    QList<QWidget *> rowsBefore;
    for (int index = 0; index < 8; ++index)
        rowsBefore.append(list->rowAt(index));
    ASSERT_FALSE(rowsBefore.contains(nullptr));
    const EpgProgram newest = page->listedProgrammes().first();
    const QString playId = page->programmeId(*page->shownChannel(), newest);
    QPointer<QWidget> tile = page->programmeRow(playId);
    ASSERT_TRUE(tile);
    page->play(*page->shownChannel(), newest);
    ASSERT_TRUE(waitUntil([&] { return navigator->top()->name() == QStringLiteral("/player"); }));
    EXPECT_EQ(page->programmeRow(playId), tile) << "the tile is marked in place";
    EXPECT_FALSE(static_cast<HoverLift *>(tile.data())->isInteractive()) << "disabled while the programme starts";
    navigator->pop();
    ASSERT_TRUE(waitUntil([&] { return !page->isStarting(); }));
    ASSERT_TRUE(waitUntil([&] { return tile && static_cast<HoverLift *>(tile.data())->isInteractive(); }));
    EXPECT_EQ(page->programmeRow(playId), tile);
    page->selectDay(1);
    letTurnsPass();
    EXPECT_EQ(page->dayOffset(), 1);
    QList<QWidget *> rowsAfter;
    for (int index = 0; index < 8; ++index)
        rowsAfter.append(list->rowAt(index));
    EXPECT_EQ(rowsAfter, rowsBefore) << "the rows were not made again";
}

TEST_F(CatchupScreenTest, Screenshots)
{
    useEnvironment(false);
    addXtreamAccount(QStringLiteral("Atlas Sport Premium International HD"));
    replyArchive(9);
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::ar}) {
        for (const QSize size : {QSize(1920, 1080), QSize(1280, 720)}) {
            Navigator *navigator = showNavigator(size, language);
            CatchupScreen *page = openPage(navigator, QStringLiteral("11"));
            ASSERT_TRUE(page);
            ASSERT_TRUE(waitUntil([&] { return page->programmesState() == CatchupScreen::ProgrammesState::listed; }));
            const QImage picture = kestro::testing::pictureOf(window.get());
            kestro::testing::saveScreenshot(picture, screenshotName(QStringLiteral("catchup"), size, language));

            SCOPED_TRACE(QStringLiteral("%1x%2 %3").arg(size.width()).arg(size.height()).arg(appLanguageCode(language)).toStdString());
            const bool arabic = language == AppLanguage::ar;
            auto area = [&](const QWidget *widget) { return QRect(widget->mapTo(window.get(), QPoint()), widget->size()); };
            auto *channels = page->findChild<QWidget *>(QStringLiteral("catchup-channels"));
            auto *programmes = page->findChild<QWidget *>(QStringLiteral("catchup-programmes"));
            auto *player = page->findChild<QWidget *>(QStringLiteral("catchup-embedded-player"));
            auto *content = page->findChild<QWidget *>(QStringLiteral("catchup-content"));
            ASSERT_TRUE(channels && programmes && player && content);
            EXPECT_FALSE(page->isCompactLayout());
            EXPECT_EQ(kestro::testing::widgetsCutOff(page).join(u", ").toStdString(), "");

            // Channels, programmes and the player side by side in reading order, each drawn on the page.
            const QRect channelArea = area(channels->parentWidget());
            const QRect programmeArea = area(programmes->parentWidget());
            const QRect playerArea = area(player);
            const QList<QRect> inOrder = arabic ? QList<QRect>{playerArea, programmeArea, channelArea}
                                                : QList<QRect>{channelArea, programmeArea, playerArea};
            for (int i = 1; i < inOrder.size(); ++i)
                EXPECT_LT(inOrder[i - 1].right(), inOrder[i].left()) << "part " << i;
            EXPECT_NEAR(channelArea.width(), 0.19 * content->width(), 1);
            EXPECT_NEAR(playerArea.width() * 9.0 / 16, playerArea.height(), 1) << "a 16:9 player";
            const QColor backdrop(QColor::fromRgba(AppPageScaffold::darkPageBackground));
            for (const QRect &part : inOrder)
                EXPECT_GT(kestro::testing::drawnShare(picture, part, backdrop), 0.9);

            // The shown channel's row is marked; the guide is headed by its name and today, with its programmes.
            auto *shownRow = page->findChild<AppModalOption *>(QStringLiteral("catchup-channel:11"));
            auto *otherRow = page->findChild<AppModalOption *>(QStringLiteral("catchup-channel:12"));
            ASSERT_TRUE(shownRow && otherRow);
            EXPECT_TRUE(shownRow->isSelected());
            EXPECT_FALSE(otherRow->isSelected());
            EXPECT_TRUE(channelArea.contains(area(shownRow)));
            EXPECT_EQ(page->findChild<AppMarqueeText *>(QStringLiteral("catchup-channel-name"))->text(), "Nova News");
            EXPECT_EQ(page->dayOffset(), 0);
            ASSERT_EQ(page->listedProgrammes().size(), 9);
            QWidget *newest = page->programmeRow(page->programmeId(*page->shownChannel(), page->listedProgrammes().first()));
            ASSERT_TRUE(newest);
            EXPECT_TRUE(newest->isVisibleTo(page));
            EXPECT_TRUE(programmeArea.contains(area(newest)));
            EXPECT_EQ(newest->findChild<AppMarqueeText *>(QStringLiteral("catchup-programme-title"))->text(), "Archive 9");
            // Nothing replays yet: the player offers the guide.
            EXPECT_EQ(page->surface()->heading(), appText(page, AppText::catchup));
            // Its message fits the box: no scroll bar is drawn over the picture.
            for (const QScrollBar *bar : player->findChildren<QScrollBar *>())
                EXPECT_FALSE(bar->isVisibleTo(player)) << "a scroll bar in the player";
            // A long Latin name keeps its first words in view, in Arabic too (the rest scrolls in).
            auto *longName = page->findChild<QWidget *>(QStringLiteral("catchup-channel:12"))
                                 ->findChild<AppMarqueeText *>(QStringLiteral("option-title"));
            ASSERT_TRUE(longName && longName->isOverflowing());
            EXPECT_EQ(longName->rowDirection(), Qt::LeftToRight);
            opening.reset();
            window.reset();
        }
    }
}

} // namespace
} // namespace kestro
