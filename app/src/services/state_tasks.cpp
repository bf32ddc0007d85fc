#include "services/state_tasks.h"

#include <QCoreApplication>
#include <QTimer>

namespace kestro {

Q_LOGGING_CATEGORY(appStateLog, "kestro.app.state")

// Runs `work` as a task of its own on the interface thread, after the current one.
void later(std::function<void()> work)
{
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(work));
}

ProviderContainer &containerOf(const Ref &ref)
{
    return ref.container();
}

} // namespace kestro
