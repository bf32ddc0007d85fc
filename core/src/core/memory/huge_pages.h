#pragma once

#include <cstddef>

namespace kestro {

// Asks the system to back the whole pages of a large buffer that is about to be filled (a catalogue's
// records, their texts) with huge pages where it can. Fresh memory is then brought in two megabytes
// at a time instead of four kilobytes: on a virtual machine each small page the process touches for
// the first time can cost more than the work written into it. A hint only: contents never change,
// and buffers smaller than one huge page or systems without huge pages are left as they are.
void adviseHugePages(const void *data, std::size_t bytes);

} // namespace kestro
