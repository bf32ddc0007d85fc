#pragma once

#include <QWidget>

namespace kestro {

// The surface of a home dashboard tile. It draws its own focus and hover look, so the focus lift around
// it (HoverLift) adds no fill, outline or clip of its own; the lift only checks for this type.
class HomeTileSurface : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

} // namespace kestro
