#include "live_tv_fixture.h"

#include "buttons/app_button.h"
#include "buttons/app_icon_button.h"
#include "controls/kestro_favorite_button.h"
#include "category/category_list_item.h"
#include "core/theme/app_layout.h"
#include "text/app_marquee_text.h"
#include "text/kestro_label.h"
#include "choice/app_selection_list.h"
#include "widgets/category_selector_button.h"
#include "widgets/section_top_bar.h"
#include "features/channels/application/channel_providers.h"
#include "features/channels/presentation/channel_grid_shelf.h"
#include "features/channels/presentation/channels_state_card.h"
#include "features/channels/presentation/desktop_live_tv_panes.h"
#include "features/channels/presentation/programme_guide_grid.h"
#include "features/channels/presentation/reference_channel_tile.h"
#include "features/player/application/playback_controller.h"
#include "features/player/data/mpv_playback_engine.h"
#include "features/player/presentation/playback_surface.h"
#include "images/network_image_loader.h"
#include "player/programme_views.h"
#include "ports/playlist_catalog_repository.h"

#include "testing/picture_checks.h"
#include "testing/temp_dir.h"
#include "testing/test_media.h"
#include "testing/window_helpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using kestro::testing::waitUntil;

namespace kestro {
namespace {

using Layout = ChannelListScreen::Layout;

// The Live TV tab over the real container and store, a loopback server with the playlist, its guide,
// the logos and a generated stream, and the real player (without picture or sound).
class LiveTvLayoutsTest : public kestro::testing::LiveTvPlayerTest {
protected:
    void TearDown() override
    {
        LiveTvPlayerTest::TearDown();
    }

    // Named channels in seven groups with logos; every fifth channel keeps a three-day archive. With a
    // guide of programmes around now, downloaded, synchronised and indexed.
    void preparePlaylist(int channels)
    {
        const QString stream = server.url(QStringLiteral("/media/live.ts"));
        const QString archive = QStringLiteral(" catchup=\"default\" catchup-days=\"3\" catchup-source=\"%1\"")
                                    .arg(server.url(QStringLiteral("/media/live.ts?start={utc}")));
        addGuidedPlaylist(namedPlaylist(channels, 4, [&](int) { return stream; },
                                        [&](int i) { return i % 5 == 0 ? archive : QString(); }),
                          guideAroundNow(channels, 6, 45), QStringLiteral("KestroLive/2"));
    }

    ChannelListScreen *showChannels(QSize size, AppLanguage language = AppLanguage::en)
    {
        ChannelListScreen *screen = showScreen(size, language);
        EXPECT_TRUE(waitUntil([&] { return screen->bodyState() == ChannelListScreen::BodyState::channels; }));
        return screen;
    }

    static bool shown(const QWidget *widget, const QWidget *root) { return widget && widget->isVisibleTo(root); }

    // What a picture of the tab shows with "Sports" and one of its channels chosen: the layout of its size,
    // its parts in the language's reading order, each drawn and whole, and the choice marked in each.
    void checkLayoutPicture(ChannelListScreen *screen, const QImage &picture, AppLanguage language, const Channel &chosen)
    {
        const QSize size = picture.size();
        SCOPED_TRACE(QStringLiteral("%1x%2 %3").arg(size.width()).arg(size.height()).arg(appLanguageCode(language)).toStdString());
        const bool arabic = language == AppLanguage::ar;
        auto area = [&](const QWidget *widget) { return QRect(widget->mapTo(window.get(), QPoint()), widget->size()); };
        // Parts given from the leading edge: each stands wholly past the one before it in reading order.
        auto inReadingOrder = [&](const QList<QRect> &parts) {
            for (int i = 1; i < parts.size(); ++i) {
                if (arabic)
                    EXPECT_LT(parts[i].right(), parts[i - 1].left()) << "part " << i << " stands left of the one before";
                else
                    EXPECT_LT(parts[i - 1].right(), parts[i].left()) << "part " << i << " stands right of the one before";
            }
        };
        // The page's own background, as it shows in the gap after the category column or the picker.
        QColor backdrop;
        if (shown(screen->categoryColumn(), screen)) {
            const QRect column = area(screen->categoryColumn());
            backdrop = picture.pixelColor(arabic ? column.left() - 4 : column.right() + 4, column.center().y());
        } else if (shown(screen->categoryPicker(), screen)) {
            const QRect picker = area(screen->categoryPicker());
            backdrop = picture.pixelColor(picker.center().x(), picker.bottom() + 4);
        }
        auto drawn = [&](const QWidget *widget) {
            EXPECT_GT(kestro::testing::drawnShare(picture, area(widget), backdrop), 0.5)
                << kestro::testing::widgetName(widget).toStdString();
        };
        EXPECT_EQ(kestro::testing::widgetsCutOff(screen).join(u", ").toStdString(), "");
        ASSERT_TRUE(shown(screen->topBar(), screen));
        const int underTopBar = area(screen->topBar()).bottom();

        if (size.width() >= 1000 && size.height() >= 560) {
            ASSERT_EQ(screen->layout(), Layout::desktop);
            EXPECT_EQ(screen->breakpoints().ultrawide, size.width() == 2560);
            QWidget *categories = screen->categoryColumn();
            DesktopChannelListPane *list = screen->desktopChannels();
            DesktopPlaybackPane *pane = screen->desktopPlayback();
            ASSERT_TRUE(shown(categories, screen) && shown(list, screen) && shown(pane, screen));
            inReadingOrder({area(categories), area(list), area(pane)});
            for (const QWidget *part : {categories, static_cast<QWidget *>(list), static_cast<QWidget *>(pane)})
                EXPECT_LT(underTopBar, area(part).top()) << "under the top bar";
            for (const QWidget *part : {categories, static_cast<QWidget *>(list), pane->videoBox(), pane->programmesPanel()})
                drawn(part);
            // The channel column lists "Sports" with the chosen channel highlighted.
            EXPECT_EQ(list->inputs().title, "Sports");
            EXPECT_EQ(list->titleText()->text(), "Sports");
            EXPECT_EQ(list->inputs().highlightedId, std::optional<QString>(chosen.id));
            auto *row = list->findChild<ReferenceChannelTile *>(QStringLiteral("live-channel-row-") + chosen.id);
            ASSERT_TRUE(row);
            EXPECT_TRUE(row->isSelected());
            EXPECT_TRUE(area(list).contains(area(row))) << "the chosen row is in view";
            // The playback pane: the 16:9 video box over the chosen channel's day, the running programme first.
            EXPECT_NEAR(pane->videoBox()->width() * 9.0 / 16, pane->videoBox()->height(), 1);
            EXPECT_LT(area(pane->videoBox()).bottom(), area(pane->programmesPanel()).top());
            EXPECT_FALSE(shown(pane->noChannelCard(), pane));
            EXPECT_EQ(pane->programmeRows().first()->timing(), ProgrammeGuideRow::Timing::current);
            EXPECT_TRUE(area(pane->programmesPanel()).contains(area(pane->programmeRows().first())));
        } else {
            ASSERT_EQ(screen->layout(), Layout::standard);
            QWidget *content = screen->contentPane();
            ASSERT_TRUE(shown(content, screen));
            EXPECT_FALSE(shown(screen->desktopChannels(), screen));
            EXPECT_LT(underTopBar, area(content).top()) << "under the top bar";
            drawn(content);
            if (size.width() >= 700) {
                // The category column beside the shelves, "Sports" marked in it.
                ASSERT_TRUE(shown(screen->categoryColumn(), screen));
                EXPECT_FALSE(shown(screen->categoryPicker(), screen));
                inReadingOrder({area(screen->categoryColumn()), area(content)});
                drawn(screen->categoryColumn());
                QStringList marked;
                for (const CategoryListItem *item : screen->categoryColumn()->findChildren<CategoryListItem *>())
                    if (item->isSelected())
                        marked << item->options().label;
                EXPECT_EQ(marked, QStringList{"Sports"});
            } else {
                // The picker above the shelves, showing "Sports".
                ASSERT_TRUE(shown(screen->categoryPicker(), screen));
                EXPECT_FALSE(shown(screen->categoryColumn(), screen));
                EXPECT_EQ(screen->categoryPicker()->options().selectedCategory, "Sports");
                EXPECT_LT(area(screen->categoryPicker()).bottom(), area(content).top());
                drawn(screen->categoryPicker());
            }
            // The shelf of "Sports" heads the content with its cards drawn.
            ChannelGridShelf *shelf = screen->shelf();
            ASSERT_TRUE(shown(shelf, screen));
            EXPECT_EQ(shelf->shelf().title, "Sports");
            EXPECT_GT(shelf->visibleCount(), 0);
            EXPECT_TRUE(area(content).intersects(area(shelf->grid())));
            drawn(shelf->grid());
        }
    }
};

TEST_F(LiveTvLayoutsTest, TheBodyIsArrangedByItsSizeAndTheViewMode)
{
    preparePlaylist(40);
    {
        // 1920 × 1080, browse mode: three panes, the channel column at its 600 px cap.
        ChannelListScreen *screen = showChannels({1920, 1080});
        ASSERT_TRUE(waitUntil([&] { return screen->layout() == Layout::desktop; }));
        EXPECT_TRUE(shown(screen->categoryColumn(), screen));
        EXPECT_TRUE(shown(screen->desktopChannels(), screen));
        EXPECT_TRUE(shown(screen->desktopPlayback(), screen));
        EXPECT_FALSE(shown(screen->contentPane(), screen));
        EXPECT_FALSE(shown(screen->categoryPicker(), screen));
        EXPECT_EQ(screen->desktopChannels()->width(), 600);
        EXPECT_EQ(screen->categoryColumn()->width(), int(AppLayout(QSizeF(1920, 1080)).browserSidebarWidth()));
        EXPECT_EQ(screen->desktopChannels()->x(), screen->categoryColumn()->width() + 12);
        EXPECT_GE(screen->topBar()->height(), 52);

        // Guide mode is the standard layout at any size.
        QTest::mouseClick(screen->guideToggle()->pressable(), Qt::LeftButton);
        EXPECT_EQ(screen->viewMode(), ChannelListScreen::ViewMode::guide);
        ASSERT_TRUE(waitUntil([&] { return screen->layout() == Layout::standard; }));
        EXPECT_TRUE(shown(screen->contentPane(), screen));
        EXPECT_TRUE(shown(screen->guideView(), screen));
        EXPECT_TRUE(screen->guideView()->findChild<EpgGrid *>()) << "the programme grid";
        EXPECT_FALSE(shown(screen->desktopPlayback(), screen));
        EXPECT_EQ(screen->guideToggle()->pressable()->toolTip(), "Live TV");
        QTest::mouseClick(screen->guideToggle()->pressable(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return screen->layout() == Layout::desktop; }));
        window.reset();
    }
    {
        // Ultrawide 2560 × 1080: the fixed rule for the three columns.
        ChannelListScreen *screen = showChannels({2560, 1080});
        ASSERT_TRUE(waitUntil([&] { return screen->layout() == Layout::desktop; }));
        EXPECT_TRUE(screen->breakpoints().ultrawide);
        const QSize body = screen->desktopPlayback()->parentWidget()->size();
        const UltrawideLiveLayout columns =
            UltrawideLiveLayout::make(QSizeF(body.width(), body.height() - LiveTvBreakpoints::desktopHeaderHeight));
        EXPECT_NEAR(screen->categoryColumn()->width(), columns.categoryWidth, 1);
        EXPECT_NEAR(screen->desktopChannels()->width(), columns.channelWidth, 1);
        EXPECT_NEAR(screen->desktopPlayback()->width(), columns.playbackWidth, 1);
        window.reset();
    }
    {
        // Too small for three panes: the top bar, the category column and the shelves.
        ChannelListScreen *screen = showChannels({960, 720});
        ASSERT_TRUE(waitUntil([&] { return shown(screen->contentPane(), screen); }));
        EXPECT_EQ(screen->layout(), Layout::standard);
        EXPECT_TRUE(shown(screen->categoryColumn(), screen));
        EXPECT_FALSE(shown(screen->categoryPicker(), screen));
        EXPECT_FALSE(shown(screen->desktopChannels(), screen));
        window.reset();
    }
    for (const int width : {699, 700}) {
        // The category column from 700 px of window width on, the picker below.
        ChannelListScreen *screen = showChannels({width, 1000});
        ASSERT_TRUE(waitUntil([&] { return shown(screen->contentPane(), screen); }));
        EXPECT_EQ(shown(screen->categoryPicker(), screen), width == 699) << width;
        EXPECT_EQ(shown(screen->categoryColumn(), screen), width == 700) << width;
        if (width == 699) {
            const CategoryPickerOptions &picker = screen->categoryPicker()->options();
            EXPECT_EQ(picker.caption, "Live TV Categories");
            EXPECT_EQ(picker.categories, screen->categories()) << "every category, whatever the category filter";
            EXPECT_EQ(picker.counts.value("All Channels"), 40);
            EXPECT_EQ(picker.selectedCategory, "All Channels");
            picker.onSelected("News");
            EXPECT_EQ(screen->selectedGroup(), "News");
        } else {
            // The column's filter keeps the categories that contain the text.
            QTest::keyClicks(screen->findChild<QLineEdit *>("live-category-search"), "spo");
            ASSERT_TRUE(waitUntil([&] { return screen->filteredCategories() == QStringList{"Sports"}; }));
            ASSERT_TRUE(waitUntil([&] { return screen->categoryList()->itemCount() == 1; }));
        }
        window.reset();
    }
}

// The category rows and the picker's counts are made from the catalogue once and again only when what
// they show changes: a favourite added moves "For You" on, a group keeps its size, a pick moves the mark.
TEST_F(LiveTvLayoutsTest, CategoryRowsAndPickerCountsFollowTheFavouritesAndTheSelection)
{
    preparePlaylist(40);
    const auto row = [](ChannelListScreen *screen, const QString &name) -> const CategoryListItem * {
        return screen->findChild<CategoryListItem *>(QStringLiteral("live-category-") + name);
    };
    ChannelListScreen *screen = showChannels({1280, 800});
    ASSERT_TRUE(waitUntil([&] { return row(screen, "For You") && row(screen, "Sports"); }));
    EXPECT_EQ(row(screen, "All Channels")->options().count, 40);
    EXPECT_EQ(row(screen, "For You")->options().label, "Favorites");
    EXPECT_EQ(row(screen, "For You")->options().count, 0);
    int sportsCount = 0;
    for (const Channel &channel : screen->visibleChannels())
        sportsCount += channel.groupTitle == "Sports" ? 1 : 0;
    EXPECT_EQ(row(screen, "Sports")->options().count, sportsCount);

    screen->toggleFavorite(screen->visibleChannels().at(3));
    ASSERT_TRUE(waitUntil([&] { return row(screen, "For You") && row(screen, "For You")->options().count == 1; }));
    EXPECT_EQ(row(screen, "Sports")->options().count, sportsCount);
    screen->selectGroup(QStringLiteral("Sports"));
    ASSERT_TRUE(waitUntil([&] { return row(screen, "Sports") && row(screen, "Sports")->isSelected(); }));
    EXPECT_FALSE(row(screen, "All Channels")->isSelected());
    window.reset();

    // The picker of a narrow window counts the same way.
    screen = showChannels({699, 1000});
    ASSERT_TRUE(waitUntil([&] { return shown(screen->contentPane(), screen); }));
    EXPECT_EQ(screen->categoryPicker()->options().counts.value("For You"), 1);
    EXPECT_EQ(screen->categoryPicker()->options().counts.value("Sports"), sportsCount);
    screen->toggleFavorite(screen->visibleChannels().at(5));
    ASSERT_TRUE(waitUntil([&] { return screen->categoryPicker()->options().counts.value("For You") == 2; }));
    EXPECT_EQ(screen->categoryPicker()->options().counts.value("All Channels"), 40);
}

TEST_F(LiveTvLayoutsTest, TheDesktopPaneEmbedsThePlayerAndShowsTheChannelsDay)
{
    preparePlaylist(12);
    countFullscreenOpens();
    QList<QString> catchupOpened;
    routes->openCatchup = [&catchupOpened](QWidget *, const Channel &channel) { catchupOpened.append(channel.id); };
    ChannelListScreen *screen = showChannels({1920, 1080});
    ASSERT_TRUE(waitUntil([&] { return screen->layout() == Layout::desktop; }));
    DesktopPlaybackPane *pane = screen->desktopPlayback();
    DesktopChannelListPane *list = screen->desktopChannels();

    // Nothing selected yet.
    ASSERT_TRUE(pane->surface());
    EXPECT_TRUE(pane->videoBox()->isAncestorOf(pane->surface())) << "the surface is embedded in the video box";
    EXPECT_EQ(pane->videoBox()->objectName(), "desktop-live-video");
    EXPECT_EQ(pane->placeholderLabel()->text(), "Select a live channel to start playback.");
    EXPECT_TRUE(shown(pane->noChannelCard(), pane));
    EXPECT_EQ(pane->noChannelCard()->title(), "No channel selected");
    EXPECT_DOUBLE_EQ(pane->videoBox()->height(), std::round(desktopVideoHeight(pane->size(), false)));
    EXPECT_EQ(list->countText()->text(), "12 channels");

    // F means nothing while no channel is selected.
    QTest::keyClick(screen->shortcutsFocus(), Qt::Key_F);
    EXPECT_EQ(fullscreenOpens, 0);

    // A row plays its channel here, without the fullscreen player, and is highlighted.
    value(favoriteChannelIdsProvider);
    const Channel second = screen->visibleChannels().at(1);
    auto *row = screen->findChild<ReferenceChannelTile *>(QStringLiteral("live-channel-row-") + second.id);
    ASSERT_TRUE(row);
    QSignalSpy opened(screen, &ChannelListScreen::channelOpened);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(60, row->height() / 2));
    ASSERT_TRUE(waitUntil([&] { return opened.count() == 1; }));
    EXPECT_EQ(fullscreenOpens, 0);
    const auto controller = container->read(playbackControllerProvider);
    ASSERT_TRUE(controller->state()->currentChannel.has_value());
    EXPECT_EQ(controller->state()->currentChannel->id, second.id);
    EXPECT_TRUE(waitUntil([&] { return server.requestsTo("/media/live.ts").size() > 0; }));
    ASSERT_TRUE(waitUntil([&] { return pane->surface()->heading() == second.name; }));
    row = screen->findChild<ReferenceChannelTile *>(QStringLiteral("live-channel-row-") + second.id);
    ASSERT_TRUE(waitUntil([&] { return row && row->isSelected(); }));

    // F opens the fullscreen player from the page's playback focus, and from a row that has the focus.
    QTest::keyClick(screen->shortcutsFocus(), Qt::Key_F);
    EXPECT_EQ(fullscreenOpens, 1);
    QTest::keyClick(row, Qt::Key_F);
    EXPECT_EQ(fullscreenOpens, 2);

    // The day's programmes of the channel, the running one first.
    EXPECT_FALSE(shown(pane->noChannelCard(), pane));
    ASSERT_FALSE(pane->programmeRows().isEmpty());
    EXPECT_EQ(pane->programmeRows().first()->timing(), ProgrammeGuideRow::Timing::current);
    EXPECT_EQ(pane->programmeRows().first()->trailingText(), std::optional<QString>("NOW"));

    // No archive on this channel: "Catch-up" is disabled. The heart follows the favourite set.
    EXPECT_FALSE(pane->catchupButton()->hasPressAction());
    EXPECT_EQ(pane->favoriteButton()->label(), "Add favorite");
    QTest::mouseClick(pane->favoriteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return pane->favoriteButton()->label() == "Remove favorite"; }));
    EXPECT_TRUE(value(favoriteChannelIdsProvider).contains(second.id));
    QTest::mouseClick(pane->favoriteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return pane->favoriteButton()->label() == "Add favorite"; }));

    // A channel with an archive offers "Catch-up", which opens the catch-up page for it.
    const auto withArchive = std::find_if(screen->visibleChannels().cbegin(), screen->visibleChannels().cend(),
                                          [](const Channel &channel) { return channel.catchup.has_value(); });
    ASSERT_NE(withArchive, screen->visibleChannels().cend());
    const Channel first = *withArchive;
    screen->openChannel(first, false);
    ASSERT_TRUE(waitUntil([&] { return opened.count() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return pane->catchupButton()->hasPressAction(); }));
    QTest::mouseClick(pane->catchupButton(), Qt::LeftButton);
    EXPECT_EQ(catchupOpened, QList<QString>{first.id});

    // Another category without the selected channel: no row is highlighted, the pane keeps playing it.
    const QString other = first.groupTitle == "Sports" ? QStringLiteral("News") : QStringLiteral("Sports");
    screen->selectGroup(other);
    ASSERT_TRUE(waitUntil([&] { return list->inputs().title == other; }));
    EXPECT_FALSE(list->inputs().highlightedId.has_value());
    EXPECT_EQ(pane->inputs().selectedChannel->id, first.id);
}

// The widgets Tab stops at on the screen, in order.
QStringList tabStops(const ChannelListScreen *screen)
{
    QStringList stops;
    for (QWidget *w = screen->nextInFocusChain(); w && w != screen; w = w->nextInFocusChain()) {
        if (screen->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(screen))
            stops.append(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    }
    return stops;
}

// The catalogue read again with the same channels keeps the channel and category rows as they are,
// rather than making them all again.
TEST_F(LiveTvLayoutsTest, TheSameCatalogueReadAgainKeepsItsRows)
{
    preparePlaylist(12);
    ChannelListScreen *screen = showChannels({1920, 1080});
    ASSERT_TRUE(waitUntil([&] { return screen->layout() == Layout::desktop && screen->desktopChannels(); }));
    DesktopChannelListPane *list = screen->desktopChannels();
    const QString rowName = QStringLiteral("live-channel-row-") + screen->visibleChannels().at(1).id;
    ASSERT_TRUE(waitUntil([&] {
        return screen->findChild<ReferenceChannelTile *>(rowName) && !list->list()->hasPendingRows() &&
               screen->findChild<CategoryListItem *>(QStringLiteral("live-category-Sports"));
    }));
    QPointer<ReferenceChannelTile> row = screen->findChild<ReferenceChannelTile *>(rowName);
    QPointer<CategoryListItem> sports = screen->findChild<CategoryListItem *>(QStringLiteral("live-category-Sports"));
    const QList<Channel> shown = list->inputs().channels;

    container->invalidate(availableChannelsProvider);
    ASSERT_TRUE(waitUntil([&] { return !list->inputs().channels.isSharedWith(shown); })) << "the catalogue read again";
    EXPECT_EQ(list->inputs().channels.size(), shown.size());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(row && row->isVisible()) << "the row of a channel that did not change stays";
    EXPECT_EQ(screen->findChild<ReferenceChannelTile *>(rowName), row.data());
    EXPECT_TRUE(sports && sports->isVisible());
    EXPECT_EQ(screen->findChild<CategoryListItem *>(QStringLiteral("live-category-Sports")), sports.data());
}

TEST_F(LiveTvLayoutsTest, AClickedRowKeepsTheFocusWhereItShowsAndThePageKeysActFromIt)
{
    preparePlaylist(12);
    countFullscreenOpens();
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::ar}) {
    const QString suffix = language == AppLanguage::ar ? QStringLiteral("_ar") : QStringLiteral("_en");
    SCOPED_TRACE(suffix.toStdString());
    fullscreenOpens = 0;
    ChannelListScreen *screen = showChannels({1920, 1080}, language);
    ASSERT_TRUE(waitUntil([&] { return screen->layout() == Layout::desktop && screen->desktopChannels(); }));
    kestro::testing::giveKeyboardTo(*window);
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
    // Every Tab stop of the page is a view that shows its focus: none is the page's 1 × 1 key holder.
    EXPECT_FALSE(tabStops(screen).contains(QStringLiteral("live-playback-shortcuts"))) << tabStops(screen).join(u' ').toStdString();

    const Channel second = screen->visibleChannels().at(1);
    const QString rowName = QStringLiteral("live-channel-row-") + second.id;
    auto *row = screen->findChild<ReferenceChannelTile *>(rowName);
    ASSERT_TRUE(row);
    QSignalSpy opened(screen, &ChannelListScreen::channelOpened);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(60, row->height() / 2));
    ASSERT_TRUE(waitUntil([&] { return opened.count() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return row && row->isSelected(); })) << "the clicked row itself shows the choice";
    // The focus is on the row that was clicked, a whole row on screen.
    QWidget *focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus, row) << qPrintable(focus->objectName()) << " " << focus->width() << "x" << focus->height();
    EXPECT_TRUE(focus->isVisible());
    EXPECT_GT(focus->width(), 100);
    EXPECT_GT(focus->height(), 30);
    EXPECT_TRUE(row->isHighlighted());

    // The page's playback keys act from the row.
    ASSERT_TRUE(waitUntil([&] { return container->read(playbackControllerProvider)->state()->source != nullptr; }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F);
    EXPECT_EQ(fullscreenOpens, 1);
    saveScreenshot(QStringLiteral("live_tv_clicked_row_focus_1920x1080") + suffix);

    // The heart of the row: the favourite changes and the focus stays on the row.
    QTest::mouseClick(row->favoriteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return value(favoriteChannelIdsProvider).contains(second.id); }));
    ASSERT_TRUE(waitUntil([&] { return screen->desktopChannels()->inputs().favoriteIds.contains(second.id); }));
    EXPECT_EQ(QApplication::focusWidget(), screen->findChild<ReferenceChannelTile *>(rowName));
    EXPECT_EQ(screen->findChild<ReferenceChannelTile *>(rowName), row) << "the same row, not one made again";
    QTest::mouseClick(row->favoriteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !value(favoriteChannelIdsProvider).contains(second.id); }));
    window.reset();
    }
}

TEST_F(LiveTvLayoutsTest, PanesHiddenAtOpeningAreMadeWhenTheyFirstShowInTheirPlaceInTheTabOrder)
{
    preparePlaylist(12);
    // Opened in the desktop layout: no picker, shelf or content pane behind the three panes.
    ChannelListScreen *screen = showChannels({1920, 1080});
    ASSERT_TRUE(waitUntil([&] { return screen->layout() == Layout::desktop && screen->desktopPlayback(); }));
    EXPECT_EQ(screen->categoryPicker(), nullptr);
    EXPECT_EQ(screen->contentPane(), nullptr);
    EXPECT_EQ(screen->shelf(), nullptr);
    EXPECT_EQ(screen->stateCard(), nullptr);
    // "No channels here" comes when the list is first empty ("For You" without favourites or recents),
    // and goes with it.
    EXPECT_EQ(screen->desktopChannels()->emptyCard(), nullptr);
    screen->selectGroup(QStringLiteral("For You"));
    ASSERT_TRUE(waitUntil([&] { return shown(screen->desktopChannels()->emptyCard(), screen); }));
    EXPECT_EQ(screen->desktopChannels()->emptyCard()->title(), "No channels here");
    EXPECT_FALSE(shown(screen->desktopChannels()->list(), screen));
    screen->selectGroup(QStringLiteral("All Channels"));
    ASSERT_TRUE(waitUntil([&] { return shown(screen->desktopChannels()->list(), screen); }));
    EXPECT_FALSE(shown(screen->desktopChannels()->emptyCard(), screen));

    // Made when the window shrinks below the desktop layout, and reached from the category list by Tab
    // as when they are made with the page.
    const QStringList afterList{"live-category-list", "channel-shelf-list", "kestro::ChannelShelfSliver"};
    window->resize(960, 720);
    screen->setGeometry(0, 0, 960, 720);
    ASSERT_TRUE(waitUntil([&] { return shown(screen->contentPane(), screen); }));
    ASSERT_TRUE(waitUntil([&] { return screen->shelf()->shelf().title == "All Channels"; }));
    const QStringList shrunk = tabStops(screen);
    EXPECT_EQ(shrunk.mid(shrunk.indexOf(QStringLiteral("live-category-list")), 3), afterList) << shrunk.join(u' ').toStdString();
    window.reset();

    // A window that may hold the desktop layout but whose body is too narrow for it: the shelf comes once
    // the body has its size.
    screen = showChannels({1020, 700});
    ASSERT_TRUE(waitUntil([&] { return shown(screen->contentPane(), screen) && screen->shelf(); }));
    EXPECT_EQ(screen->layout(), Layout::standard);
    ASSERT_TRUE(waitUntil([&] { return screen->shelf()->shelf().title == "All Channels"; }));
    window.reset();

    // Opened in a window too small for the desktop layout: the shelf comes with the page's first build.
    screen = showChannels({960, 720});
    ASSERT_TRUE(screen->shelf());
    EXPECT_EQ(screen->shelf()->shelf().title, "All Channels");
    const QStringList narrow = tabStops(screen);
    EXPECT_EQ(narrow.mid(narrow.indexOf(QStringLiteral("live-category-list")), 3), afterList);
}

// Screens to look at: the desktop three-pane layout, the ultrawide one and the compact portrait one.
TEST_F(LiveTvLayoutsTest, Screenshots)
{
    preparePlaylist(300);
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::ar}) {
        for (const QSize size : {QSize(1920, 1080), QSize(2560, 1080), QSize(800, 1280), QSize(650, 1000)}) {
            ChannelListScreen *screen = showChannels(size, language);
            screen->selectGroup(QStringLiteral("Sports"));
            ASSERT_TRUE(waitUntil([&] {
                const QList<Channel> &sports = screen->guideChannelList();
                return sports.size() > 5 && std::all_of(sports.cbegin(), sports.cend(), [](const Channel &channel) {
                           return channel.groupTitle == u"Sports";
                       });
            }));
            const Channel chosen = screen->guideChannelList().at(5);
            container->notifier(selectedChannelProvider)->set(chosen);
            const bool desktop = size.width() >= 1000 && size.height() >= 560;
            if (desktop)
                ASSERT_TRUE(waitUntil([&] {
                    return screen->desktopPlayback() && screen->desktopPlayback()->inputs().selectedChannel
                           && screen->desktopPlayback()->inputs().selectedChannel->id == chosen.id
                           && !screen->desktopPlayback()->programmeRows().isEmpty();
                }));
            else
                ASSERT_TRUE(waitUntil([&] { return screen->shelf() && screen->shelf()->shelf().title == u"Sports"; }));
            const QImage shot = saveScreenshot(screenshotName(QStringLiteral("live_tv_layout"), size, language));
            EXPECT_EQ(shot.size(), size);
            checkLayoutPicture(screen, shot, language, chosen);
            window.reset();
        }
    }
}

} // namespace
} // namespace kestro

