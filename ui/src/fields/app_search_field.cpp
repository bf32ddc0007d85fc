/*
 * Adapts the kit's search field to the application by keeping its tooltip and density current.
 * Both are set in follow(), which runs at construction, on show, after a locale or parent change,
 * and from the callback given to the window watcher.
 */
#include "fields/app_search_field.h"

#include "core/theme/app_layout.h"
#include "core/window_resize_watcher.h"
#include "kit/kit_text.h"

#include <QEvent>

namespace kestro {

namespace {

// Moves the callbacks out of the caller's options; the constructor may still read forceCompact
// afterwards because it is a plain bool. The tooltip is left to follow(), which needs the finished
// widget.
KestroSearchField::Options kitOptions(AppSearchField::Options &options)
{
    KestroSearchField::Options kit;
    kit.controller = options.controller;
    kit.autofocus = false;
    kit.hint = options.hint;
    kit.onChanged = std::move(options.onChanged);
    kit.onClear = std::move(options.onClear);
    kit.fieldKey = options.fieldKey;
    kit.maxWidth = options.maxWidth;
    kit.dense = options.forceCompact;
    return kit;
}

} // namespace

AppSearchField::AppSearchField(Options options, QWidget *parent)
    : KestroSearchField(kitOptions(options), parent), _forceCompact(options.forceCompact)
{
    new WindowResizeWatcher(this, [this] { follow(); });
    follow();
}

QString AppSearchField::clearSearchText(const QWidget *widget)
{
    return kitText(widget, QStringLiteral("Clear search"), QStringLiteral("Effacer la recherche"),
                   QStringLiteral("Borrar búsqueda"), QStringLiteral("مسح البحث"));
}

void AppSearchField::setForceCompact(bool forceCompact)
{
    if (_forceCompact == forceCompact)
        return;
    _forceCompact = forceCompact;
    follow();
}

void AppSearchField::follow()
{
    setClearTooltip(clearSearchText(this));
    setDense(_forceCompact || AppLayout::of(this).compact());
}

void AppSearchField::showEvent(QShowEvent *event)
{
    // Runs before the base handler, so that its layout pass already uses the current density.
    follow();
    KestroSearchField::showEvent(event);
}

void AppSearchField::changeEvent(QEvent *event)
{
    KestroSearchField::changeEvent(event);
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::ParentChange)
        follow();
}

} // namespace kestro
