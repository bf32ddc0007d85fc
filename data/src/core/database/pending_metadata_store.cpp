/*
 * Turns a coroutine task, or a store already at hand, into a future that many callers can wait on.
 */
#include "core/database/pending_metadata_store.h"

#include <QCoro/QCoroFuture>
#include <QPromise>

namespace kestro {

namespace {

using StorePromise = QPromise<std::shared_ptr<LocalMetadataStore>>;

QCoro::Task<> settle(std::shared_ptr<StorePromise> promise, QCoro::Task<std::shared_ptr<LocalMetadataStore>> opening)
{
    try {
        auto store = co_await std::move(opening);
        promise->addResult(std::move(store));
    } catch (...) {
        promise->setException(std::current_exception());
    }
    // Reached after success and failure alike; without it those waiting on the future would never
    // resume.
    promise->finish();
}

} // namespace

PendingMetadataStore pendingMetadataStore(QCoro::Task<std::shared_ptr<LocalMetadataStore>> opening)
{
    auto promise = std::make_shared<StorePromise>();
    promise->start();
    PendingMetadataStore future = promise->future();
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. The coroutine's own copy of the shared pointer keeps the promise alive until then.
    settle(promise, std::move(opening));
    return future;
}

PendingMetadataStore pendingMetadataStore(std::shared_ptr<LocalMetadataStore> store)
{
    StorePromise promise;
    promise.start();
    promise.addResult(std::move(store));
    promise.finish();
    return promise.future();
}

QCoro::Task<std::shared_ptr<LocalMetadataStore>> awaitStore(PendingMetadataStore pending)
{
    co_return co_await pending;
}

} // namespace kestro
