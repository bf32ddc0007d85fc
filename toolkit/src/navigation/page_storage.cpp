/*
 * Keeps small values in a hash by string key and lets a view find the store attached to a widget
 * above it. keepScrollOffset() joins the two: it looks the store up once, so the area must already
 * lie below that widget, and then ties the scroll bar's signals to reads and writes.
 */
#include "navigation/page_storage.h"
#include "state/attached_object.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

#include <memory>

namespace kestro {

namespace {
const char *const storageProperty = "kestro.pageStorage";
}

PageStorage::PageStorage(QObject *parent) : QObject(parent) {}

QString PageStorage::key(const QStringList &parts)
{
    // A control character as separator keeps {"a", "b c"} and {"a b", "c"} apart.
    return parts.join(QChar(0x1F));
}

void PageStorage::write(const QString &key, const QVariant &value)
{
    _values.insert(key, value);
}

QVariant PageStorage::read(const QString &key) const
{
    return _values.value(key);
}

void PageStorage::attachTo(QWidget *widget)
{
    detail::attachObject(widget, storageProperty, this);
}

PageStorage *PageStorage::of(const QWidget *widget)
{
    return detail::findAttached<PageStorage>(widget, storageProperty);
}

void PageStorage::keepScrollOffset(QAbstractScrollArea *area, const QString &key)
{
    auto *storage = of(area);
    if (!storage)
        return;
    QPointer<PageStorage> guard(storage);
    QScrollBar *bar = area->verticalScrollBar();
    // -1 means nothing waits. While a saved 900 waits for a range ending at 400, moves are not
    // written over it.
    auto pending = std::make_shared<int>(storage->read(key).isValid() ? storage->read(key).toInt() : -1);
    // Restore first (when the range already allows it), then record every move.
    auto restore = [bar, pending] {
        if (*pending < 0 || bar->maximum() < *pending)
            return;
        bar->setValue(*pending);
        *pending = -1;
    };
    restore();
    QObject::connect(bar, &QScrollBar::rangeChanged, area, restore);
    QObject::connect(bar, &QScrollBar::valueChanged, area, [guard, key, pending](int value) {
        if (guard && *pending < 0)
            guard->write(key, value);
    });
}

} // namespace kestro
