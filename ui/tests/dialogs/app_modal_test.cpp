/*
 * Covers how a modal orders its actions, when its frame snaps to the grid, and how a selectable
 * row looks. The ordering tests use bare widgets that carry a name and a property, so they need no
 * real buttons. The frame tests compare the computed options with the sizing of a modal created
 * from the same input. The row test drives its fade with a fake clock, so the start and the end of
 * the change can be read exactly.
 */
#include "core/theme/app_theme_context.h"
#include "dialogs/app_modal.h"
#include "grid/grid_geometry.h"
#include "kit/kestro_icon_view.h"
#include "testing/fake_clock.h"
#include "text/app_marquee_text.h"

#include <QLayout>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

QWidget *action(const QString &name, bool secondary)
{
    auto *w = new QWidget;
    w->setObjectName(name);
    // Primary actions leave the property unset rather than false, so the ordering has to treat a
    // missing value as not secondary.
    if (secondary)
        w->setProperty(appModalSecondaryProperty, true);
    return w;
}

QStringList names(const QList<QWidget *> &widgets)
{
    QStringList out;
    for (QWidget *w : widgets)
        out.append(w->objectName());
    return out;
}

} // namespace

TEST(AppModal, SecondaryActionsComeFirstAndTheRestKeepTheirOrder)
{
    struct Case {
        QList<std::pair<QString, bool>> given;
        QStringList shown;
    };
    // The third case has two secondary actions: both move ahead of "Update now" and stay in their
    // own order. The fourth has none and stays as given, and an empty list stays empty.
    const Case cases[] = {
        {{{"Save", false}, {"Cancel", true}}, {"Cancel", "Save"}},
        {{{"Delete", false}, {"Cancel", true}}, {"Cancel", "Delete"}},
        {{{"Update now", false}, {"Use saved", true}, {"Cancel", true}}, {"Use saved", "Cancel", "Update now"}},
        {{{"Other", false}, {"Save", false}}, {"Other", "Save"}},
        {{}, {}},
    };
    for (const Case &c : cases) {
        QList<QWidget *> actions;
        for (const auto &[name, secondary] : c.given)
            actions.append(action(name, secondary));
        EXPECT_EQ(names(AppModal::orderedActions(actions)), c.shown);
        // Ordering only rearranges pointers, and these widgets have no parent, so each is deleted
        // here through the list it was given in.
        qDeleteAll(actions);
    }
}

TEST(AppModal, A1120WideModalSnapsToTheGridWithSixColumnsOnAnUltrawideWindow)
{
    QWidget window;
    window.resize(2560, 1080);
    AppThemeContext::install(&window);

    AppModalOptions grid;
    grid.title = QStringLiteral("Choose version");
    grid.maxWidth = 1120;
    const KestroModal::Options frame = AppModal::frameOptions(&window, grid);
    ASSERT_TRUE(frame.gridReferenceWidth.has_value());
    EXPECT_EQ(*frame.gridReferenceWidth, KestroGridGeometry::desktopBrowserWidth(&window));
    EXPECT_EQ(frame.gridColumns, 6);
    EXPECT_TRUE(frame.scrollable) << "the application's default";
    EXPECT_TRUE(frame.showClose);
    auto *modal = AppModal::create(&window, grid);
    // Once it is a child, the modal is deleted together with the window.
    modal->setParent(&window);
    EXPECT_EQ(modal->sizing().columns, 6);

    AppModalOptions plain = grid;
    // One less than the 1120 above, which pins the limit: 1120 itself still snaps.
    plain.maxWidth = 1119;
    auto *unsnapped = AppModal::create(&window, plain);
    unsnapped->setParent(&window);
    EXPECT_FALSE(AppModal::frameOptions(&window, plain).gridReferenceWidth.has_value());
    EXPECT_EQ(unsnapped->sizing().columns, 0) << "no grid snapping below 1120";

    QWidget normal;
    // The same 1120 request on a 1280 by 800 window gets no columns, so the window's shape or size
    // counts as well as the modal's width.
    normal.resize(1280, 800);
    EXPECT_FALSE(AppModal::frameOptions(&normal, grid).gridColumns.has_value()) << "not ultrawide";
}

TEST(AppModalOption, SelectedRowsAreTintedAndChecked)
{
    QWidget window;
    AppThemeContext::install(&window);
    kestro::testing::FakeClock clock;
    auto *option = new AppModalOption({QStringLiteral("English"), QStringLiteral("  "), KestroIcons::tune, false, [] {}},
                                      &window);
    // From here the fade advances only when the test moves the clock, not with the time the test
    // takes.
    option->lift()->setClock(&clock);
    const AppThemeTokens tokens = AppThemeContext::appTokens(&window);
    EXPECT_EQ(option->subtitleText(), nullptr) << "a blank subtitle is left out";
    EXPECT_EQ(option->currentBoxBorder(), tokens.outline);
    EXPECT_EQ(option->currentBoxFill(), QColor(Qt::transparent));
    EXPECT_EQ(option->checkView()->icon(), KestroIcons::circleOutline);
    EXPECT_EQ(option->titleText()->resolvedStyle().weight, 600);

    option->setSelected(true);
    // Icon and icon colour switch at once; only the border and the fill fade.
    EXPECT_EQ(option->checkView()->icon(), KestroIcons::checkCircle);
    EXPECT_EQ(option->checkView()->color(), tokens.selectionAccent);
    EXPECT_EQ(option->currentBoxBorder(), tokens.outline) << "the change fades in";
    // By 180 ms the fade is complete, so the final colours can be compared exactly.
    clock.advanceMillis(180);
    EXPECT_EQ(option->currentBoxBorder(), tokens.selectionAccent);
    EXPECT_EQ(option->currentBoxFill(), withOpacity(tokens.selectionAccent, 0.18));

    auto *described = new AppModalOption({QStringLiteral("Français"), QStringLiteral("French"), {}, true, [] {}}, &window);
    ASSERT_NE(described->subtitleText(), nullptr);
    EXPECT_EQ(described->subtitleText()->resolvedStyle().weight, 700);
    EXPECT_EQ(described->subtitleText()->resolvedStyle().color, tokens.textMuted);
    EXPECT_EQ(described->layout()->contentsMargins().bottom(), 4);
}
