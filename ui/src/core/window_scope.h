#pragma once

#include <QObject>
#include <QVariant>
#include <QWidget>

namespace kestro {

// Per-window values (theme, language) live in a scope object owned by the window's top widget and
// named by a dynamic property there; a widget finds the nearest one by walking up its parents.
template <typename Scope>
Scope *ownWindowScope(const QWidget *widget, const char *property)
{
    return qobject_cast<Scope *>(widget->property(property).template value<QObject *>());
}

template <typename Scope>
void attachWindowScope(QWidget *window, const char *property, Scope *scope)
{
    window->setProperty(property, QVariant::fromValue<QObject *>(scope));
}

template <typename Scope>
Scope *findWindowScope(const QWidget *widget, const char *property)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (Scope *scope = ownWindowScope<Scope>(w, property))
            return scope;
    return nullptr;
}

} // namespace kestro
