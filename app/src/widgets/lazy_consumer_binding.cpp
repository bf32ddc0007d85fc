/*
 * Delays making a ConsumerBinding until a ProviderContainer can be found from the owner: an event
 * filter on the owner retries bind() on each parent change or show, and the first success removes
 * the filter.
 */
#include "widgets/lazy_consumer_binding.h"

#include <QEvent>
#include <QWidget>

namespace kestro {

LazyConsumerBinding::LazyConsumerBinding(QWidget *owner, ConsumerBinding::RefreshFunction refresh)
    : QObject(owner), _owner(owner), _refresh(std::move(refresh))
{
    owner->installEventFilter(this);
}

ProviderContainer *LazyConsumerBinding::container() const
{
    return _binding ? &_binding->container() : nullptr;
}

void LazyConsumerBinding::bind()
{
    // Repeated calls are harmless: an existing binding is kept and not refreshed again.
    if (_binding)
        return;
    ProviderContainer *found = ProviderContainer::of(_owner);
    if (!found)
        return;
    _binding = new ConsumerBinding(*found, _owner, _refresh);
    _owner->removeEventFilter(this);
    _binding->refresh();
}

bool LazyConsumerBinding::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _owner && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
        bind();
    return QObject::eventFilter(watched, event);
}

} // namespace kestro
