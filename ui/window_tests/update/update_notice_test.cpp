// The update notice over a real navigator in a window: when a dialog opens, once per version and run,
// how a changed or withdrawn record replaces it, and the dialog's buttons, keys and failed opening.
#include "animation/ticker_mode.h"
#include "core/theme/app_theme_context.h"
#include "navigation/navigator.h"
#include "testing/await.h"
#include "testing/screenshots.h"
#include "testing/window_helpers.h"
#include "text/kestro_label.h"
#include "update/kestro_update_notice.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kestro;
using kestro::testing::waitUntil;

namespace {

// Passing nullptr as the address leaves downloadUrl at its default, an empty QUrl, while leaving
// the argument out gives the example address. Tests use the first form for a record that has
// nothing to open.
AppUpdate update(const QString &version, const char *url = "https://example.com/get")
{
    AppUpdate u;
    u.latestVersion = version;
    if (url)
        u.downloadUrl = QUrl(QString::fromLatin1(url));
    return u;
}

// Each test starts with one page route at depth 1 in an active window, so a single dialog over it
// makes depth 2. The opener is replaced, so no browser starts, and the fields below steer what it
// does.
class UpdateNotice : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        AppThemeContext::install(window.get());
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator;
        // Registered before the first push, so the observer is already in place when the base page
        // arrives.
        navigator->addObserver(&observer);
        notice = new KestroUpdateNotice(&observer, navigator, window.get());
        // The address is recorded before anything else happens, so a failed or throwing attempt
        // also shows up in opened. The hook runs next, then the throw, and the answer comes last.
        // The fields are read through this on each call, which lets a test change them between two
        // presses.
        notice->setUrlOpener([this](const QUrl &url) {
            opened.append(url);
            if (duringOpen)
                duringOpen();
            if (openThrows)
                throw std::runtime_error("no browser");
            return openAnswer;
        });
        layout->addWidget(notice);
        auto first = navigator->push(PageRoute::create([] { return new QWidget; }, QStringLiteral("/")));
        Q_UNUSED(first);
        // QApplication::focusWidget() is null while no window of the application is active, so the
        // focus checks and key clicks depend on this.
        kestro::testing::showActive(*window);
    }
    void TearDown() override
    {
        navigator->removeObserver(&observer);
        // The layout made the notice a child of the window, and the notice was given a pointer to
        // the observer. Members are destroyed in reverse order of declaration, so without this
        // reset the observer would go before the window and the notice.
        window.reset();
    }

    // Looks at the top route alone. The result is null for an empty navigator, for a page on top,
    // and for a modal route whose content is some other widget, so an update dialog covered by
    // another route is not found.
    KestroUpdateDialog *dialog() const
    {
        Route *top = navigator->top();
        return top && top->isModal() ? qobject_cast<KestroUpdateDialog *>(top->content()) : nullptr;
    }
    // Compares the version and not the address, so it cannot tell apart two records of one
    // version; a test that changes just the address has to wait for the address itself.
    bool dialogShows(const QString &version)
    {
        return waitUntil([&] { return dialog() && dialog()->update().latestVersion == version; });
    }
    // Lets the queued checks run, then tells whether no update dialog is on top.
    bool staysWithoutDialog()
    {
        // The absence of a dialog gives no condition to wait for, so a fixed number of event
        // rounds stands in for one. A dialog that opened later than these rounds would go
        // unnoticed here.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return dialog() == nullptr;
    }

    std::unique_ptr<QWidget> window;
    Navigator *navigator = nullptr;
    KestroUpdateObserver observer;
    KestroUpdateNotice *notice = nullptr;
    QList<QUrl> opened;
    bool openAnswer = true;
    bool openThrows = false;
    // An empty function counts as false and is skipped. A test may capture its locals by reference
    // here, because the opener runs while the test body is still active.
    std::function<void()> duringOpen;
};

} // namespace

TEST(UpdateNoticeRules, WhenADialogOpensAndWhenItStillFits)
{
    const QSet<QString> shown{QStringLiteral("2.0")};
    struct Case {
        std::optional<AppUpdate> update;
        // The three inputs are passed to mayOpen in this order, and opens is the expected answer.
        // The first row meets every condition and each later row breaks exactly one, so a wrong
        // result points at one rule.
        bool navigator, page, animations, opens;
    };
    const Case cases[] = {
        {update("3.0"), true, true, true, true},
        {std::nullopt, true, true, true, false},
        {update("2.0"), true, true, true, false}, // shown in this run
        {update("3.0"), false, true, true, false},
        {update("3.0"), true, false, true, false}, // a dialog is on top
        {update("3.0"), true, true, false, false}, // under the loading cover
    };
    for (const Case &c : cases)
        EXPECT_EQ(KestroUpdateNotice::mayOpen(c.update, shown, c.navigator, c.page, c.animations), c.opens);

    // Two absent records match. Otherwise version and address both have to agree: 3.0 against 3.1
    // fails, and so does 3.0 against 3.0 with another address or with none.
    EXPECT_TRUE(KestroUpdateNotice::stillShows(std::nullopt, std::nullopt));
    EXPECT_TRUE(KestroUpdateNotice::stillShows(update("3.0"), update("3.0")));
    EXPECT_FALSE(KestroUpdateNotice::stillShows(update("3.0"), std::nullopt));
    EXPECT_FALSE(KestroUpdateNotice::stillShows(update("3.0"), update("3.1")));
    EXPECT_FALSE(KestroUpdateNotice::stillShows(update("3.0"), update("3.0", "https://example.com/other")));
    EXPECT_FALSE(KestroUpdateNotice::stillShows(update("3.0"), update("3.0", nullptr)));
}

TEST_F(UpdateNotice, OfferedOncePerVersionHoweverItIsClosed)
{
    notice->setUpdate(update("3.0"));
    ASSERT_TRUE(dialogShows(QStringLiteral("3.0")));
    // Focus may arrive after the dialog is already on top, hence the wait instead of a direct
    // comparison.
    EXPECT_TRUE(waitUntil([&] { return kestro::testing::focusName() == QStringLiteral("update-later"); }))
        << "Later takes the focus";
    dialog()->laterButton()->press();
    ASSERT_TRUE(staysWithoutDialog());
    // Closing by the user is what puts a version in this set; a dialog that is replaced or
    // withdrawn leaves its version out.
    EXPECT_TRUE(notice->shownVersions().contains(QStringLiteral("3.0")));

    // The same record published again is not offered again; Escape closes the next one the same way.
    notice->setUpdate(std::nullopt);
    // The record was withdrawn just before, so 3.0 arrives as a change from nothing. A page is on
    // top and animations run, which leaves the remembered version as the reason to stay quiet.
    notice->setUpdate(update("3.0"));
    EXPECT_TRUE(staysWithoutDialog());
    notice->setUpdate(update("3.1"));
    ASSERT_TRUE(dialogShows(QStringLiteral("3.1")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(staysWithoutDialog());
    notice->setUpdate(update("3.1"));
    EXPECT_TRUE(staysWithoutDialog());
}

TEST_F(UpdateNotice, WaitsForPagesAndForTheContentToShow)
{
    // A dialog of the application is on top: the update waits until it closes.
    auto other = navigator->push(ModalRoute::create([] { return new QWidget; }));
    Q_UNUSED(other);
    notice->setUpdate(update("4.0"));
    EXPECT_TRUE(staysWithoutDialog());
    // The base page and the other dialog make 2; a depth of 3 would mean the update had been
    // pushed as well.
    EXPECT_EQ(navigator->depth(), 2);
    // No setUpdate follows, so the pop by itself has to make the waiting record open.
    navigator->pop();
    ASSERT_TRUE(dialogShows(QStringLiteral("4.0")));
    dialog()->laterButton()->press();
    ASSERT_TRUE(staysWithoutDialog());

    // Under the loading cover (animations off at the notice) nothing opens until the cover goes.
    TickerMode::setEnabled(notice, false);
    notice->setUpdate(update("4.1"));
    EXPECT_TRUE(staysWithoutDialog());
    // Again the record is not set a second time: switching animations back on has to be enough.
    TickerMode::setEnabled(notice, true);
    ASSERT_TRUE(dialogShows(QStringLiteral("4.1")));
    dialog()->laterButton()->press();
    ASSERT_TRUE(staysWithoutDialog());

    // The player page is a page route: a record that arrives during playback opens over it.
    auto player = navigator->push(PageRoute::create([] { return new QWidget; }, QStringLiteral("/player")));
    Q_UNUSED(player);
    notice->setUpdate(update("4.2"));
    ASSERT_TRUE(dialogShows(QStringLiteral("4.2")));
    // Base page, player page and dialog make 3.
    EXPECT_EQ(navigator->depth(), 3);
}

TEST_F(UpdateNotice, AChangedRecordReplacesTheDialogAndAWithdrawnOneRemovesIt)
{
    notice->setUpdate(update("5.0"));
    ASSERT_TRUE(dialogShows(QStringLiteral("5.0")));
    notice->setUpdate(update("5.0", "https://example.com/mirror"));
    // dialogShows would accept the old 5.0 dialog at once, so the wait is for the new address.
    ASSERT_TRUE(waitUntil([&] {
        return dialog() && dialog()->update().downloadUrl == QUrl(QStringLiteral("https://example.com/mirror"));
    }));
    EXPECT_EQ(navigator->depth(), 2) << "replaced, not stacked";
    // The dialog for 5.0 is open at this point and its version is still not in the set. Adding it
    // on opening would keep the replacement from being offered.
    EXPECT_FALSE(notice->shownVersions().contains(QStringLiteral("5.0")));

    notice->setUpdate(std::nullopt);
    ASSERT_TRUE(staysWithoutDialog());
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_FALSE(notice->shownVersions().contains(QStringLiteral("5.0")));
    notice->setUpdate(update("5.0"));
    EXPECT_TRUE(dialogShows(QStringLiteral("5.0"))) << "a withdrawn version is offered again";
}

TEST_F(UpdateNotice, WithoutAnAddressOnlyLaterAndBothArrowsFocusIt)
{
    notice->setUpdate(update("6.0", nullptr));
    ASSERT_TRUE(dialogShows(QStringLiteral("6.0")));
    // The button is not created at all without an address, so code that uses updateButton() must
    // allow for null.
    EXPECT_EQ(dialog()->updateButton(), nullptr);
    EXPECT_EQ(dialog()->findChild<QWidget *>(QStringLiteral("update-download-panel")), nullptr);
    ASSERT_TRUE(waitUntil([&] { return kestro::testing::focusName() == QStringLiteral("update-later"); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(kestro::testing::focusName(), QStringLiteral("update-later"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(kestro::testing::focusName(), QStringLiteral("update-later"));
    const auto *chip = dialog()->findChild<QWidget *>(QStringLiteral("update-version"));
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->accessibleName(), QStringLiteral("Version 6.0"));
    EXPECT_EQ(chip->layoutDirection(), Qt::LeftToRight);
}

TEST_F(UpdateNotice, UpdateOpensTheAddressAndAFailureShowsItForAnotherDevice)
{
    notice->setUpdate(update("7.0"));
    ASSERT_TRUE(dialogShows(QStringLiteral("7.0")));
    // Kept to prove by pointer, after each attempt, that this same dialog survived and was not
    // rebuilt.
    KestroUpdateDialog *shown = dialog();
    ASSERT_TRUE(waitUntil([&] { return kestro::testing::focusName() == QStringLiteral("update-later"); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(kestro::testing::focusName(), QStringLiteral("update-download"));

    // While the address is being opened the button is disabled and Arrow Up goes to Later.
    bool disabledWhileOpening = false;
    // Runs inside press(), through the opener, so it sees the dialog in the middle of an attempt.
    // The key is sent from Later and the focus is checked after press() returns: it stays on Later
    // because the disabled button cannot take it.
    duringOpen = [&] {
        disabledWhileOpening = !shown->updateButton()->isEnabled();
        QTest::keyClick(shown->laterButton(), Qt::Key_Up);
    };
    openAnswer = false;
    shown->updateButton()->press();
    EXPECT_TRUE(disabledWhileOpening);
    EXPECT_EQ(kestro::testing::focusName(), QStringLiteral("update-later"));
    // Exactly one entry: the key pressed during the attempt did not start a second one.
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.com/get"))}));
    ASSERT_EQ(dialog(), shown) << "the dialog stays open";
    auto *panel = shown->findChild<QWidget *>(QStringLiteral("update-download-panel"));
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(shown->findChild<QWidget *>(QStringLiteral("update-failure"))->isVisible());
    EXPECT_EQ(shown->findChild<KestroLabel *>(QStringLiteral("update-download-address"))->text(),
              QStringLiteral("https://example.com/get"));
    // Enabled again after the failure, so the user can retry without reopening the dialog.
    EXPECT_TRUE(shown->updateButton()->isEnabled());
    QCoreApplication::processEvents();
    kestro::testing::saveScreenshot(window.get(), QStringLiteral("update-dialog-open-failed-en-1000x700"));

    // A platform error counts as not opened; a later success hides the failure again.
    duringOpen = nullptr;
    // The exception must not leave press(), or the test would fail there; the dialog turns it into
    // the same failed state as a false answer.
    openThrows = true;
    shown->updateButton()->press();
    EXPECT_TRUE(shown->openFailed());
    // Both switches have to change, since the opener throws before it gets to openAnswer.
    openThrows = false;
    openAnswer = true;
    shown->updateButton()->press();
    EXPECT_FALSE(shown->openFailed());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(dialog(), shown);
}

TEST_F(UpdateNotice, TheDialogSpeaksTheWindowsLanguage)
{
    // Set before the record, so the dialog is built with them. QWidget::setLocale does not change
    // the layout direction, which is why that is set separately.
    window->setLocale(QLocale(QStringLiteral("ar")));
    window->setLayoutDirection(Qt::RightToLeft);
    notice->setUpdate(update("8.0"));
    ASSERT_TRUE(dialogShows(QStringLiteral("8.0")));
    EXPECT_EQ(dialog()->findChild<KestroLabel *>(QStringLiteral("update-title"))->text(), QStringLiteral("يتوفر تحديث"));
    EXPECT_EQ(dialog()->laterButton()->label(), QStringLiteral("لاحقاً"));
    // The window is 1000 wide, so the limit of 496 comes from the dialog and not from a lack of
    // room.
    EXPECT_LE(dialog()->findChild<QWidget *>(QStringLiteral("update-modal-surface"))->width(), 496);
}

KestroControlState controlState(bool hovered, bool pressed, bool disabled)
{
    KestroControlState state;
    state.hovered = hovered;
    state.pressed = pressed;
    state.disabled = disabled;
    return state;
}

TEST(UpdateDialogStyle, BackgroundsByStateAndTheFocusBorder)
{
    struct Case {
        KestroControlState state;
        std::optional<QRgb> primary;
        std::optional<QRgb> secondary;
    };
    // Each row adds one flag to the row before, which fixes the precedence: pressed wins over
    // hovered, and disabled wins over both. With all three set, the primary action shows
    // 0xFF262034 and not its pressed 0xFF5535D9. An absent colour means that no background is
    // drawn.
    const Case cases[] = {
        {controlState(false, false, false), 0xFF6D4AFF, std::nullopt},
        {controlState(true, false, false), 0xFF7958FF, 0xFF262034},
        {controlState(true, true, false), 0xFF5535D9, 0xFF262034},
        {controlState(true, true, true), 0xFF262034, 0xFF262034},
    };
    for (const Case &c : cases) {
        const std::optional<QColor> primary = KestroUpdateDialogStyle::action(true).background(c.state);
        const std::optional<QColor> secondary = KestroUpdateDialogStyle::action(false).background(c.state);
        // Comparing rgba() values checks the alpha as well, and keeps a missing background
        // distinct from a transparent colour.
        EXPECT_EQ(primary ? std::optional<QRgb>(primary->rgba()) : std::nullopt, c.primary);
        EXPECT_EQ(secondary ? std::optional<QRgb>(secondary->rgba()) : std::nullopt, c.secondary);
    }
    EXPECT_EQ(KestroUpdateDialogStyle::action(true).minimumHeight, 56);
    EXPECT_EQ(KestroUpdateDialogStyle::action(false).minimumHeight, 48);
    EXPECT_EQ(KestroUpdateDialogStyle::action(false).foreground.rgba(), 0xFFABA7BBu);
    // Without focus there is no border at all, so border() must be tested before it is
    // dereferenced.
    EXPECT_FALSE(KestroUpdateDialogStyle::action(true).border(false));
    EXPECT_EQ(KestroUpdateDialogStyle::action(true).border(true)->color.rgba(), 0xFFC9B8FFu);
    EXPECT_EQ(KestroUpdateDialogStyle::action(true).border(true)->width, 2);
}
