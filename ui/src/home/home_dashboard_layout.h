#pragma once

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

namespace kestro {

// Where the home dashboard puts its parts inside a box of the given size. Group A is the primary
// tiles followed by the first secondary one; group B the second secondary tile, the reload tile and
// the secondary tiles from the third on.
struct HomeDashboardGeometry {
    bool compact = false;
    double gap = 0;
    // Compact: the large and the small tile heights; wide: the tile height (in both).
    double largeHeight = 0;
    double smallHeight = 0;
    QList<QRectF> groupA;
    // Empty on wide windows (their functions are reached through the actions).
    QList<QRectF> groupB;
    // The actions' box; none on compact windows.
    std::optional<QRectF> actions;
    QRectF footer;

    // Compact: narrower than 700 in portrait.
    static HomeDashboardGeometry compute(QSizeF box, bool portrait, double footerHeight, int groupACount = 4,
                                         int groupBCount = 4);
};

// The responsive arrangement of the home page: four large tiles over a row of actions on wide
// windows, two rows of two large tiles over a row of small tiles on narrow portrait windows, the
// footer last, the column centred vertically. Actions that do not fit their box are shrunk together.
class HomeDashboardLayout : public QWidget {
    Q_OBJECT
public:
    static constexpr double actionsHeight = 48;
    static constexpr double actionSpacing = 12;

    // Needs at least two secondary tiles.
    HomeDashboardLayout(QList<QWidget *> primaryTiles, QList<QWidget *> secondaryTiles, QWidget *reloadTile,
                        QWidget *footer, QList<QWidget *> actions, QWidget *parent = nullptr);

    QList<QWidget *> groupA() const { return _groupA; }
    QList<QWidget *> groupB() const { return _groupB; }
    QList<QWidget *> actions() const { return _actions; }
    QWidget *actionRow() const { return _actionRow; }
    QWidget *footer() const { return _footer; }
    HomeDashboardGeometry geometry() const { return _geometry; }
    // The factor the actions are shrunk by (1 when they fit).
    double actionScale() const { return _actionScale; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void relayout();

    QList<QWidget *> _groupA;
    QList<QWidget *> _groupB;
    QList<QWidget *> _actions;
    QWidget *_actionRow;
    QWidget *_footer;
    HomeDashboardGeometry _geometry;
    double _actionScale = 1;
};

} // namespace kestro
