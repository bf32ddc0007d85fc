#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

class QWidget;

namespace kestro {

// Builds one action of a dialog: label, destructive flag and press action.
using KestroActionBuilder = std::function<QWidget *(const QString &label, bool destructive, std::function<void()> onPressed)>;

// Pushes a KestroConfirmationDialog with a title text, a message text and the actions (in order)
// on the navigator of context; each action's press closes it with that action's value. Completes
// with the chosen value, or false when it was dismissed another way (Escape, a click outside, back).
QCoro::Task<bool> showKestroConfirmation(QWidget *context, QString title, QString message,
                                         KestroActionBuilder buildAction, QString falseLabel, QString trueLabel);

// Asks "Stop watching?" when the user leaves the player page while a movie or episode plays: true
// when they chose to stop.
QCoro::Task<bool> confirmStopWatching(QWidget *context, KestroActionBuilder buildAction);

} // namespace kestro
