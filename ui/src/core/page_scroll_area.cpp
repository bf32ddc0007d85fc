/*
 * Sets up a page's scroll area in one call; the parent, when given, owns it.
 */
#include "core/page_scroll_area.h"

#include "grid/overlay_scroll_bar_style.h"

#include <QScrollArea>

namespace kestro {

QScrollArea *makePageScrollArea(QWidget *parent, bool overlayBar)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, as no horizontal bar could reveal an overflow.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    if (overlayBar)
        OverlayScrollBarStyle::install(area);
    return area;
}

} // namespace kestro
