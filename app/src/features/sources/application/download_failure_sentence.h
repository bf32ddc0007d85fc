#pragma once

#include <QString>

#include <exception>

namespace kestro {

class ProviderContainer;

// The sentence a catalogue download's failure leaves in the section's download state, in the
// window's language: a failure is never reported as nothing.
QString downloadFailureSentence(ProviderContainer &container, std::exception_ptr error);

} // namespace kestro
