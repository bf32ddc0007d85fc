/*
 * Sets up a scrolling grid with a permanent vertical bar, 8 pixels of right padding and its
 * controller.
 */
#include "grid/app_scrollable_grid.h"

#include "grid/scroll_controller.h"

namespace kestro {

AppScrollableGrid::AppScrollableGrid(QWidget *parent)
    : KestroGridView(parent), _controller(new KestroScrollController(this))
{
    setPadding(QMarginsF(0, 0, 8, 0));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setScrollController(_controller);
}

} // namespace kestro
