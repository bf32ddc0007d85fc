/*
 * Marks a switched-off subtree with a dynamic property on its top widget and finds the mark by
 * walking up the parents, so nested switches stay independent.
 */
#include "animation/ticker_mode.h"

#include <QVariant>
#include <QWidget>

namespace kestro {

namespace {
constexpr const char *kTickersOff = "kestroTickersOff";
}

TickerMode &TickerMode::instance()
{
    static TickerMode mode;
    return mode;
}

void TickerMode::setEnabled(QWidget *subtree, bool enabled)
{
    if (!subtree)
        return;
    const bool wasOff = subtree->property(kTickersOff).toBool();
    // An unset property reads as false, so enabling an untouched widget emits nothing.
    if (wasOff == !enabled)
        return;
    subtree->setProperty(kTickersOff, !enabled);
    emit instance().changed();
}

bool TickerMode::isEnabled(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (w->property(kTickersOff).toBool())
            return false;
    return true;
}

} // namespace kestro
