#pragma once

#include "grid/grid_geometry.h"
#include "grid/grid_view.h"

namespace kestro {

// A grid of cards sized for a given width (a dialog's, the desktop browser's) rather than its own:
// the card width is the geometry's browser card width of `availableWidth`, each card as tall as its
// poster plus the caption, and the columns that fit are centred in the grid.
class KestroCatalogGrid : public KestroGridView {
    Q_OBJECT
public:
    explicit KestroCatalogGrid(QWidget *parent = nullptr);

    double availableWidth() const { return _availableWidth; }
    void setAvailableWidth(double width);
    double aspectRatio() const { return _aspectRatio; }
    void setAspectRatio(double aspectRatio);
    const KestroGridGeometry &gridGeometry() const { return _geometry; }
    void setGridGeometry(const KestroGridGeometry &geometry);

    // The card width and extent the grid lays out with.
    double cardWidth() const;
    double cardExtent() const;

private:
    void updateDelegate();

    double _availableWidth = 0;
    double _aspectRatio = 0.68;
    KestroGridGeometry _geometry;
};

} // namespace kestro
