#pragma once

// Whether the parental PIN was entered in this window: the PIN screen and the settings page unlock it.

#include "state/providers.h"

namespace kestro {

class ParentalUnlockNotifier final : public Notifier<bool> {
public:
    bool build() { return false; }
    void unlock() { setState(true); }
};

extern const NotifierProvider<ParentalUnlockNotifier> parentalUnlockProvider;

} // namespace kestro
