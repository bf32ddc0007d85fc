#include "library_test_support.h"

#include "features/library/application/cover_facts.h"
#include "features/library/presentation/media_artwork.h"
#include "features/library/presentation/media_cover_panel.h"
#include "images/network_image_loader.h"
#include "library/artwork_hero.h"
#include "testing/await.h"
#include "testing/screenshots.h"
#include "text/kestro_label.h"

#include <QVBoxLayout>

using namespace kestro;
using namespace kestro::testing;

TEST(CoverFacts, DetailsFillInWhatTheItemLacks)
{
    const AppLocalizations &texts = AppLocalizations::forLanguage(AppLanguage::en);
    MediaItem item = libraryItem(QStringLiteral("m1"), QStringLiteral("Heat"), MediaItemType::movie, QStringLiteral("1995"));
    // Details not loaded yet: the item's year and category only.
    EXPECT_EQ(coverFacts(texts, item, std::nullopt),
              (QList<CoverFact>{{"Release Date", "1995", true}, {"Genre", "Action"}}));

    MediaDetails details;
    details.releaseDate = QStringLiteral("2014-05-12");
    details.genre = QStringLiteral("  ");
    details.duration = QStringLiteral("1h 53m");
    details.seasons = {MediaSeason{QStringLiteral("Season 1"), {}}, MediaSeason{QStringLiteral("Season 2"), {}}};
    const QList<CoverFact> facts = coverFacts(texts, item, details);
    EXPECT_EQ(facts, (QList<CoverFact>{{"Release Date", "2014-05-12", true},
                                       {"Genre", "Action"},
                                       {"Runtime", "1h 53m"},
                                       {"Seasons", "2"}}));
    EXPECT_EQ(coverChipText(facts[0]), QStringLiteral("2014"));
    EXPECT_EQ(coverChipText(facts[2]), QStringLiteral("1h 53m"));
    EXPECT_EQ(coverChipText(CoverFact{"Release Date", "1995", true}), QStringLiteral("1995"));

    // Nothing to show: no chip at all.
    item.category.clear();
    item.year.reset();
    EXPECT_TRUE(coverFacts(texts, item, std::nullopt).isEmpty());
}

TEST(ArtworkHero, NarrowAndWideLayoutsFollowTheAreaAndTheWindow)
{
    struct Case {
        QSize window;
        int heroWidth;
        bool wideScreen;
        bool narrow;
        double imageHeader;
    };
    // 900 × 500: a landscape window lower than 600 gives a header of half its height.
    for (const Case &c : QList<Case>{{{1200, 800}, 500, true, false, 0},
                                     {{800, 800}, 500, false, true, 380},
                                     {{900, 500}, 500, false, true, 240},
                                     {{400, 800}, 400, false, true, 328}}) {
        QWidget window;
        window.resize(c.window);
        auto *hero = new ArtworkHero({new QWidget, new QWidget, new QWidget, c.wideScreen, nullptr, nullptr}, &window);
        EXPECT_EQ(hero->isNarrow(c.heroWidth), c.narrow) << c.window.width() << "x" << c.window.height();
        if (c.narrow) {
            EXPECT_DOUBLE_EQ(hero->imageHeaderHeight(c.heroWidth), c.imageHeader);
        }
    }
    // A wide hero with little content is at least 0.52 of the window's height (340 to 620), plus its
    // insets; in a bounded height it takes that height.
    QWidget window;
    window.resize(1600, 1000);
    auto *hero = new ArtworkHero({new QWidget, nullptr, nullptr, true, nullptr, nullptr}, &window);
    EXPECT_DOUBLE_EQ(hero->heightFor(1200), 520 + 36);
    hero->setBoundedHeight(700);
    EXPECT_DOUBLE_EQ(hero->heightFor(1200), 700);
}

TEST(FramedSeriesArtwork, ABackdropThatFailsShowsTheFallbackOnTheDarkFill)
{
    LoopbackServer server;
    server.route("GET", "/backdrop.jpg", ScriptedResponse::text("gone", 404, "text/plain"));
    serveImage(server, "/good.png", QColor(30, 120, 200), {640, 360});
    NetworkImageLoader loader;
    QWidget window;
    AppThemeContext::install(&window);
    window.resize(800, 450);

    auto *fallback = new QWidget;
    auto *failing = new FramedSeriesArtwork(server.url(QStringLiteral("/backdrop.jpg")), fallback, &window, &loader);
    failing->setGeometry(0, 0, 800, 450);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return failing->sharpFailed(); }));
    EXPECT_TRUE(fallback->isVisible());
    EXPECT_FALSE(failing->blurredShown());
    // In the sharp copy's place, at the right.
    EXPECT_GT(fallback->geometry().left(), 200);

    // Unsafe or missing addresses never reach the loader; the fallback fills the box.
    auto *unsafeFallback = new QWidget;
    auto *unsafe = new FramedSeriesArtwork(QStringLiteral("file:///etc/hosts"), unsafeFallback, &window, &loader);
    unsafe->setGeometry(0, 0, 800, 450);
    unsafe->show();
    EXPECT_TRUE(unsafe->address().isEmpty());
    EXPECT_EQ(unsafeFallback->geometry(), QRect(0, 0, 800, 450));

    auto *goodFallback = new QWidget;
    auto *good = new FramedSeriesArtwork(server.url(QStringLiteral("/good.png")), goodFallback, &window, &loader);
    good->setGeometry(0, 0, 800, 450);
    good->show();
    ASSERT_TRUE(waitUntil([&] { return good->sharpShown() && good->blurredShown(); }));
    EXPECT_FALSE(goodFallback->isVisible());
}

TEST(MediaCoverPanel, CoverOfAMovieInEnglishAndArabic)
{
    LoopbackServer server;
    serveImage(server, "/backdrop.png", QColor(150, 60, 40), {1280, 720});
    NetworkImageLoader loader;
    MediaItem item = libraryItem(QStringLiteral("m1"), QStringLiteral("Heat"), MediaItemType::movie, QStringLiteral("1995"),
                                 QStringLiteral("8.3"));
    item.plot = QStringLiteral("A group of professional bank robbers start to feel the heat from police when they "
                               "unknowingly leave a clue at their latest heist.");
    MediaDetails details;
    details.item = item;
    details.director = QStringLiteral("Michael Mann");
    details.releaseDate = QStringLiteral("1995-12-15");
    details.duration = QStringLiteral("2h 50m");
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::ar}) {
        for (const QSize size : {QSize(1280, 800), QSize(420, 860)}) {
            QWidget window;
            window.setLayoutDirection(appLayoutDirection(language));
            AppThemeContext::install(&window);
            AppLocalizationScope::install(&window, language);
            window.resize(size);
            window.setAutoFillBackground(true);
            auto *artwork = new FramedSeriesArtwork(server.url(QStringLiteral("/backdrop.png")),
                                                    new MediaArtwork(item, true, nullptr, &loader), nullptr, &loader);
            auto *panel = new MediaCoverPanel({item, details, artwork, true, [] {}, nullptr, nullptr}, &window);
            auto *column = new QVBoxLayout(&window);
            column->addWidget(panel);
            column->addStretch(1);
            window.show();
            EXPECT_EQ(panel->chipTexts(), (QStringList{"1995", "Action", "2h 50m"}));
            ASSERT_TRUE(waitUntil([&] { return artwork->sharpShown(); }));
            saveScreenshot(steadyPicture(&window), QStringLiteral("library_cover_%1x%2_%3")
                                        .arg(size.width())
                                        .arg(size.height())
                                        .arg(language == AppLanguage::en ? "en" : "ar"));
        }
    }
}
