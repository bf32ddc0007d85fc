#pragma once

// An object that views below a widget find by walking up their parents: the provider container of a
// window, the page storage of a route.

#include <QObject>
#include <QVariant>
#include <QWidget>

namespace kestro::detail {

inline void attachObject(QWidget *widget, const char *property, QObject *object)
{
    widget->setProperty(property, QVariant::fromValue(object));
}

template <typename T>
T *findAttached(const QWidget *widget, const char *property)
{
    for (auto *w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(property);
        if (value.isValid())
            return qobject_cast<T *>(value.value<QObject *>());
    }
    return nullptr;
}

} // namespace kestro::detail
