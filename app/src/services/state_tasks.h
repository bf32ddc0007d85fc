#pragma once

// What the state holders of every feature run their work with: a task of its own after the current
// one, and tasks that nobody awaits, whose failures go to one log category.

#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QLoggingCategory>

#include <functional>

namespace kestro {

Q_DECLARE_LOGGING_CATEGORY(appStateLog)

// Runs `work` as a task of its own on the interface thread, after the current one.
void later(std::function<void()> work);

// Starts a task nobody awaits; its failure is logged.
void detach(QCoro::Task<void> task, const char *what);

ProviderContainer &containerOf(const Ref &ref);

} // namespace kestro
