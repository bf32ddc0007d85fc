/*
 * Answers two style queries itself, a transient scroll bar and its 8-pixel extent, and passes the
 * others to the base style.
 */
#include "grid/overlay_scroll_bar_style.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace kestro {

void OverlayScrollBarStyle::install(QAbstractScrollArea *area)
{
    auto *style = new OverlayScrollBarStyle;
    // setStyle takes no ownership, so the area becomes the parent that deletes the style.
    style->setParent(area);
    area->setStyle(style);
    // A widget's style does not pass on to its children, so the bar needs it set separately.
    area->verticalScrollBar()->setStyle(style);
}

int OverlayScrollBarStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                                     QStyleHintReturn *returnData) const
{
    if (hint == SH_ScrollBar_Transient)
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

int OverlayScrollBarStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (metric == PM_ScrollBarExtent)
        return barExtent;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

} // namespace kestro
