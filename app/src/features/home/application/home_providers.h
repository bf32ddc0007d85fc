#pragma once

// The full reload of the home screen.

#include "state/providers.h"

#include <QCoro/QCoroTask>

namespace kestro {

// The full reload of the home screen; loading while it runs.
class HomeRefreshController final : public AsyncNotifier<void> {
public:
    QCoro::Task<void> build() { co_return; }
    // Ignored while a refresh runs; a failure sets the error state and reaches the caller.
    QCoro::Task<void> refresh();
};

extern const AsyncNotifierProvider<HomeRefreshController> homeRefreshControllerProvider;

} // namespace kestro
