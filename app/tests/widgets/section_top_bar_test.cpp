// The section top bars and the state body frame in real windows at the widths where they change.
#include "app/providers.h"
#include "core/theme/app_layout.h"
#include "core/theme/app_theme_context.h"
#include "dialogs/kestro_dialog_buttons.h"
#include "widgets/quick_navigation_strip.h"
#include "widgets/section_state_body.h"
#include "widgets/section_top_bar.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "testing/fake_clock.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include <gtest/gtest.h>

namespace kestro {
namespace {

using kestro::testing::kMinute;

// Common ground for the bar tests: one window carrying the theme and the providers, a column
// layout for the bars, and a clock that moves only when a test moves it.
class TopBarTest : public ::testing::Test {
protected:
    // Theme and providers are attached to the window before any bar exists, because the bars are
    // not handed them and have to find them through their ancestors.
    void SetUp() override
    {
        clock.setMicros(1'780'000'000'000'000); // June 2026
        AppThemeContext::install(&window);
        container.attachTo(&window);
        layout = new QVBoxLayout(&window);
        // With no margins a bar is exactly as wide as the window, which the width and alignment
        // checks rely on.
        layout->setContentsMargins(0, 0, 0, 0);
    }

    // Builds a bar with the requested parts and puts it at the end of the column. Adding it to the
    // layout makes it a child of the window, so a test may leave it there or delete it earlier.
    SectionTopBar *makeBar(QString title, bool withTrailing = true, bool withAction = true,
                           std::optional<Instant> expiresAt = std::nullopt)
    {
        SectionTopBar::Options options;
        options.title = std::move(title);
        // The bar keeps only a pointer, so the fixture's clock has to outlive it.
        options.clock = &clock;
        options.expiresAt = expiresAt;
        options.onBack = [this] { ++backs; };
        if (withTrailing) {
            auto *search = new QLineEdit;
            search->setObjectName(QStringLiteral("search"));
            options.trailing = search;
        }
        if (withAction) {
            auto *action = new QWidget;
            action->setObjectName(QStringLiteral("action"));
            action->setFixedSize(44, 44);
            options.action = action;
        }
        auto *bar = new SectionTopBar(options);
        layout->addWidget(bar);
        // The stretch takes the spare height, leaving the bar at its own height so that height()
        // says something about its rows.
        layout->addStretch(1);
        return bar;
    }
    void resizeWindow(int width, int height = 900)
    {
        window.resize(width, height);
        // Layout requests are posted, not handled at once. Sending them here settles the geometry
        // before a test reads it.
        QCoreApplication::sendPostedEvents();
    }
    // A null widget counts as not shown, so one check covers both a part that was never made and
    // one that is hidden.
    static bool shown(QWidget *w, QWidget *root) { return w && w->isVisibleTo(root); }

    // Members are destroyed in reverse order, so the window and its bars go before the container
    // and the clock they use. Keep the window declared after both.
    testing::FakeClock clock;
    ProviderContainer container;
    QWidget window;
    QVBoxLayout *layout = nullptr;
    int backs = 0;
};

TEST_F(TopBarTest, WideFromSevenHundredWithClockAndExpiryFromAThousand)
{
    SectionTopBar *bar = makeBar(QStringLiteral("Movies"), true, true, clock.nowMicros() + 30 * 24 * 60 * kMinute);
    window.show();
    // Each limit is tried one below, at and one above it: 700 makes the bar wide, 1000 adds clock
    // and expiry. The widths around 1500 change nothing here; they matter only to a bar without a
    // section.
    const struct {
        int width;
        bool wide;
        bool roomy;
    } cases[] = {{699, false, false}, {700, true, false},  {701, true, false},  {999, true, false},
                 {1000, true, true},  {1001, true, true},  {1499, true, true},  {1500, true, true},
                 {1501, true, true},  {1920, true, true}};
    for (const auto &c : cases) {
        resizeWindow(c.width);
        SCOPED_TRACE(c.width);
        EXPECT_EQ(bar->isWide(), c.wide);
        // Section indexes start one button later than the strip, whose first button is Home.
        // Movies is therefore section 1 but buttons[2].
        EXPECT_EQ(bar->sectionIndex(), std::optional<int>(1)) << "the title names the section";
        EXPECT_EQ(shown(bar->expiryBadge(), &window), c.roomy);
        ASSERT_NE(bar->clock(), nullptr) << "the bar was made with its clock";
        EXPECT_EQ(shown(bar->clock(), &window), c.roomy);
        EXPECT_TRUE(shown(bar->action(), &window));
        EXPECT_TRUE(shown(bar->strip(), &window));
        const auto buttons = bar->strip()->buttons();
        ASSERT_EQ(buttons.size(), 4);
        EXPECT_TRUE(buttons[2]->isSelected()) << "Movies is highlighted";
        EXPECT_FALSE(buttons[0]->isSelected());
        if (c.wide) {
            // Four equal buttons filling the leading block beside the back button.
            const double lead = AppLayout::of(bar).browserSidebarWidth();
            // QRect::right() is x + width - 1, so 1 is added wherever a true right edge is
            // compared.
            EXPECT_NEAR(bar->strip()->geometry().right() + 1, lead, 1.0);
            EXPECT_EQ(buttons[0]->width(), buttons[3]->width());
            EXPECT_EQ(bar->height(), 52 + 10);
            // The search control sits in the content region right of the leading block.
            EXPECT_GE(bar->trailing()->x(), lead + 12);
            EXPECT_EQ(bar->trailing()->width(), 240);
        } else {
            // A compact strip never exceeds 380, whatever the window's width.
            EXPECT_LE(bar->strip()->width(), 380);
            EXPECT_GT(bar->height(), 52 + 10) << "the search control takes a second row";
        }
        if (c.roomy) {
            EXPECT_LT(bar->expiryBadge()->geometry().right(), bar->clock()->x()) << "badge, clock, action";
            // The action sits inside a wrapper, so its own x() would be relative to that; the
            // wrapper's x() is the one comparable with the clock's.
            EXPECT_LT(bar->clock()->geometry().right(), bar->action()->parentWidget()->x());
            EXPECT_LT(bar->trailing()->geometry().right(), bar->expiryBadge()->x()) << "the search stays clear of them";
        }
    }
}

TEST_F(TopBarTest, WithoutASectionTheTitleShowsAndTheSearchJoinsItFromFifteenHundred)
{
    // "Catch-up" names no section, so the bar stays compact even at widths far above 700.
    SectionTopBar *bar = makeBar(QStringLiteral("Catch-up"));
    window.show();
    const struct {
        int width;
        bool inRow;
    } cases[] = {{1200, false}, {1499, false}, {1500, true}, {1501, true}, {1600, true}};
    for (const auto &c : cases) {
        resizeWindow(c.width);
        SCOPED_TRACE(c.width);
        EXPECT_FALSE(bar->isWide());
        EXPECT_FALSE(bar->sectionIndex().has_value());
        EXPECT_FALSE(shown(bar->strip(), &window));
        EXPECT_TRUE(shown(bar->titleLabel(), &window));
        EXPECT_EQ(bar->titleLabel()->text(), QStringLiteral("Catch-up"));
        QWidget *search = bar->trailing();
        EXPECT_EQ(search->width(), 240);
        if (c.inRow) {
            // A y below 52 places the search inside the first row; on a second row it starts at 52
            // + 8 or lower.
            EXPECT_LT(search->y(), 52);
            EXPECT_GT(search->x(), bar->titleLabel()->x());
            EXPECT_EQ(bar->height(), 52 + 10);
        } else {
            EXPECT_GE(search->y(), 52 + 8);
            EXPECT_EQ(search->geometry().right() + 1, bar->width()) << "aligned to the end";
        }
        // The brand is optional, so its width is checked only when there is one.
        if (bar->brand()) {
            EXPECT_EQ(bar->brand()->width(), c.width >= 1500 ? 280 : 160);
        }
        EXPECT_FALSE(shown(bar->expiryBadge(), &window)) << "the compact bar has no expiry";
    }
}

TEST_F(TopBarTest, ACompactStripShrinksToItsLargestWidth)
{
    SectionTopBar *bar = makeBar(QStringLiteral("Series"), false, false);
    window.show();
    for (int width : {300, 500, 699}) {
        resizeWindow(width, 800);
        SCOPED_TRACE(width);
        // The strip may take 66% of the width, held between 180 and 380: 300 gives 198, 500 gives
        // 330, and 699 gives 461, which is cut to 380.
        const double maxWidth = std::clamp(0.66 * width, 180.0, 380.0);
        EXPECT_LE(bar->strip()->width(), std::ceil(maxWidth));
        EXPECT_LE(bar->strip()->scale(), 1.0);
        EXPECT_EQ(bar->strip()->x(), bar->backButton()->width() + 12);
    }
    resizeWindow(300, 800);
    EXPECT_LT(bar->strip()->scale(), 1.0) << "four labels do not fit 198 at full size";
}

TEST_F(TopBarTest, ANarrowWideStripDrawsEachLabelOnOneLineBeforeCuttingIt)
{
    SectionTopBar *bar = makeBar(QStringLiteral("Movies"));
    window.show();
    resizeWindow(800);
    for (AppLanguage language : {AppLanguage::en, AppLanguage::ar}) {
        // The language changes under an existing bar, so this also checks that the buttons pick up
        // new labels without being rebuilt by the test.
        AppLocalizationScope::install(&window, language);
        QCoreApplication::processEvents();
        for (QuickNavigationButton *button : bar->strip()->buttons()) {
            SCOPED_TRACE(button->label().toStdString());
            const QuickNavigationButton::LabelFit fit = button->fitLabel(QRectF(button->rect()));
            EXPECT_EQ(fit.text, button->label()) << "800 wide leaves room for every label";
            // The label is measured again with the button's own font at the fitted size, to prove
            // that the result really fits between the two paddings. The extra 0.5 allows for
            // fractional text widths.
            QFont font = button->labelFont();
            font.setPixelSize(fit.pixelSize);
            EXPECT_LE(QFontMetricsF(font).horizontalAdvance(fit.text), button->width() - 2 * fit.padding + 0.5);
            EXPECT_GE(fit.pixelSize, 9);
        }
    }
    // Far too little room: the smallest size, cut with an ellipsis.
    QuickNavigationButton *live = bar->strip()->buttons().at(1);
    const QuickNavigationButton::LabelFit tiny = live->fitLabel(QRectF(0, 0, 20, 44));
    // A label that has to be cut goes down to 8, whereas the whole labels above had to stay at 9
    // or more.
    EXPECT_EQ(tiny.pixelSize, 8);
    EXPECT_NE(tiny.text, live->label());
}

TEST_F(TopBarTest, TheWideStripDrawsAllItsLabelsAtOneSize)
{
    window.show();
    for (AppLanguage language : {AppLanguage::en, AppLanguage::fr, AppLanguage::ar}) {
        AppLocalizationScope::install(&window, language);
        // The pointer deletes the bar at the end of each language, which also takes it out of the
        // layout before the next one is made. The title has to be the translated word, since the
        // bar recognises its section by it.
        std::unique_ptr<SectionTopBar> bar(makeBar(appText(&window, AppText::movies)));
        for (int width : {700, 760, 1000, 1440}) {
            resizeWindow(width);
            SCOPED_TRACE(::testing::Message() << int(language) << " at " << width);
            ASSERT_TRUE(bar->isWide());
            const auto buttons = bar->strip()->buttons();
            QList<int> sizes;
            // The buttons are equally wide but their labels are not, so fitting each one alone
            // could give different sizes side by side. Every button has to answer with the size
            // that suits them all.
            for (QuickNavigationButton *button : buttons)
                sizes.append(button->fitLabel(QRectF(button->rect())).pixelSize);
            for (int i = 1; i < sizes.size(); ++i)
                EXPECT_EQ(sizes[i], sizes[0]) << buttons[i]->label().toStdString() << " beside "
                                              << buttons[0]->label().toStdString();
            // In English "Live TV" has to shrink in the narrowest wide bar, and nothing in a roomy one.
            if (language == AppLanguage::en && width == 700) {
                EXPECT_LT(sizes[0], 13);
            }
            if (language == AppLanguage::en && width == 1440) {
                EXPECT_EQ(sizes[0], 13);
            }
        }
    }
}

TEST_F(TopBarTest, ASearchControlThatCapsItsWidthStillEndsAtTheBarsEnd)
{
    // The 1200 by 1400 window is taller than wide, and there the search grows to its cap; at 1200
    // by 900, in the test for bars without a section, it stays at 240.
    const struct {
        const char *title;
        QSize window;
    } cases[] = {{"Catch-up", {500, 900}}, {"Movies", {500, 900}}, {"Catch-up", {1200, 1400}}, {"Series", {650, 900}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.title << " " << c.window.width() << "x" << c.window.height());
        SectionTopBar *bar = makeBar(QString::fromLatin1(c.title));
        bar->trailing()->setMaximumWidth(420); // as the pages' search fields do
        window.show();
        resizeWindow(c.window.width(), c.window.height());
        ASSERT_FALSE(bar->isWide());
        QWidget *search = bar->trailing();
        EXPECT_GE(search->y(), 52 + 8) << "on its own row below";
        EXPECT_EQ(search->width(), std::min(420, c.window.width()));
        // At 500 wide the capped field leaves 80 free, and that space has to lie on its left.
        EXPECT_EQ(search->geometry().right() + 1, bar->width()) << "aligned to the end";
        // The next round adds its own bar to the same layout, so this one must go first or both
        // would share the window.
        delete bar;
    }
}

TEST_F(TopBarTest, ExpiryBadgeSaysExpiredOnceThePlaylistRanOut)
{
    SectionTopBar *bar = makeBar(QStringLiteral("Live TV"), false, false, clock.nowMicros() - kMinute);
    window.show();
    resizeWindow(1200);
    EXPECT_TRUE(bar->expiryBadge()->isExpired());
    EXPECT_TRUE(bar->expiryBadge()->text().startsWith(QStringLiteral("Expired ")));

    // One minute after the fixed clock, so the badge is still valid until the test moves the time.
    const Instant expiry = clock.nowMicros() + kMinute;
    bar->setExpiresAt(expiry);
    EXPECT_FALSE(bar->expiryBadge()->isExpired());
    EXPECT_TRUE(bar->expiryBadge()->text().startsWith(QStringLiteral("Expires On ")));
    EXPECT_TRUE(bar->expiryBadge()->text().contains(QStringLiteral("2026")));

    // The same date set again by a later rebuild, once it has passed, says so.
    bar->setExpiresAt(expiry);
    EXPECT_FALSE(bar->expiryBadge()->isExpired());
    clock.advanceMicros(2 * kMinute);
    // The date is unchanged but the clock now stands one minute past it. Returning early because
    // the value is equal would leave the badge saying "Expires On".
    bar->setExpiresAt(expiry);
    EXPECT_TRUE(bar->expiryBadge()->isExpired());
    EXPECT_TRUE(bar->expiryBadge()->text().startsWith(QStringLiteral("Expired ")));
    // No expiry any more: the badge goes.
    bar->setExpiresAt(std::nullopt);
    EXPECT_FALSE(shown(bar->expiryBadge(), &window));
}

TEST_F(TopBarTest, BarsKeepTheirLeftToRightOrderInArabic)
{
    AppLocalizationScope::install(&window, AppLanguage::ar);
    // The title comes from the Arabic texts, so the section is found by the word of the current
    // language and not by the English one.
    SectionTopBar *bar = makeBar(appText(&window, AppText::movies));
    window.show();
    // 650 gives the compact bar and 1200 the wide one, so both layouts are checked for mirroring.
    for (int width : {650, 1200}) {
        resizeWindow(width);
        EXPECT_EQ(bar->sectionIndex(), std::optional<int>(1)) << "the Arabic title names the section";
        EXPECT_LT(bar->backButton()->parentWidget()->x(), bar->strip()->x());
        const auto buttons = bar->strip()->buttons();
        for (int i = 1; i < buttons.size(); ++i)
            EXPECT_LT(buttons[i - 1]->x(), buttons[i]->x());
        // Home stays the leftmost button, although the language is written from right to left.
        EXPECT_EQ(buttons[0]->label(), appText(&window, AppText::home));
    }
}

TEST_F(TopBarTest, AQuickNavigationPressOpensItsTabAndClosesTheRoutesAbove)
{
    auto *navigator = new Navigator;
    layout->addWidget(navigator);
    window.resize(1200, 800);
    window.show();
    navigator->push(PageRoute::create([] { return new QWidget; }));
    SectionTopBar *bar = nullptr;
    // The builder runs during the push and hands the bar out through the captured reference. This
    // bar has no clock, trailing control or back handler, so the strip has to work without them.
    navigator->push(PageRoute::create([&] {
        SectionTopBar::Options options;
        options.title = QStringLiteral("Movies");
        bar = new SectionTopBar(options);
        return bar;
    }));
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(navigator->depth(), 2);
    const struct {
        const char *key;
        int tab;
    } cases[] = {{"quick-navigation-4", 4}, {"quick-navigation-0", 0}, {"quick-navigation-2", 2}};
    auto *series = bar->findChild<QuickNavigationButton *>(QString::fromLatin1(cases[0].key));
    ASSERT_NE(series, nullptr);
    // The press closes the route that holds this bar, so neither the bar nor the button may be
    // used afterwards.
    series->press();
    EXPECT_EQ(container.read(shellTabProvider), 4);
    EXPECT_EQ(navigator->depth(), 1) << "back on the first route";

    // With nothing to close, a press only switches the tab.
    SectionTopBar::Options options;
    options.title = QStringLiteral("Live TV");
    auto *first = new SectionTopBar(options);
    // This bar stands beside the navigator, not on one of its routes. Its buttons still switch the
    // tab, and the first route is left alone.
    layout->addWidget(first);
    for (const auto &c : cases) {
        auto *button = first->findChild<QuickNavigationButton *>(QString::fromLatin1(c.key));
        ASSERT_NE(button, nullptr) << c.key;
        button->press();
        EXPECT_EQ(container.read(shellTabProvider), c.tab) << c.key;
    }
    EXPECT_EQ(navigator->depth(), 1);
}

// Reuses the window, theme and providers of the bar tests for the frame that shows a section's
// state message.
class StateBodyTest : public TopBarTest {
protected:
    // Sizes and shows the window, then sends the posted events, so that the body has settled on
    // its narrow or wide form before the test looks at it.
    SectionStateBody *makeBody(const QString &title, int width)
    {
        auto *body = new SectionStateBody(title, new QLabel(QStringLiteral("nothing here")));
        layout->addWidget(body);
        window.resize(width, 800);
        window.show();
        QCoreApplication::sendPostedEvents();
        return body;
    }
};

TEST_F(StateBodyTest, NarrowRoomOrLargerTextGivesTheButtonRowInsteadOfTheTopBar)
{
    SectionStateBody *body = makeBody(QStringLiteral("Catch-up"), 500);
    EXPECT_TRUE(body->isNarrow());
    auto *title = body->findChild<QLabel *>(QStringLiteral("section-state-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Catch-up"));
    EXPECT_NE(body->findChild<QWidget *>(QStringLiteral("section-state-home")), nullptr);
    EXPECT_NE(body->findChild<QWidget *>(QStringLiteral("section-state-settings")), nullptr);
    // The narrow form has no top bar among its children at all, not merely a hidden one.
    EXPECT_EQ(body->findChild<SectionTopBar *>(), nullptr);

    window.resize(900, 800);
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(body->isNarrow());
    // The head is exchanged when the width changes, so it is asked for again and not kept from
    // before.
    EXPECT_NE(qobject_cast<SectionTopBar *>(body->head()), nullptr);

    AppThemeContext::setDisplayScale(&window, 1.1); // enlarged texts
    // The window is still 900 wide, so the switch back to the narrow form comes from the text
    // scale alone.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(body->isNarrow());
}

TEST_F(StateBodyTest, APlaylistsStateBodyHighlightsHome)
{
    SectionStateBody *body = makeBody(QStringLiteral("Playlists"), 1200);
    auto *bar = qobject_cast<SectionTopBar *>(body->head());
    ASSERT_NE(bar, nullptr);
    // -1 is a real value meaning Home, not an absent section: an empty optional would keep the bar
    // compact and hide the strip.
    EXPECT_EQ(bar->sectionIndex(), std::optional<int>(-1));
    EXPECT_TRUE(bar->isWide());
    EXPECT_TRUE(bar->strip()->buttons()[0]->isSelected());
    EXPECT_NE(bar->action(), nullptr) << "the settings action";

    // Back with nothing to close shows Home.
    container.notifier(shellTabProvider)->select(6);
    body->back();
    EXPECT_EQ(container.read(shellTabProvider), 0);
}

} // namespace
} // namespace kestro
