#pragma once

#include "state/consumer_binding.h"

#include <QObject>
#include <QPointer>

namespace kestro {

// A ConsumerBinding for a view that may be made before it lies in its window: the binding is made
// (and runs its first refresh) as soon as the view finds its window's container: at the owner's
// call of bind() (at the end of its constructor) when it already can, else when it is put into a
// parent or shown.
class LazyConsumerBinding : public QObject {
    Q_OBJECT
public:
    LazyConsumerBinding(QWidget *owner, ConsumerBinding::RefreshFunction refresh);

    // The binding, or null while no container has been found.
    ConsumerBinding *binding() const { return _binding; }
    ProviderContainer *container() const;
    // Looks for the container again (also done on the owner's parent change and show).
    void bind();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *_owner;
    ConsumerBinding::RefreshFunction _refresh;
    QPointer<ConsumerBinding> _binding;
};

} // namespace kestro
