#pragma once

namespace kestro {

// Keeps the display from blanking or locking while video plays. Asking twice for the same thing does
// nothing; failures of the system's service are logged and never reach the caller.
class DisplayKeepAwake {
public:
    virtual ~DisplayKeepAwake() = default;

    // True: the display stays on until false is asked (or the object is destroyed).
    virtual void setKeepAwake(bool keepAwake) = 0;
    // What was last asked.
    virtual bool keepsAwake() const = 0;
};

} // namespace kestro
