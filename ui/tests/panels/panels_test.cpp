/*
 * Checks the settings building blocks one by one: panel radius and fill, when a control row
 * stacks, card colours and spacing, and how a label wraps. The last test puts them together as a
 * page in English and Arabic, saves pictures of it and narrows the window to see the rows change.
 * Where theme colours matter, the theme is installed on the window before the parts are added.
 * Positions are read once the window is exposed, or by waiting, because the layout isn't settled
 * earlier.
 */
#include "core/theme/app_theme_context.h"
#include "kit/kestro_icon_view.h"
#include "panels/app_control_row.h"
#include "panels/app_info_section.h"
#include "panels/app_setting_card.h"
#include "panels/premium_panel.h"
#include "testing/await.h"
#include "testing/picture_checks.h"
#include "testing/screenshots.h"
#include "text/app_marquee_text.h"
#include "text/kestro_label.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHoverEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kestro;

TEST(PremiumPanel, RadiusIsKeptWithinEightAndFourteenAndTheFillDefaultsToTheCardFill)
{
    struct Case {
        double asked, drawn;
    };
    // An asked radius of 4 is drawn as 8 and one of 16 as 14, while 8 and 12 are within the range
    // and pass unchanged.
    for (const Case c : {Case{4, 8}, Case{8, 8}, Case{12, 12}, Case{16, 14}}) {
        PremiumPanel panel(new QWidget, QMargins(12, 12, 12, 12), c.asked);
        EXPECT_EQ(panel.radius(), c.drawn) << c.asked;
    }
    QWidget window;
    AppThemeContext::install(&window);
    // No fill is given, so the panel has to take the one from the theme of its window. A fill set
    // later replaces it.
    auto *panel = new PremiumPanel(new QWidget, QMargins(8, 4, 8, 4), 12, std::nullopt, &window);
    EXPECT_EQ(panel->fill(), AppThemeContext::appTokens(&window).cardFill);
    EXPECT_EQ(panel->layout()->contentsMargins(), QMargins(8, 4, 8, 4));
    panel->setFill(QColor(Qt::red));
    EXPECT_EQ(panel->fill(), QColor(Qt::red));
}

TEST(AppControlRow, BelowFourHundredFortyASliderStacksUnderTheLabelButASwitchStaysBeside)
{
    struct Case {
        int width;
        bool isSwitch;
        bool stacked;
    };
    // 440 is the first width at which a slider stands beside its label. At 430 it stacks, but a
    // switch of the same width does not.
    for (const Case c : {Case{430, false, true}, Case{430, true, false}, Case{440, false, false},
                         Case{600, false, false}}) {
        QWidget window;
        AppThemeContext::install(&window);
        auto *layout = new QVBoxLayout(&window);
        // Without margins the row is as wide as the window, so the width in the table is the one
        // the row decides by.
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget *control = c.isSwitch ? static_cast<QWidget *>(new QCheckBox) : new QSlider(Qt::Horizontal);
        // The row tells a switch from other controls by this property, which is set before the row
        // is made.
        if (c.isSwitch)
            control->setProperty(AppControlRow::switchProperty, true);
        auto *row = new AppControlRow(KestroIcons::tune, QStringLiteral("Subtitle Size"), control);
        layout->addWidget(row);
        // Takes up the spare height, so the row isn't stretched to fill the window.
        layout->addStretch();
        window.resize(c.width, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(row->isStacked(), c.stacked) << c.width << (c.isSwitch ? " switch" : " slider");
        const QRect label = row->label()->geometry();
        const QRect ctrl = control->geometry();
        if (c.stacked) {
            // Mapped to the row because the control may sit inside another widget there. Its own
            // geometry would then be relative to that parent.
            EXPECT_GE(control->mapTo(row, QPoint(0, 0)).y(), label.bottom()) << "the control stands below";
            // The point is just past the control's last pixel, so the control ends 10 pixels
            // before the row does.
            EXPECT_EQ(control->mapTo(row, QPoint(ctrl.width(), 0)).x(), row->width() - 10) << "aligned to the end";
        } else {
            EXPECT_LT(control->mapTo(row, QPoint(0, 0)).y(), label.bottom());
        }
    }
}

TEST(AppSettingCard, DestructiveIconAndCompactSpace)
{
    QWidget window;
    AppThemeContext::install(&window);
    auto *grid = new QGridLayout(&window);
    int taps = 0;
    auto *plain = new AppSettingCard(QStringLiteral("Live Stream Format"), QStringLiteral("HLS (m3u8)"),
                                     KestroIcons::tv, [&] { ++taps; });
    auto *danger = new AppSettingCard(QStringLiteral("Clear History"), QStringLiteral("12 entries"),
                                      KestroIcons::history, [] {}, true);
    grid->addWidget(plain, 0, 0);
    grid->addWidget(danger, 0, 1);
    // The shortest side is 650, which is not below 600, so the cards use the regular inner space
    // of 16. The second window below has a shortest side of 400 and gets 10.
    window.resize(900, 650);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const AppThemeTokens tokens = AppThemeContext::appTokens(&window);
    // The two cards differ in the last argument. Leaving it out gives the accent colour, and true
    // gives the danger colour.
    EXPECT_EQ(plain->iconView()->color(), tokens.accent);
    EXPECT_EQ(danger->iconView()->color(), tokens.danger);
    EXPECT_EQ(plain->innerSpace(), 16);
    EXPECT_EQ(plain->titleLabel()->textStyle().size, 12);
    EXPECT_EQ(plain->titleLabel()->textStyle().weight, 600);
    EXPECT_EQ(plain->valueLabel()->textStyle().color, tokens.textMuted);
    plain->activate();
    EXPECT_EQ(taps, 1);

    QWidget small;
    small.resize(560, 400);
    AppThemeContext::install(&small);
    auto *card = new AppSettingCard(QStringLiteral("Language"), QStringLiteral("English"), KestroIcons::tune, [] {},
                                    false, &small);
    // The card has no layout around it and gets its size by hand. The compact space follows from
    // the size of the window, not of the card.
    card->resize(160, 120);
    small.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&small));
    EXPECT_EQ(card->innerSpace(), 10) << "a window whose shortest side is below 600 is compact";
}

TEST(KestroLabel, WrapsToItsLineLimitAndEndsWithAnEllipsis)
{
    KestroLabel label(QStringLiteral("Subtitle settings for every stream and every episode you play"));
    AppTextStyle style;
    style.size = 12;
    label.setTextStyle(style);
    label.setMaxLines(2);
    const QStringList lines = label.shownLines(120);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();
    // The height of one line is rounded up before it is doubled. A line of 14.4 pixels would give
    // 2 × 15 = 30, where rounding the sum would give 29.
    EXPECT_EQ(label.heightForWidth(120), 2 * static_cast<int>(std::ceil(style.lineHeightPixels())));
    // The limit is a maximum: with enough width the same text takes one line.
    EXPECT_EQ(label.shownLines(2000).size(), 1);
    // Markup has to come out as typed, so a title containing tags can't change how it is drawn.
    label.setText(QStringLiteral("<b>not bold</b>"));
    EXPECT_EQ(label.shownLines(2000).first(), QStringLiteral("<b>not bold</b>")) << "plain text";
}

namespace {

// The settings building blocks as a settings page puts them together.
QWidget *settingsSampler(bool arabic)
{
    // The caller owns the window, and deleting it deletes everything placed in it.
    auto *window = new QWidget;
    AppThemeContext::install(window);
    window->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
    window->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(window);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    auto *grid = new QGridLayout;
    grid->setSpacing(14);
    // Picks the text for the chosen language. The strings are read as UTF-8, which the Arabic ones
    // need.
    const auto t = [arabic](const char *en, const char *ar) { return QString::fromUtf8(arabic ? ar : en); };
    grid->addWidget(new AppSettingCard(t("Display size", "حجم العرض"), t("100%", "100%"), KestroIcons::tv, [] {}), 0, 0);
    grid->addWidget(new AppSettingCard(t("Preferred language", "اللغة المفضلة"), t("English", "العربية"),
                                       KestroIcons::tune, [] {}),
                    0, 1);
    grid->addWidget(new AppSettingCard(t("Live Stream Format with a title that runs onto two lines and beyond",
                                         "صيغة البث المباشر بعنوان طويل يمتد إلى سطرين وأكثر من ذلك"),
                                       t("HLS (m3u8)", "HLS (m3u8)"), KestroIcons::play, [] {}),
                    0, 2);
    grid->addWidget(new AppSettingCard(t("Clear History", "مسح السجل"), t("12 entries", "12 عناصر"),
                                       KestroIcons::history, [] {}, true),
                    0, 3);
    // Equal stretch shares out the spare width evenly, although the third card has a much longer
    // title.
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, 1);
    grid->setRowMinimumHeight(0, 120);
    column->addLayout(grid);

    auto *toggle = new QCheckBox;
    // The only one of the three controls marked as a switch. The narrow part of the screenshot
    // test relies on this: this row stays on one line while the slider and the button move below
    // their labels.
    toggle->setProperty(AppControlRow::switchProperty, true);
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setMinimumWidth(220);
    auto *button = new QPushButton(t("Change PIN", "تغيير الرمز"));
    QList<QWidget *> rows{new AppControlRow(KestroIcons::settings, t("PIN required on app launch", "رمز مطلوب عند التشغيل"), toggle),
                          new AppControlRow(KestroIcons::tune, t("Background Opacity", "شفافية الخلفية"), slider),
                          new AppControlRow(KestroIcons::key, t("Parental Control", "الرقابة الأبوية"), button)};
    column->addWidget(new AppInfoSection(t("Parental Control", "الرقابة الأبوية"), KestroIcons::settings, rows));
    auto *panelText = new QLabel(t("A premium panel holds any content.", "لوحة تحمل أي محتوى."));
    panelText->setTextFormat(Qt::PlainText);
    // The asked radius of 16 is above the upper limit, so this panel is drawn with 14.
    column->addWidget(new PremiumPanel(panelText, QMargins(12, 12, 12, 12), 16));
    column->addStretch();
    return window;
}

} // namespace

TEST(SettingsComponents, Screenshots)
{
    for (const bool arabic : {false, true}) {
        std::unique_ptr<QWidget> window(settingsSampler(arabic));
        window->resize(1280, 720);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The first card hovered, to show the highlight.
        AppSettingCard *first = window->findChildren<AppSettingCard *>().first();
        // Sent by hand, so the highlight doesn't depend on where the real pointer is. The old
        // position of (-1, -1) lies outside the card, which makes this an entry.
        QHoverEvent enter(QEvent::HoverEnter, QPointF(5, 5), QPointF(5, 5), QPointF(-1, -1));
        QCoreApplication::sendEvent(first, &enter);
        ASSERT_TRUE(first->isHovered());
        // The fill moves to its new colour over time. Waiting for the two to be equal keeps the
        // picture from showing a colour halfway.
        ASSERT_TRUE(kestro::testing::waitUntil([&] { return first->currentFill() == first->targetFill(); }))
            << "the highlight reaches its look";
        kestro::testing::saveScreenshot(window.get(), arabic ? QStringLiteral("settings-components-ar-1280x720")
                                                       : QStringLiteral("settings-components-en-1280x720"));
        // Narrower than the 440 at which rows change, so every control not marked as a switch has
        // to stack now.
        window->resize(420, 720);
        const QList<AppControlRow *> rows = window->findChildren<AppControlRow *>();
        // A row is right when exactly one of the two holds: it is stacked, or its control is a
        // switch.
        const auto stackedAsItShould = [](const AppControlRow *row) {
            return row->isStacked() == !row->control()->property(AppControlRow::switchProperty).toBool();
        };
        EXPECT_TRUE(kestro::testing::waitUntil([&] { return std::all_of(rows.begin(), rows.end(), stackedAsItShould); }));
        // Goes through the rows one by one after the wait, so a failure names the row that is
        // wrong.
        for (AppControlRow *row : rows)
            EXPECT_TRUE(stackedAsItShould(row)) << kestro::testing::widgetName(row).toStdString();
        kestro::testing::saveScreenshot(window.get(), arabic ? QStringLiteral("settings-components-ar-420x720")
                                                       : QStringLiteral("settings-components-en-420x720"));
    }
}
