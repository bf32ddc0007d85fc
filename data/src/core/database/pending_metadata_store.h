#pragma once

#include "core/database/local_metadata_store.h"

#include <QCoro/QCoroTask>
#include <QFuture>

#include <memory>

namespace kestro {

// The result of opening the metadata store, shared by every repository over it: each operation waits
// for it, so operations issued during start-up run once the store is open, and all of them fail with
// the opening's error when it failed. Any number of callers may co_await it.
using PendingMetadataStore = QFuture<std::shared_ptr<LocalMetadataStore>>;

PendingMetadataStore pendingMetadataStore(QCoro::Task<std::shared_ptr<LocalMetadataStore>> opening);
// An already open store.
PendingMetadataStore pendingMetadataStore(std::shared_ptr<LocalMetadataStore> store);

// Waits for the store; rethrows the opening's error.
QCoro::Task<std::shared_ptr<LocalMetadataStore>> awaitStore(PendingMetadataStore pending);

} // namespace kestro
