#pragma once

#include <QCoro/QCoroTask>

class QWidget;

namespace kestro {

// Sets a launch PIN when none is set; changes or removes it (both need the current PIN) when one is.
// A new PIN takes effect at the next start: this run stays unlocked. Completes when the dialog and its
// follow-up are done.
QCoro::Task<void> manageParentalPin(QWidget *context, bool pinSet);

} // namespace kestro
