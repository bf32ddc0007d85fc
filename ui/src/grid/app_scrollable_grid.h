#pragma once

#include "grid/grid_view.h"

namespace kestro {

class KestroScrollController;

// A grid with its scroll bar always showing, laid out by the caller's delegate, with room for the
// bar on the right. It keeps one scroll controller for its whole life.
class AppScrollableGrid : public KestroGridView {
    Q_OBJECT
public:
    explicit AppScrollableGrid(QWidget *parent = nullptr);

    KestroScrollController *controller() const { return _controller; }

private:
    KestroScrollController *_controller;
};

} // namespace kestro
