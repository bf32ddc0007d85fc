/*
 * Checks how a raw category name is turned into what the user sees. Built-in names and the known
 * "@discovery/" keys get a translated label and an icon of their own, while an ordinary name comes
 * back unchanged with a folder icon. Labels are looked up through a widget, so a language scope
 * has to be installed on it first; icons and accents need only the name.
 */
#include "widgets/app_category.h"
#include "l10n/app_localizations.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace kestro;

TEST(AppCategory, BuiltInAndDiscoveryNamesAreTranslatedAndOthersKeptAsTheyAre)
{
    struct Case {
        AppLanguage language;
        QString name;
        QString label;
    };
    // The last rows fix the limits of the lookup: it is case-sensitive, so "all" is not taken for
    // "All", and an unknown key after "@discovery/" comes back whole, prefix included.
    const Case cases[] = {
        {AppLanguage::en, QStringLiteral("For You"), QStringLiteral("Favorites")},
        {AppLanguage::en, QStringLiteral("All Channels"), QStringLiteral("All Channels")},
        {AppLanguage::fr, QStringLiteral("All"), QStringLiteral("Tous")},
        {AppLanguage::fr, QStringLiteral("All Channels"), QStringLiteral("Toutes les chaînes")},
        {AppLanguage::fr, QStringLiteral("Recently Watched"), QStringLiteral("Vus récemment")},
        {AppLanguage::es, QStringLiteral("All Channels"), QStringLiteral("Todos los canales")},
        {AppLanguage::es, QStringLiteral("For You"), QStringLiteral("Favoritos")},
        {AppLanguage::ar, QStringLiteral("All"), QStringLiteral("الكل")},
        {AppLanguage::ar, QStringLiteral("All Channels"), QStringLiteral("جميع القنوات")},
        {AppLanguage::ar, QStringLiteral("Favorites"), QStringLiteral("المفضلة")},
        {AppLanguage::ar, QStringLiteral("Recently Watched"), QStringLiteral("شوهدت مؤخرًا")},
        {AppLanguage::en, QStringLiteral("@discovery/top_rated"), QStringLiteral("Top rated")},
        {AppLanguage::fr, QStringLiteral("@discovery/trending"), QStringLiteral("Tendances")},
        {AppLanguage::ar, QStringLiteral("@discovery/suggested"), QStringLiteral("مقترحات")},
        {AppLanguage::fr, QStringLiteral("eSports"), QStringLiteral("eSports")},
        {AppLanguage::en, QStringLiteral("all"), QStringLiteral("all")},
        {AppLanguage::en, QStringLiteral("@discovery/other"), QStringLiteral("@discovery/other")},
    };
    for (const Case &c : cases) {
        // A new window for each case keeps the language scope of one row from reaching the next.
        QWidget window;
        AppLocalizationScope::install(&window, c.language);
        EXPECT_EQ(appCategoryLabel(&window, c.name), c.label) << c.name.toStdString();
    }
}

TEST(AppCategory, Icons)
{
    EXPECT_EQ(appCategoryIcon(QStringLiteral("@discovery/top_rated")), KestroIcons::flame);
    EXPECT_EQ(appCategoryIcon(QStringLiteral("@discovery/trending")), KestroIcons::trendingUp);
    EXPECT_EQ(appCategoryIcon(QStringLiteral("@discovery/suggested")), KestroIcons::sparkles);
    EXPECT_EQ(appCategoryIcon(QStringLiteral("All")), KestroIcons::videoLibrary);
    EXPECT_EQ(appCategoryIcon(QStringLiteral("All Channels")), KestroIcons::videoLibrary);
    EXPECT_EQ(appCategoryIcon(QStringLiteral("For You")), KestroIcons::favorite);
    EXPECT_EQ(appCategoryIcon(QStringLiteral("Favorites")), KestroIcons::favorite);
    EXPECT_EQ(appCategoryIcon(QStringLiteral("Recently Watched")), KestroIcons::history);
    EXPECT_EQ(appCategoryIcon(QStringLiteral("Sports")), KestroIcons::folderOutlined);
    // fromRgba reads the number as alpha, red, green, blue, so the leading FF means fully opaque.
    EXPECT_EQ(appCategoryAccent(QStringLiteral("@discovery/trending")), QColor::fromRgba(0xFFFF708F));
    // An ordinary name yields no accent at all rather than a default colour, so callers have to
    // handle the empty optional.
    EXPECT_EQ(appCategoryAccent(QStringLiteral("Sports")), std::nullopt);
}
