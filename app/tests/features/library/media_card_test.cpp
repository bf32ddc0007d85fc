#include "library_test_support.h"

#include "buttons/app_icon_button.h"
#include "dialogs/kestro_modal.h"
#include "features/library/application/media_artwork_rules.h"
#include "features/library/presentation/artwork_chain.h"
#include "features/library/presentation/media_artwork.h"
#include "features/library/presentation/media_card.h"
#include "features/library/presentation/media_details_navigation.h"
#include "features/library/presentation/title_version_dialog.h"
#include "grid/app_responsive_media_grid.h"
#include "grid/catalog_grid.h"
#include "images/network_image_loader.h"
#include "testing/await.h"
#include "testing/screenshots.h"

#include <QVBoxLayout>

using namespace kestro;
using namespace kestro::testing;

TEST(MediaArtworkRules, AddressesFollowTheModeAndOnlyCleanHttpAddressesRemain)
{
    struct Case {
        const char *name;
        std::optional<QString> poster;
        std::optional<QString> backdrop;
        bool hero;
        QStringList expected;
    };
    const QString p = QStringLiteral("http://img.example/p.jpg");
    const QString b = QStringLiteral("https://img.example/b.jpg");
    const QList<Case> cases = {
        {"card takes the poster first", p, b, false, {p, b}},
        {"hero takes the backdrop first", p, b, true, {b, p}},
        {"a repeat is kept once", p, p, true, {p}},
        {"absent values give nothing", std::nullopt, std::nullopt, false, {}},
        {"a list value gives each address", QStringLiteral("[\"%1\",\"%2\"]").arg(p, b), std::nullopt, false, {p, b}},
        {"protocol-relative becomes https", QStringLiteral("//img.example/p.jpg"), std::nullopt, false,
         {QStringLiteral("https://img.example/p.jpg")}},
        {"file and javascript addresses are dropped", QStringLiteral("file:///etc/passwd"),
         QStringLiteral("javascript:alert(1)"), true, {}},
        {"an unsafe backdrop does not hide a good poster", p, QStringLiteral("ftp://img.example/b.jpg"), true, {p}},
    };
    for (const Case &c : cases) {
        MediaItem item = libraryItem(QStringLiteral("m1"), QStringLiteral("Edge of Tomorrow"));
        item.posterUrl = c.poster;
        item.backdropUrl = c.backdrop;
        EXPECT_EQ(MediaArtworkRules::addresses(item, c.hero), c.expected) << c.name;
    }
}

TEST(MediaArtworkRules, CacheWidthsAndFallbackTitle)
{
    struct Case {
        bool hero;
        double ratio;
        int width;
    };
    for (const Case &c : QList<Case>{{false, 4, 640}, {false, 0.5, 160}, {true, 1.5, 960}, {false, 1, 220},
                                     {true, 0.1, 160}, {true, 3, 1280}})
        EXPECT_EQ(MediaArtworkRules::cacheWidth(c.hero, c.ratio), c.width) << c.hero << " " << c.ratio;
    EXPECT_FALSE(MediaArtworkRules::fallbackShowsTitle(true, 959));
    EXPECT_TRUE(MediaArtworkRules::fallbackShowsTitle(true, 960));
    EXPECT_TRUE(MediaArtworkRules::fallbackShowsTitle(false, 400));
}

TEST(MediaCardTexts, SubtitleAndStatusChip)
{
    MediaItem item = libraryItem(QStringLiteral("m1"), QStringLiteral("Heat"), MediaItemType::movie, QStringLiteral("1995"));
    EXPECT_EQ(mediaCardSubtitle(item), QStringLiteral("Action • 1995"));
    item.year.reset();
    EXPECT_EQ(mediaCardSubtitle(item), QStringLiteral("Action"));

    QWidget english;
    AppLocalizationScope::install(&english, AppLanguage::en);
    QWidget french;
    AppLocalizationScope::install(&french, AppLanguage::fr);
    struct Case {
        QWidget *context;
        bool available;
        bool checking;
        QString text;
    };
    for (const Case &c : QList<Case>{{&english, true, true, QStringLiteral("Checking...")},
                                     {&english, true, false, QStringLiteral("In Library")},
                                     {&english, false, false, QStringLiteral("Unavailable")},
                                     {&french, false, false, QStringLiteral("Indisponible")}})
        EXPECT_EQ(suggestionStatusText(c.context, c.available, c.checking), c.text);
}

TEST(MediaArtwork, APosterThatFailsGivesWayToTheBackdropAndThenToTheTitlePoster)
{
    LoopbackServer server;
    server.route("GET", "/poster.jpg", ScriptedResponse::text("gone", 404, "text/plain"));
    serveImage(server, "/backdrop.png", QColor(40, 160, 90));
    NetworkImageLoader loader;

    MediaItem item = libraryItem(QStringLiteral("m1"), QStringLiteral("Heat"));
    item.posterUrl = server.url(QStringLiteral("/poster.jpg"));
    item.backdropUrl = server.url(QStringLiteral("/backdrop.png"));
    QWidget window;
    AppThemeContext::install(&window);
    window.resize(300, 400);
    auto *artwork = new MediaArtwork(item, false, &window, &loader);
    artwork->setFadeDuration(0);
    artwork->resize(200, 300);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return artwork->chain()->phase() == ArtworkChain::Phase::Shown; }));
    EXPECT_EQ(artwork->chain()->index(), 1);
    EXPECT_EQ(artwork->chain()->image().pixelColor(10, 10), QColor(40, 160, 90));

    // Both failing: nothing is drawn over the generated poster, which keeps its title.
    item.backdropUrl = server.url(QStringLiteral("/missing.png"));
    server.route("GET", "/missing.png", ScriptedResponse::text("gone", 404, "text/plain"));
    artwork->setItem(item);
    ASSERT_TRUE(waitUntil([&] { return artwork->chain()->phase() == ArtworkChain::Phase::Exhausted; }));
    EXPECT_EQ(artwork->imageOpacity(), 0);
    EXPECT_TRUE(artwork->fallbackShowsTitle());
}

TEST(TitleVersionDialog, ChoosingACardGivesItsItemAndTheNestedBackButtonClosesOnlyTheChooser)
{
    NavigatorWindow window;
    const QList<MediaItem> versions = {libraryItem(QStringLiteral("m1"), QStringLiteral("Heat (1995) FHD")),
                                       libraryItem(QStringLiteral("m2"), QStringLiteral("Heat 4K"))};
    auto chosen = TitleVersionDialog::show(window.page, QStringLiteral("Heat"), versions, false);
    TitleVersionGrid *grid = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (grid = window.navigator.findChild<TitleVersionGrid *>()) != nullptr; }));
    EXPECT_EQ(grid->grid()->itemCount(), 2);
    grid->grid()->setCurrentIndex(1);
    QTest::keyClick(grid->grid(), Qt::Key_Return);
    const std::optional<MediaItem> item = await(std::move(chosen));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->id, QStringLiteral("m2"));

    // A chooser above another dialog: back closes the chooser alone, with no result.
    auto outer = window.navigator.push(ModalRoute::create([] { return new QWidget; }));
    const int depth = window.navigator.depth();
    auto nested = TitleVersionDialog::show(window.page, QStringLiteral("Heat"), versions, true);
    AppBackButton *back = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (back = window.navigator.findChild<AppBackButton *>(QStringLiteral("title-version-back"))) != nullptr;
    }));
    back->press();
    EXPECT_FALSE(await(std::move(nested)).has_value());
    EXPECT_EQ(window.navigator.depth(), depth);
    window.navigator.pop();
    await(std::move(outer));
}

TEST(TitleVersionDialog, ADiscoveryEntryWithOneMatchStillAsksAndOneWithoutMatchesDoesNothing)
{
    NavigatorWindow window;
    OpenedDetails opened(&window.navigator);
    DiscoveryEntry entry;
    entry.content.id = 949;
    entry.content.title = QStringLiteral("Heat");
    entry.matches = {libraryItem(QStringLiteral("m1"), QStringLiteral("Heat"))};
    auto open = openDiscoveryEntry(window.page, entry);
    TitleVersionGrid *grid = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (grid = window.navigator.findChild<TitleVersionGrid *>()) != nullptr; }));
    EXPECT_EQ(grid->grid()->itemCount(), 1);
    grid->choose(0);
    await(std::move(open));
    ASSERT_EQ(opened.items.size(), 1);
    EXPECT_EQ(opened.items[0].id, QStringLiteral("m1"));

    const int depth = window.navigator.depth();
    entry.matches.clear();
    await(openDiscoveryEntry(window.page, entry));
    EXPECT_EQ(window.navigator.depth(), depth);
    EXPECT_EQ(opened.items.size(), 1);
}

TEST(TitleVersionDialog, BodyHeightAndAspectFollowTheWindow)
{
    EXPECT_DOUBLE_EQ(TitleVersionDialog::bodyHeight({1280, 700}), 700 * 0.82);
    EXPECT_DOUBLE_EQ(TitleVersionDialog::bodyHeight({1920, 1080}), 1080 * 0.72);
    EXPECT_DOUBLE_EQ(TitleVersionDialog::aspectRatio({800, 1280}), 0.64);
    EXPECT_DOUBLE_EQ(TitleVersionDialog::aspectRatio({1280, 800}), 0.68);
    EXPECT_DOUBLE_EQ(TitleVersionDialog::aspectRatio({950, 1280}), 0.68);
}

// Pictures of a movie card grid and of the chooser, in English and in Arabic.
TEST(MediaCardScreens, MovieGridAndChooserInEnglishAndArabic)
{
    LoopbackServer server;
    const QList<QColor> colors = {QColor(180, 70, 60), QColor(60, 120, 190), QColor(200, 160, 60), QColor(90, 60, 160)};
    for (int i = 0; i < colors.size(); ++i)
        serveImage(server, QStringLiteral("/poster/%1.png").arg(i).toUtf8(), colors[i]);
    server.route("GET", "/poster/broken.png", ScriptedResponse::text("no", 404, "text/plain"));
    NetworkImageLoader loader;
    QList<MediaItem> items;
    const QStringList titles = {QStringLiteral("Heat"), QStringLiteral("Edge of Tomorrow"), QStringLiteral("Arrival"),
                                QStringLiteral("The Long Goodbye of a Very Long Title"), QStringLiteral("Blade Runner"),
                                QStringLiteral("Solaris"), QStringLiteral("Alien"), QStringLiteral("Sicario")};
    for (int i = 0; i < titles.size(); ++i) {
        MediaItem item = libraryItem(QStringLiteral("m%1").arg(i), titles[i], MediaItemType::movie,
                                     i % 3 == 2 ? std::nullopt : std::optional<QString>(QString::number(1990 + i)),
                                     i % 4 == 3 ? std::nullopt : std::optional<QString>(QString::number(6.1 + i * 0.4)));
        if (i < colors.size())
            item.posterUrl = server.url(QStringLiteral("/poster/%1.png").arg(i));
        else if (i == 5)
            item.posterUrl = server.url(QStringLiteral("/poster/broken.png"));
        items.push_back(item);
    }
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::ar}) {
        const QString suffix = language == AppLanguage::en ? QStringLiteral("en") : QStringLiteral("ar");
        NavigatorWindow window({1280, 720}, language);
        auto *column = new QVBoxLayout(window.page);
        auto *grid = new AppResponsiveMediaGrid;
        grid->setAspectRatio(0.68);
        const QPointer<AppResponsiveMediaGrid> guard(grid);
        auto painter = std::make_shared<MediaCardPainter>(grid, [guard](int index) {
            if (guard)
                guard->updateCell(index);
        }, &loader);
        painter->setItems(items);
        painter->setShowsFavoriteButton(true);
        painter->setFavoriteIds({QStringLiteral("m1")});
        painter->setCaptionHeight(KestroGridGeometry::captionHeight(grid));
        // The heart never covers the rating badge: it takes the corner across from it.
        const QRectF cell(0, 0, 160, 300);
        const QRectF heart = painter->favoriteRect(cell, appLayoutDirection(language));
        EXPECT_EQ(heart.center().x() > cell.center().x(), language == AppLanguage::en);
        grid->setCellPainter(painter);
        grid->setItemCount(int(items.size()));
        column->addWidget(grid);
        ASSERT_TRUE(waitUntil([&] {
            grid->viewport()->repaint();
            for (int i = 0; i < colors.size(); ++i) {
                const ArtworkChain *chain = painter->artwork(items[i].id);
                if (!chain || chain->phase() != ArtworkChain::Phase::Shown)
                    return false;
            }
            return true;
        }));
        saveScreenshot(&window.navigator, QStringLiteral("library_movie_grid_1280x720_") + suffix);

        auto chosen = TitleVersionDialog::show(window.page, QStringLiteral("Heat"), items.mid(0, 3), false);
        TitleVersionGrid *versions = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (versions = window.navigator.findChild<TitleVersionGrid *>()) != nullptr; }));
        ASSERT_TRUE(waitUntil([&] {
            versions->grid()->viewport()->repaint();
            const ArtworkChain *chain = versions->painter()->artwork(items[2].id);
            return chain && chain->phase() == ArtworkChain::Phase::Shown;
        }));
        saveScreenshot(&window.navigator, QStringLiteral("library_version_chooser_1280x720_") + suffix);
        window.navigator.pop();
        await(std::move(chosen));
    }
}
