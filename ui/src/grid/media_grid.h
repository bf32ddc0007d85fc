#pragma once

#include "grid/grid_geometry.h"
#include "grid/grid_view.h"

#include <QMarginsF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace kestro {



// The scrolling poster grid: columns and tile width from the geometry's column rule, each cell a
// poster of `aspectRatio` (width / height) with the caption height under it.
//
// When a layout changes the column count or the row extent (a resize, a new aspect ratio), the grid
// re-anchors: after that frame it jumps so that the item that headed the view heads it again. A later
// change supersedes a jump that has not run yet. The scroll offset is kept in the page storage under
// `storageKey`, so a grid rebuilt with the same key comes back where it was.
class KestroMediaGrid : public KestroGridView {
    Q_OBJECT
public:
    explicit KestroMediaGrid(QWidget *parent = nullptr);

    double aspectRatio() const { return _aspectRatio; }
    void setAspectRatio(double aspectRatio);

    const KestroGridGeometry &gridGeometry() const { return _geometry; }
    void setGridGeometry(const KestroGridGeometry &geometry);

    QString storageKey() const { return _storageKey; }
    void setStorageKey(const QString &key);

    // The caller's controller (not owned); without one the grid uses a controller of its own.
    void setController(KestroScrollController *controller);
    KestroScrollController *controller() const;

    // What the last layout saw (absent before the first one) and how many re-anchorings were scheduled.
    std::optional<int> lastColumns() const { return _lastColumns; }
    std::optional<double> lastRowExtent() const { return _lastRowExtent; }
    int anchorGeneration() const { return _anchorGeneration; }

    // The offset that puts the row of the item heading the view at `offset` (laid out with the last
    // column count and row extent) on top of the view laid out with the new ones.
    static double reanchorTarget(double offset, int lastColumns, double lastRowExtent, int columns, double rowExtent);

protected:
    KestroGridDelegatePtr delegateForWidth(double width) override;
    void showEvent(QShowEvent *event) override;
    // The geometry for a layout pass; the responsive grid takes it from the window here.
    virtual KestroGridGeometry geometryForLayout() const { return _geometry; }

private:
    void keepOffsetInPageStorage();

    double _aspectRatio = 0.68;
    KestroGridGeometry _geometry;
    QString _storageKey;
    QString _keptKey;
    KestroScrollController *_ownController;
    QPointer<KestroScrollController> _controller;
    std::optional<int> _lastColumns;
    std::optional<double> _lastRowExtent;
    int _anchorGeneration = 0;
};

// The poster grid as one section of an enclosing scroll view (a shelf among others): as tall as all its
// rows, the same columns, spacing and cell extent as the media grid, no re-anchoring. It paints only the
// cells inside the part of it that is exposed.
class KestroMediaSliver : public QWidget {
    Q_OBJECT
public:
    explicit KestroMediaSliver(QWidget *parent = nullptr);

    int itemCount() const { return _cells.itemCount(); }
    void setItemCount(int count);
    KestroGridCellPainter *cellPainter() const { return _cellPainter.get(); }
    void setCellPainter(std::shared_ptr<KestroGridCellPainter> painter);
    double aspectRatio() const { return _aspectRatio; }
    void setAspectRatio(double aspectRatio);
    const KestroGridGeometry &gridGeometry() const { return _geometry; }
    void setGridGeometry(const KestroGridGeometry &geometry);

    int currentIndex() const { return _cells.current(); }
    void setCurrentIndex(int index);
    // In this widget's coordinates.
    QRectF visualRect(int index) const;
    int indexAt(QPoint position) const;
    const KestroGridLayout &gridLayout() const { return _layout; }
    std::pair<int, int> paintedRange() const { return _paintedRange; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void activated(int index);
    void currentIndexChanged(int index);

protected:
    virtual KestroGridGeometry geometryForLayout() const { return _geometry; }
    void relayout();

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    KestroGridLayout layoutFor(double width) const;
    void updateCell(int index);
    void revealCell(int index);

    KestroGridCellTracker _cells;
    std::shared_ptr<KestroGridCellPainter> _cellPainter;
    double _aspectRatio = 1.0;
    KestroGridGeometry _geometry;
    KestroGridLayout _layout;
    std::pair<int, int> _paintedRange{0, 0};
};

// Media rows through one column rule: the layout of `itemCount` posters of `aspectRatio` in a grid of
// width `width` (padding included) under `geometry`, with the row extent the re-anchoring compares.
struct KestroMediaGridMetrics {
    int columns = 1;
    double tileWidth = 0;
    double childExtent = 0;
    double rowExtent = 0;

    static KestroMediaGridMetrics of(const KestroGridGeometry &geometry, double width, double aspectRatio);
    KestroGridDelegatePtr delegate(const KestroGridGeometry &geometry) const;
};

} // namespace kestro
