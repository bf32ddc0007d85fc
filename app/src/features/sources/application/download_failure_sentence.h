#pragma once

#include "features/playlists/application/catalog_download_state.h"

#include <exception>

namespace kestro {

class ProviderContainer;

// What a catalogue download's failure leaves in the section's download state: its sentence in the
// language of the settings (a failure is never reported as nothing) and the failure itself, which
// every window words in its own language.
CatalogDownloadFailure downloadFailureSentence(ProviderContainer &container, std::exception_ptr error);

} // namespace kestro
