/*
 * Builds the buttons, the search and PIN fields, the hover growth and the notification card in
 * real windows, then reads back their colours, sizes, texts and painted pixels. Most tests put
 * their widgets into a ThemedWindow, while the snack bar tests need a Navigator with a page on it.
 * Tests that depend on keyboard focus first show the window and wait until it is active. The hover
 * and snack bar fixture tests move time by hand through a fake clock or timer scheduler, so their
 * durations are exact and cost no waiting.
 */
#include "buttons/app_button.h"
#include "buttons/app_icon_button.h"
#include "controls/kestro_plain_icon_button.h"
#include "core/theme/app_theme_context.h"
#include "fields/app_pin_field.h"
#include "fields/app_search_field.h"
#include "motion/hover_grow.h"
#include "focus/input_modality.h"
#include "navigation/navigator.h"
#include "notifications/app_snack_bar.h"
#include "testing/fake_clock.h"
#include "testing/fake_timer_scheduler.h"
#include "testing/picture_checks.h"
#include "testing/screenshots.h"
#include "text/app_marquee_text.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kestro;
using namespace std::chrono_literals;
using kestro::testing::areaIn;
using kestro::testing::drawnShare;
using kestro::testing::pictureOf;
using kestro::testing::widgetName;
using kestro::testing::widgetsCutOff;

namespace {

// The order matters to the screenshot test, which takes each variant's label from its name lists
// by position. A variant added here needs a name at the same place in both the English and the
// Arabic list.
constexpr AppButtonVariant allVariants[] = {AppButtonVariant::primary,     AppButtonVariant::secondary,
                                            AppButtonVariant::tertiary,    AppButtonVariant::text,
                                            AppButtonVariant::destructive, AppButtonVariant::youtube};

// A themed window of the given size holding widgets in a column.
struct ThemedWindow {
    explicit ThemedWindow(QSize size = {1000, 700})
    {
        // The theme goes on the window before any widget is added, so that widgets find it through
        // their parent as soon as they join the layout.
        AppThemeContext::install(&window);
        window.resize(size);
        layout = new QVBoxLayout(&window);
    }
    template <typename W>
    W *add(W *widget)
    {
        // Adding to the layout makes the window the widget's parent, so the window deletes it.
        // Tests delete a widget themselves only to check what happens afterwards.
        layout->addWidget(widget);
        return widget;
    }
    // Returns false when the window is not on screen within the wait. Callers assert on it,
    // because sizes given by the layout, focus and pictures mean little before that.
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
    QWidget window;
    QVBoxLayout *layout;
};

} // namespace

TEST(AppButton, VariantFillsForegroundsAndOutlines)
{
    // Default tokens stand for the theme the window has installed, so the expected colours follow
    // a change of the token defaults. The fills are written out and have to be changed by hand.
    const AppThemeTokens tokens;
    struct Row {
        AppButtonVariant variant;
        QRgb fill;
        QColor foreground;
    };
    const Row rows[] = {
        {AppButtonVariant::primary, 0xFF6D4AFF, tokens.onAccent},
        {AppButtonVariant::secondary, 0xFF141824, tokens.textPrimary},
        {AppButtonVariant::tertiary, 0xFF141824, tokens.textPrimary},
        {AppButtonVariant::text, 0xFF141824, tokens.textPrimary},
        {AppButtonVariant::destructive, 0xFFC93645, Qt::white},
        {AppButtonVariant::youtube, 0xFFE62117, Qt::white},
    };
    // The window is not shown in this test: fill, foreground and border can be read as soon as the
    // button has been added.
    ThemedWindow w;
    for (const Row &row : rows) {
        auto *button = w.add(new AppButton(QStringLiteral("Play"), row.variant, [] {}));
        EXPECT_EQ(button->fill().rgba(), row.fill);
        EXPECT_EQ(button->foreground(), row.foreground);
        EXPECT_EQ(button->contentColor(), row.foreground);
        // The neutral fill takes the control outline, coloured fills their own darkened edge.
        const KestroBorderSide expected = row.fill == 0xFF141824
                                              ? KestroControlStyle::side({})
                                              : kestroButtonBorder(QColor::fromRgba(row.fill), {});
        EXPECT_EQ(button->border(), expected);
    }
    auto *filled = w.add(new AppButton(QStringLiteral("Custom"), AppButtonVariant::secondary, [] {}));
    // A fill set by the caller also changes the outline. The variant is still secondary, but the
    // border now comes from the green fill and no longer from the neutral control outline, so the
    // border rule follows the fill in use.
    filled->setFill(QColor::fromRgba(0xFF2E7D32));
    EXPECT_EQ(filled->fill().rgba(), 0xFF2E7D32u);
    EXPECT_EQ(filled->border(), kestroButtonBorder(QColor::fromRgba(0xFF2E7D32), {}));
}

TEST(AppButton, DisabledIsGreyAndFocusedIsWhiteInEveryVariant)
{
    ThemedWindow w;
    QList<AppButton *> enabled;
    for (AppButtonVariant variant : allVariants) {
        // Leaving out the callback is what disables the button; there is no separate call for it.
        // The buttons built with an empty lambda below are enabled.
        auto *disabled = w.add(new AppButton(QStringLiteral("Off"), variant));
        EXPECT_TRUE(disabled->state().disabled);
        EXPECT_EQ(disabled->contentColor().rgba(), 0xFF697186u);
        // The label carries a resolved style of its own, so its colour is checked beside the
        // button's. Otherwise the two could drift apart unnoticed.
        EXPECT_EQ(disabled->labelText()->resolvedStyle().color.rgba(), 0xFF697186u);
        enabled.append(w.add(new AppButton(QStringLiteral("On"), variant, [] {})));
    }
    ASSERT_TRUE(w.show());
    // Widgets get the keyboard focus only in the active window, so the window is activated and
    // waited for before the loop below moves the focus.
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    // The focused look is checked as a keyboard user sees it. The tracker is one object for the
    // whole process, so the test sets it back to Pointer at the end to keep the setting from
    // reaching later tests.
    InputModalityTracker::instance().setModality(InputModality::Keyboard);
    for (AppButton *button : enabled) {
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(button->state().focused);
        EXPECT_EQ(button->contentColor(), QColor(Qt::white));
        EXPECT_EQ(button->labelText()->resolvedStyle().color, QColor(Qt::white));
        // Focus changes the border but not the rule for choosing it: a neutral fill still takes
        // the control outline and a coloured one its own edge, both now worked out from the
        // focused state.
        EXPECT_EQ(button->border(), button->fill().rgba() == AppButton::neutralFill
                                        ? KestroControlStyle::side(button->state())
                                        : kestroButtonBorder(button->fill(), button->state()));
    }
    InputModalityTracker::instance().setModality(InputModality::Pointer);
}

TEST(AppButton, LoadingShowsTheSpinnerIgnoresPressesAndKeepsTheLabel)
{
    ThemedWindow w;
    int presses = 0;
    auto *button = w.add(new AppButton(QStringLiteral("Save"), AppButtonVariant::primary, [&] { ++presses; }));
    button->setIcon(KestroIcons::check);
    ASSERT_TRUE(w.show());
    // Measured before loading starts, as the base for the width comparison below.
    const int widthWithIcon = button->sizeHint().width();

    button->setLoading(true);
    EXPECT_FALSE(button->hasPressAction());
    // Tries each way in while loading: a direct call, a mouse click and a key on the focused
    // button. None may reach the callback.
    button->press();
    QTest::mouseClick(button, Qt::LeftButton);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(presses, 0);
    EXPECT_EQ(button->labelText()->text(), QStringLiteral("Save"));
    // The 18-point spinner takes the 20-point icon's place.
    EXPECT_EQ(button->sizeHint().width(), widthWithIcon - 2);

    button->setLoading(false);
    // The count ends at 1, which shows two things: the callback survived the loading state, and
    // the presses made during loading were dropped and not kept for later.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
}

TEST(AppButton, EnterSelectReturnAndSpaceActivateTheFocusedButton)
{
    ThemedWindow w;
    int presses = 0;
    auto *button = w.add(new AppButton(QStringLiteral("Open"), AppButtonVariant::secondary, [&] { ++presses; }));
    ASSERT_TRUE(w.show());
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button->hasFocus());
    // keyClick sends a press and a release. Four keys giving exactly four presses means that each
    // key acts once, not on both events.
    for (Qt::Key key : {Qt::Key_Enter, Qt::Key_Select, Qt::Key_Return, Qt::Key_Space})
        QTest::keyClick(button, key);
    EXPECT_EQ(presses, 4);
}

TEST(AppButton, SizesGapsAndLabelFitting)
{
    ThemedWindow w;
    // An icon without a label gets no space after it: 16 + 20 + 16.
    auto *iconOnly = w.add(new AppButton(QString(), AppButtonVariant::primary, [] {}));
    iconOnly->setIcon(KestroIcons::play);
    auto *labelled = w.add(new AppButton(QStringLiteral("Play"), AppButtonVariant::primary, [] {}));
    labelled->setIcon(KestroIcons::play);
    auto *plain = w.add(new AppButton(QStringLiteral("Play"), AppButtonVariant::primary, [] {}));
    auto *svg = w.add(new AppButton(QStringLiteral("Play"), AppButtonVariant::youtube, [] {}));
    svg->setSvgIcon(QByteArrayLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 20 20'>"
                                      "<path d='M4 3 L17 10 L4 17 Z' fill='white'/></svg>"));
    auto *brokenSvg = w.add(new AppButton(QStringLiteral("Play"), AppButtonVariant::youtube, [] {}));
    // Data that cannot be read as a picture must leave the button as if no icon had been set, with
    // neither an empty space nor a gap before the label.
    brokenSvg->setSvgIcon(QByteArrayLiteral("not a picture"));
    auto *empty = w.add(new AppButton(QString(), AppButtonVariant::text, [] {}));
    auto *low = w.add(new AppButton(QStringLiteral("Low"), AppButtonVariant::secondary, [] {}));
    low->setButtonHeight(40);
    const QString longLabel = QStringLiteral("A label that is much too long for this narrow button");
    // Both long-label buttons get the same text and the same width of 160. They differ only in
    // setSingleLine, so the checks below compare the two ways of fitting a label.
    auto *scrolling = w.add(new AppButton(longLabel, AppButtonVariant::secondary, [] {}));
    scrolling->setFixedWidth(160);
    auto *shrinking = w.add(new AppButton(longLabel, AppButtonVariant::secondary, [] {}));
    shrinking->setSingleLine(true);
    shrinking->setFixedWidth(160);
    ASSERT_TRUE(w.show());

    EXPECT_EQ(iconOnly->sizeHint(), QSize(52, 48));
    EXPECT_EQ(labelled->sizeHint().width() - plain->sizeHint().width(), 30); // icon 20 + gap 10
    EXPECT_EQ(svg->sizeHint(), labelled->sizeHint()); // the picture takes the icon's place
    EXPECT_EQ(brokenSvg->sizeHint(), plain->sizeHint());
    // With no icon and no label only the padding is left, 16 + 16 = 32, and the minimum width
    // raises that to 44.
    EXPECT_EQ(empty->sizeHint(), QSize(44, 48));
    EXPECT_EQ(low->height(), 40);
    EXPECT_EQ(plain->height(), 48);

    ASSERT_TRUE(scrolling->labelText());
    EXPECT_TRUE(scrolling->labelText()->isOverflowing());
    // The label gets what the padding leaves over: 160 less 16 on each side is 128. The text is
    // longer than that, so it overflows and keeps its full scale.
    EXPECT_EQ(scrolling->labelText()->width(), 160 - 32);
    EXPECT_DOUBLE_EQ(scrolling->contentScale(), 1);
    // In single-line mode there is no label widget to ask for, so callers must expect null here.
    // The content is scaled down to fit, to a factor between 0 and 1.
    EXPECT_FALSE(shrinking->labelText());
    EXPECT_LT(shrinking->contentScale(), 1);
    EXPECT_GT(shrinking->contentScale(), 0);
}

TEST(AppButton, CompactWindowsTakeTheSmallLabelAndPadding)
{
    // This window is below the compact breakpoint. The button takes its size class from the window
    // it stands in, not from its own size.
    ThemedWindow small({800, 500});
    auto *compact = small.add(new AppButton(QString(), AppButtonVariant::primary, [] {}));
    compact->setIcon(KestroIcons::play);
    ASSERT_TRUE(small.show());
    EXPECT_TRUE(compact->isCompact());
    EXPECT_EQ(compact->sizeHint().width(), 44); // 10 + 20 + 10, at least 44

    // Growing the window past the breakpoint gives the regular padding.
    small.window.resize(1000, 700);
    // Lets waiting events run, so the button has taken in the new window size before its padding
    // is read.
    QApplication::processEvents();
    EXPECT_FALSE(compact->isCompact());
    EXPECT_EQ(compact->sizeHint().width(), 52);
}

TEST(KestroHoverGrow, TheFirstButtonGrowsAndCastsAnAccentShadowUnderThePointer)
{
    ThemedWindow themed({600, 240});
    auto *row = themed.add(new QWidget);
    auto *line = new QHBoxLayout(row);
    // The margins leave bare window around the button. The shadow and the grown face need that
    // room, and the pixel checks below read from it.
    line->setContentsMargins(40, 30, 40, 40);
    auto *play = new AppButton(QStringLiteral("Play"), AppButtonVariant::primary, [] {});
    play->setMinimumWidth(132);
    line->addWidget(play);
    // The stretch takes the spare width, so the button is not drawn out across the row and there
    // is background to its right.
    line->addStretch(1);
    const QColor accent = AppThemeContext::appTokens(&themed.window).accent;
    kestro::testing::FakeClock clock;
    auto *hover = new KestroHoverGrow(play, accent);
    // The animation reads its time from this clock, so it stands still until the test moves it on.
    hover->setClock(&clock);
    ASSERT_TRUE(themed.show());
    EXPECT_EQ(row->graphicsEffect(), hover) << "the row draws the shadow, so it may spill over the button";
    EXPECT_EQ(play->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_DOUBLE_EQ(hover->scale(), 1.0);
    EXPECT_EQ(hover->currentShadow().alpha(), 0);
    // The effect draws when the row is painted by its window.
    const auto picture = [&] { return themed.window.grab().toImage(); };
    // The picture at rest, taken before the pointer comes in; the later pixel checks compare
    // against it.
    const QImage rest = picture();

    // The pointer comes in: the growth eases in over 180 ms, ease-out cubic.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    // The event is sent straight to the button and handled before the call returns, so the hover
    // state can be checked at once and the real pointer plays no part.
    QCoreApplication::sendEvent(play, &enter);
    EXPECT_TRUE(hover->isHovered());
    EXPECT_TRUE(hover->isAnimating());
    clock.advanceMillis(90);
    const double halfway = hover->scale();
    // 90 of 180 ms is progress 0.5. Ease-out cubic gives 1 - 0.5³ = 0.875 there, so the scale is 1
    // + 0.04 × 0.875 = 1.035, well past the 1.02 of a linear run.
    EXPECT_NEAR(halfway, 1.0 + 0.04 * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(0.5), 1e-6);
    clock.advanceMillis(90);
    EXPECT_FALSE(hover->isAnimating());
    EXPECT_DOUBLE_EQ(hover->scale(), 1.04);
    EXPECT_EQ(hover->currentShadow().rgb(), accent.rgb());
    EXPECT_NEAR(hover->currentShadow().alphaF(), 0.2 * accent.alphaF(), 0.01);

    // The shadow shows below the button (offset 8), past the button's own box, in the accent's hue.
    const QImage lifted = picture();
    kestro::testing::saveScreenshot(&themed.window, QStringLiteral("hover_grow_hovered_600x240"));
    // The button's resting box in window coordinates, the same ones the grabbed pictures use.
    const QRect box(play->mapTo(&themed.window, QPoint(0, 0)), play->size());
    const QPoint below(box.center().x(), box.bottom() + 10);
    const QColor before = rest.pixelColor(below);
    const QColor after = lifted.pixelColor(below);
    EXPECT_NE(before, after) << "no shadow under the hovered button";
    EXPECT_GT(after.blue(), before.blue());
    // Grown: the button's face now covers a pixel just outside its resting box.
    const QPoint edge(box.right() + 2, box.center().y());
    // The button is at least 132 wide, so growing by 4 % adds about 132 × 0.04 / 2 = 2.6 pixels on
    // each side. That is enough to reach a pixel 2 to the right of the resting box; a much
    // narrower button would not reach it.
    EXPECT_NE(rest.pixelColor(edge), lifted.pixelColor(edge));

    // The pointer leaves: back to rest over the same time.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(play, &leave);
    EXPECT_FALSE(hover->isHovered());
    clock.advanceMillis(180);
    EXPECT_DOUBLE_EQ(hover->scale(), 1.0);
    EXPECT_EQ(hover->currentShadow().alpha(), 0);
}

TEST(AppIconButton, VariantsCloseIconAndNeutral)
{
    ThemedWindow w;
    const AppThemeTokens tokens;
    struct Row {
        AppButtonVariant variant;
        bool neutral;
        QRgb fill;
        QColor icon;
        bool matching;
    };
    // The last row sets the neutral flag on the destructive variant: the flag replaces the red
    // fill with the neutral one, while the icon stays white. In this table the matching border
    // goes with the neutral fill and not with the variant.
    const Row rows[] = {
        {AppButtonVariant::primary, false, 0xFF6D4AFF, tokens.onAccent, false},
        {AppButtonVariant::secondary, false, 0xFF141824, tokens.textPrimary, true},
        {AppButtonVariant::tertiary, false, 0xFF141824, tokens.textPrimary, true},
        {AppButtonVariant::text, false, 0xFF141824, tokens.textPrimary, true},
        {AppButtonVariant::destructive, false, 0xFFC93645, Qt::white, false},
        {AppButtonVariant::youtube, false, 0xFFE62117, Qt::white, false},
        {AppButtonVariant::destructive, true, 0xFF141824, Qt::white, true},
    };
    for (const Row &row : rows) {
        auto *button = w.add(new AppIconButton({KestroIcons::settings, [] {}, QStringLiteral("Settings"), row.variant,
                                                row.neutral}));
        const KestroButtonStyle style = button->buttonStyle();
        EXPECT_EQ(style.fill.rgba(), row.fill);
        EXPECT_EQ(style.foreground, row.icon);
        EXPECT_EQ(style.matchingBorder, row.matching);
        EXPECT_FALSE(button->closeButton());
        EXPECT_EQ(button->pressable()->toolTip(), QStringLiteral("Settings"));
        EXPECT_EQ(button->pressable()->accessibleName(), QStringLiteral("Settings"));
    }
    int closes = 0;
    // Either close icon makes the widget build its special close button, whatever variant is
    // passed. Pressing the outer widget must still run the caller's callback, once for each icon.
    for (KestroIcon icon : {KestroIcons::close, KestroIcons::closeRounded}) {
        auto *close = w.add(new AppIconButton({icon, [&] { ++closes; }, QStringLiteral("Ignored"),
                                               AppButtonVariant::destructive}));
        ASSERT_TRUE(close->closeButton());
        close->press();
    }
    EXPECT_EQ(closes, 2);
    ASSERT_TRUE(w.show());
    // The children are found in the order they were added, so this is the primary settings button
    // from the first row.
    auto *plain = w.window.findChildren<AppIconButton *>().first();
    EXPECT_EQ(plain->pressable()->size(), QSize(44, 44));
}

TEST(KestroSearchField, HintClearButtonAndControllerOwnership)
{
    ThemedWindow w;
    QStringList reported;
    KestroSearchField::Options options;
    options.clearTooltip = QStringLiteral("Clear search");
    options.hint = QStringLiteral("Search channels");
    options.onChanged = [&](const QString &t) { reported.append(t); };
    options.fieldKey = QStringLiteral("channel-search");
    auto *field = w.add(new KestroSearchField(options));
    ASSERT_TRUE(w.show());
    // The fieldKey option ends up as the object name of the inner input, which lets tests and
    // lookups find it.
    ASSERT_EQ(field->input()->objectName(), QStringLiteral("channel-search"));
    EXPECT_TRUE(field->hintText()->isVisible());
    EXPECT_FALSE(field->clearButton()->isVisible());

    // Typing reports the whole text after every key and not just the new character. The first
    // character also swaps the hint for the clear button.
    QTest::keyClicks(field->input(), QStringLiteral("ne"));
    EXPECT_EQ(reported, (QStringList{QStringLiteral("n"), QStringLiteral("ne")}));
    EXPECT_FALSE(field->hintText()->isVisible());
    EXPECT_TRUE(field->clearButton()->isVisible());
    EXPECT_EQ(field->clearButton()->toolTip(), QStringLiteral("Clear search"));

    // Emptied so that the next check counts only what the clear button reports.
    reported.clear();
    field->clearButton()->press();
    EXPECT_EQ(reported, QStringList{QString()}); // the empty text, once
    EXPECT_TRUE(field->input()->text().isEmpty());
    EXPECT_TRUE(field->hintText()->isVisible());

    // The field's own controller goes with it; a caller's stays.
    QPointer<KestroTextController> own = field->controller();
    delete field;
    EXPECT_TRUE(own.isNull());
    KestroTextController callers(QStringLiteral("kept"));
    int clears = 0;
    KestroSearchField::Options given;
    given.controller = &callers;
    // Giving onClear replaces the built-in clearing: the button only calls it and leaves the text
    // alone.
    given.onClear = [&] { ++clears; };
    auto *withController = new KestroSearchField(given);
    EXPECT_EQ(withController->input()->text(), QStringLiteral("kept"));
    withController->clearButton()->press();
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(callers.text(), QStringLiteral("kept")); // onClear decides
    delete withController;
    // The controller is changed once more after the field is gone. It must still work, and nothing
    // of the deleted field may be listening to it.
    callers.setText(QStringLiteral("still here"));
    EXPECT_EQ(callers.text(), QStringLiteral("still here"));
}

TEST(AppSearchField, ClearTooltipByLanguageAndDenseOnCompactWindows)
{
    const std::pair<QLocale::Language, QString> texts[] = {
        {QLocale::English, QStringLiteral("Clear search")},
        {QLocale::French, QStringLiteral("Effacer la recherche")},
        {QLocale::Spanish, QStringLiteral("Borrar búsqueda")},
        {QLocale::Arabic, QStringLiteral("مسح البحث")},
    };
    for (const auto &[language, text] : texts) {
        ThemedWindow w;
        // The language is set before the field is added, so the tooltip is chosen from the
        // window's locale and not from the system's.
        w.window.setLocale(QLocale(language));
        auto *field = w.add(new AppSearchField({}));
        KestroTextController *controller = field->controller();
        controller->setText(QStringLiteral("x"));
        EXPECT_EQ(field->clearButton()->toolTip(), text);
    }
    ThemedWindow wide({1000, 700});
    auto *regular = wide.add(new AppSearchField({}));
    AppSearchField::Options compact;
    // Forces the dense form in a window where the plain field beside it stays regular, so the two
    // heights can be compared directly.
    compact.forceCompact = true;
    auto *forced = wide.add(new AppSearchField(compact));
    ASSERT_TRUE(wide.show());
    EXPECT_FALSE(regular->isDense());
    EXPECT_TRUE(forced->isDense());
    EXPECT_LT(forced->sizeHint().height(), regular->sizeHint().height());
    // Shrinking the window makes the regular field dense as well, without forceCompact: the choice
    // is made again when the window changes.
    wide.window.resize(900, 590);
    QApplication::processEvents();
    EXPECT_TRUE(regular->isDense());
}

TEST(AppPinField, DigitsOnlyAtMostSixObscuredWithBullets)
{
    ThemedWindow w;
    KestroTextController pin;
    auto *field = w.add(new AppPinField(&pin, QStringLiteral("PIN")));
    ASSERT_TRUE(w.show());
    // The letter is dropped without stopping the input, so the 3 after it still arrives.
    QTest::keyClicks(field->input(), QStringLiteral("12a3"));
    EXPECT_EQ(pin.text(), QStringLiteral("123"));
    QTest::keyClicks(field->input(), QStringLiteral("4567"));
    EXPECT_EQ(pin.text(), QStringLiteral("123456")); // the seventh digit is refused
    EXPECT_EQ(field->input()->echoMode(), QLineEdit::Password);
    // The character is asked from the field's own style, because platforms differ in what they
    // draw for a hidden character. 0x2022 is the bullet.
    EXPECT_EQ(field->input()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter), 0x2022);

    // Pasted text is filtered the same way.
    field->input()->clear();
    // Seven digits arrive in one insert with a space, a dash and a letter between them. The
    // separators are removed first and the limit applied after: 9, 8, 7, 6, 5 and 4 stay and the 3
    // is cut off.
    field->input()->insert(QStringLiteral("9 8-7x6543"));
    EXPECT_EQ(pin.text(), QStringLiteral("987654"));

    // A digit typed anywhere into a full field is refused; the field keeps its digits and its cursor.
    struct Case {
        const char *start;
        int cursor;
        int selected; // characters selected from the cursor on
        const char *typed;
        const char *result;
        int cursorAfter;
    };
    // A full field refuses a new digit and does not push out its last one. With a selection there
    // is room: in "123456" the 3 is selected, typing 9 replaces it and gives "129456". In "12345"
    // the 9 of "98" fills the last place, so the 8 is refused and the cursor stays behind the 9,
    // at 3.
    const Case cases[] = {
        {"123456", 2, 0, "9", "123456", 2}, {"123456", 0, 0, "9", "123456", 0}, {"123456", 6, 0, "9", "123456", 6},
        {"123456", 2, 0, "98", "123456", 2}, {"12345", 2, 0, "9", "129345", 3}, {"123456", 2, 1, "9", "129456", 3},
        {"12345", 2, 0, "98", "129345", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.start) + " at " + std::to_string(c.cursor) + " + " + c.typed);
        // Every case starts from text set through the controller, so nothing is left over from the
        // case before.
        pin.setText(QString::fromLatin1(c.start));
        field->input()->setFocus();
        field->input()->setCursorPosition(c.cursor);
        if (c.selected > 0)
            field->input()->setSelection(c.cursor, c.selected);
        QTest::keyClicks(field->input(), QString::fromLatin1(c.typed));
        EXPECT_EQ(pin.text(), QString::fromLatin1(c.result));
        EXPECT_EQ(field->input()->cursorPosition(), c.cursorAfter);
    }
    // Text set in code is filtered too.
    pin.setText(QStringLiteral("12x3456789"));
    EXPECT_EQ(field->input()->text(), QStringLiteral("123456"));
    // The filtered text is written back to the controller, so code reading the PIN sees the same
    // six digits as the field shows.
    EXPECT_EQ(pin.text(), QStringLiteral("123456"));

    const int plainHeight = field->sizeHint().height();
    field->setErrorText(QStringLiteral("Wrong PIN"));
    // The error message takes room of its own, so a layout around the field has to allow for the
    // extra height.
    EXPECT_GT(field->sizeHint().height(), plainHeight);
}

// A themed navigator with one page on it, for notifications that are looked up from a widget
// inside that page. The timers are fake, so a card disappears only when a test fires its timer or
// closes it.
class SnackBarFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppThemeContext::install(&navigator);
        navigator.resize(1000, 700);
        navigator.push(PageRoute::create([this] {
            // The route's builder fills in page and inner. Both stay null until the navigator has
            // built the page, and the host lookup below needs inner.
            page = new QWidget;
            inner = new QLabel(QStringLiteral("page"), page);
            return page;
        }));
        navigator.show();
        // When this fails, the test body is not run, so the tests may rely on a window that is on
        // screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigator));
        // The scheduler is swapped before the first notification, so no card in these tests starts
        // a real timer.
        AppNotificationHost::of(inner)->setTimerScheduler(&timers);
    }
    Navigator navigator;
    QWidget *page = nullptr;
    QLabel *inner = nullptr;
    kestro::testing::FakeTimerScheduler timers;
};

TEST_F(SnackBarFixture, ASecondNotificationReplacesTheFirstAndEachStaysThreeSeconds)
{
    QPointer<AppNotificationCard> first = showAppSnackBar(inner, QStringLiteral("Hidden categories updated."));
    ASSERT_TRUE(first);
    // The card is placed on the page and not on the label it was asked from, so its position is
    // measured against the whole page.
    EXPECT_EQ(first->parentWidget(), page);
    EXPECT_EQ(first->objectName(), QStringLiteral("app-notification-card"));
    EXPECT_TRUE(first->isVisible());
    EXPECT_LE(first->width(), 420);
    // QRect::bottom() is the last row inside the rectangle, so adding 1 gives the true lower edge,
    // which lies 16 above the bottom of the page.
    EXPECT_EQ(first->geometry().bottom() + 1, page->height() - 16);
    EXPECT_EQ(first->geometry().center().x(), page->rect().center().x());

    QPointer<AppNotificationCard> second = showAppSnackBar(inner, QStringLiteral("History cleared."));
    // The first card may be deleted already or merely hidden; both count as gone.
    EXPECT_TRUE(!first || !first->isVisible()); // gone at once
    EXPECT_EQ(AppNotificationHost::of(inner)->current(), second);
    EXPECT_EQ(timers.pendingCount(), 1);
    // Two delays were asked for but only one timer is still pending: replacing the card cancelled
    // the first timer, which would otherwise have taken the second card away too early.
    EXPECT_EQ(timers.delays(), (QList<std::chrono::milliseconds>{3000ms, 3000ms}));
    ASSERT_TRUE(timers.fireNext());
    EXPECT_FALSE(AppNotificationHost::of(inner)->current());
    EXPECT_TRUE(!second || !second->isVisible());

    // The close button hides the card at once.
    QPointer<AppNotificationCard> third = showAppSnackBar(inner, QStringLiteral("<b>Plain</b> text"));
    // The message is set as plain text, so the tags in it appear as typed and are not read as
    // formatting.
    EXPECT_EQ(third->findChild<QLabel *>(QStringLiteral("app-notification-message"))->textFormat(), Qt::PlainText);
    third->closeButton()->press();
    EXPECT_FALSE(AppNotificationHost::of(inner)->current());
    // Closing by hand cancels the timer as well, so nothing is left to fire for a card that is
    // gone.
    EXPECT_EQ(timers.pendingCount(), 0);
}

TEST(AppButton, ScreenshotsOfEveryVariant)
{
    for (const bool arabic : {false, true}) {
        ThemedWindow w({900, 520});
        if (arabic) {
            // A widget's locale does not change its layout direction, so Arabic needs both calls.
            w.window.setLocale(QLocale(QLocale::Arabic));
            w.window.setLayoutDirection(Qt::RightToLeft);
        }
        // An opaque window in one known colour lets the checks below tell drawn pixels from
        // background.
        QPalette palette = w.window.palette();
        palette.setColor(QPalette::Window, QColor::fromRgba(0xFF0A0D14));
        w.window.setPalette(palette);
        w.window.setAutoFillBackground(true);
        auto *grid = new QGridLayout;
        grid->setSpacing(12);
        w.layout->addLayout(grid);
        const QStringList names = arabic ? QStringList{QStringLiteral("تشغيل"), QStringLiteral("ثانوي"),
                                                       QStringLiteral("ثالثي"), QStringLiteral("نص"),
                                                       QStringLiteral("حذف"), QStringLiteral("المقطع الدعائي")}
                                         : QStringList{QStringLiteral("Play"), QStringLiteral("Secondary"),
                                                       QStringLiteral("Tertiary"), QStringLiteral("Text"),
                                                       QStringLiteral("Delete"), QStringLiteral("Trailer")};
        int row = 0;
        // Each variant fills one row: with an icon, plain, disabled, loading, and as an icon
        // button. The checks below address the cells by these column numbers.
        for (AppButtonVariant variant : allVariants) {
            const QString name = names.at(row);
            auto *withIcon = new AppButton(name, variant, [] {});
            withIcon->setIcon(KestroIcons::play);
            grid->addWidget(withIcon, row, 0);
            grid->addWidget(new AppButton(name, variant, [] {}), row, 1);
            grid->addWidget(new AppButton(name, variant), row, 2); // disabled
            auto *loading = new AppButton(name, variant, [] {});
            loading->setLoading(true);
            grid->addWidget(loading, row, 3);
            grid->addWidget(new AppIconButton({KestroIcons::settings, [] {}, name, variant}), row, 4);
            ++row;
        }
        AppSearchField::Options search;
        search.hint = arabic ? QStringLiteral("ابحث في القنوات") : QStringLiteral("Search channels");
        search.maxWidth = 420;
        auto *searchField = w.add(new AppSearchField(search));
        // No controller is passed here, so the field has to work without one from the caller.
        auto *pin = w.add(new AppPinField(nullptr, arabic ? QStringLiteral("رمز PIN") : QStringLiteral("PIN")));
        pin->setMaximumWidth(240);
        ASSERT_TRUE(w.show());
        // The first button shows the keyboard focus.
        w.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
        InputModalityTracker::instance().setModality(InputModality::Keyboard);
        QWidget *focused = grid->itemAtPosition(0, 0)->widget();
        focused->setFocus(Qt::TabFocusReason);
        const QString message = arabic ? QStringLiteral("تم تحديث الفئات المخفية.") : QStringLiteral("Hidden categories updated.");
        QPointer<AppNotificationCard> snack = showAppSnackBar(&w.window, message);
        // Lets the layout and the focus change settle before the picture is taken.
        QApplication::processEvents();
        const QImage picture = pictureOf(&w.window);
        kestro::testing::saveScreenshot(picture, arabic ? QStringLiteral("buttons-ar") : QStringLiteral("buttons-en"));

        SCOPED_TRACE(arabic ? "ar" : "en");
        const QColor background = QColor::fromRgba(0xFF0A0D14);
        // The snack bar's shadow reaches past its card by design.
        const QStringList cut = widgetsCutOff(&w.window).filter(QRegularExpression(QStringLiteral("^(?!drop-shadow )")));
        // Joined into one text, so a failure prints the names of all the widgets that are cut off.
        EXPECT_EQ(cut.join(u", ").toStdString(), "");
        // Two pictures of buttons of one label compared where their content is: around their centres.
        const auto centre = [&picture](const QRect &area, QSize size) {
            // Cuts an area of the given size around the centre, so buttons of different widths can
            // be compared by their content and not by their edges.
            return picture.copy(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
        };
        for (int r = 0; r < row; ++r) {
            SCOPED_TRACE(names.at(r).toStdString());
            // Each state of the variant is drawn, the row in the window's reading order.
            QList<QRect> cells;
            for (int c = 0; c < 5; ++c) {
                QWidget *cell = grid->itemAtPosition(r, c)->widget();
                cells.append(areaIn(&w.window, cell));
                EXPECT_GT(drawnShare(picture, cells.last(), background), 0.02) << widgetName(cell).toStdString() << c;
                // In Arabic the columns run from the right, so each cell must lie to the left of
                // the one before it.
                if (c > 0) {
                    EXPECT_EQ(cells[c].left() > cells[c - 1].left(), !arabic) << c;
                }
            }
            // The smallest width and height of the three cells, so that no cut-out reaches past
            // its button and all three have the same size. Pictures of different sizes would count
            // as unequal and prove nothing.
            const QSize common = cells[1].size().boundedTo(cells[2].size()).boundedTo(cells[3].size());
            const QImage enabled = centre(cells[1], common);
            EXPECT_NE(centre(cells[2], common), enabled) << "the disabled button looks unlike the enabled one";
            EXPECT_NE(centre(cells[3], common), enabled) << "the loading button shows its spinner";
        }
        EXPECT_GT(drawnShare(picture, areaIn(&w.window, searchField), background), 0.02);
        EXPECT_GT(drawnShare(picture, areaIn(&w.window, pin), background), 0.02);
        ASSERT_TRUE(snack && snack->isVisible());
        // The card is a filled surface, so more than half of its area must differ from the
        // background; the other widgets only need 2 %.
        EXPECT_GT(drawnShare(picture, areaIn(&w.window, snack), background), 0.5) << "the snack bar";
        EXPECT_EQ(snack->findChild<QLabel *>(QStringLiteral("app-notification-message"))->text(), message);

        // The focus highlight is part of the first button's picture: it goes with the focus.
        const QRect first = areaIn(&w.window, focused);
        // Kept from the picture taken while the first button had the focus.
        const QImage withFocus = picture.copy(first);
        grid->itemAtPosition(0, 1)->widget()->setFocus(Qt::TabFocusReason);
        // The repaint after the focus change need not come at once, so the picture is taken again
        // until it differs. A button that never showed its focus would look the same and let the
        // wait run out.
        EXPECT_TRUE(kestro::testing::waitUntil([&] { return pictureOf(&w.window).copy(first) != withFocus; }))
            << "the first button shows no focus highlight";
        InputModalityTracker::instance().setModality(InputModality::Pointer);
    }
}
