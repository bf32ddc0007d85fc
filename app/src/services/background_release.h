#pragma once

#include <QList>
#include <QThread>
#include <QThreadPool>

#include <chrono>
#include <memory>

namespace kestro {

// Large catalogue lists (a guide's programmes, 100,000 titles) take tens of milliseconds to free.
// A list handed here is freed by a worker thread once every other holder (the interface thread's
// provider state, readers) has let go of it, so the interface thread only drops a reference.
template <typename Container>
void releaseInBackground(Container list)
{
    if (list.isEmpty())
        return;
    QThreadPool::globalInstance()->start([kept = std::move(list)]() mutable {
        // The interface thread lets go once its provider state moves on; give up waiting after a
        // while (the list is then still freed correctly, just by whoever holds it last).
        for (int i = 0; i < 6000 && !kept.isDetached(); ++i)
            QThread::msleep(5);
        kept = Container();
    });
}

// A shared object whose deletion runs on a worker thread.
template <typename T>
std::shared_ptr<T> deletedInBackground(std::unique_ptr<T> object)
{
    return std::shared_ptr<T>(object.release(), [](T *owned) {
        QThreadPool::globalInstance()->start([owned] { delete owned; });
    });
}

} // namespace kestro
