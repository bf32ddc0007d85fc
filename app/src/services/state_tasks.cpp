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

// Starts a task nobody awaits; its failure is logged.
void detach(QCoro::Task<void> task, const char *what)
{
    [](QCoro::Task<void> running, const char *label) -> QCoro::Task<void> {
        try {
            co_await std::move(running);
        } catch (const std::exception &error) {
            qCWarning(appStateLog) << label << "failed:" << error.what();
        }
    }(std::move(task), what);
}

ProviderContainer &containerOf(const Ref &ref)
{
    return ref.container();
}

} // namespace kestro
