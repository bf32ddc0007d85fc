/*
 * Turns an available width, an aspect ratio and a geometry into one fixed card size. Each accepted
 * change of an input builds a new delegate from all three.
 */
#include "grid/catalog_grid.h"

#include <cmath>

namespace kestro {

KestroCatalogGrid::KestroCatalogGrid(QWidget *parent) : KestroGridView(parent)
{
    const double p = KestroGridGeometry::gridPadding;
    setPadding(QMarginsF(p, p, p, p));
    updateDelegate();
}

void KestroCatalogGrid::setAvailableWidth(double width)
{
    _availableWidth = width;
    updateDelegate();
}

void KestroCatalogGrid::setAspectRatio(double aspectRatio)
{
    // The ratio divides the card width, so zero or NaN would spoil the extent; the previous ratio
    // stays.
    if (!std::isfinite(aspectRatio) || aspectRatio <= 0)
        return;
    _aspectRatio = aspectRatio;
    updateDelegate();
}

void KestroCatalogGrid::setGridGeometry(const KestroGridGeometry &geometry)
{
    _geometry = geometry;
    updateDelegate();
}

double KestroCatalogGrid::cardWidth() const
{
    return _geometry.browserCardWidth(_availableWidth);
}

double KestroCatalogGrid::cardExtent() const
{
    // With the default geometry, 434 available gives four cards of 102, each 102 / 0.68 + 40 = 190
    // tall.
    return cardWidth() / _aspectRatio + _geometry.captionHeight();
}

void KestroCatalogGrid::updateDelegate()
{
    // The delegate decides itself whether it differs enough from the last one to lay out again.
    setGridDelegate(std::make_shared<KestroFixedExtentGridDelegate>(cardWidth(), cardExtent(), _geometry.spacing));
}

} // namespace kestro
