#include "engine/event_turn.h"

#include <QTimer>

#include <utility>

namespace kestro {

void runInOwnTurn(QObject *context, std::function<void()> work)
{
    if (!context || !work)
        return;
    // A timer object of its own: a zero single shot would be a queued call.
    auto *timer = new QTimer(context);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, context, [timer, work = std::move(work)] {
        timer->deleteLater();
        work();
    });
    timer->start(0);
}

} // namespace kestro
