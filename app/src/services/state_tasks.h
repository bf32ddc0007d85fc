#pragma once

// What the state holders of every feature run their work with: a task of its own after the current
// one; tasks nobody awaits go through detach (core/async/detach.h) under the category below.

#include "core/async/detach.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QLoggingCategory>

#include <functional>

namespace kestro {

Q_DECLARE_LOGGING_CATEGORY(appStateLog)

// Runs `work` as a task of its own on the interface thread, after the current one.
void later(std::function<void()> work);

ProviderContainer &containerOf(const Ref &ref);

} // namespace kestro
