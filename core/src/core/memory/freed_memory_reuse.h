#pragma once

namespace kestro {

// Lets the C library keep freed memory for the next large allocations instead of handing it back to
// the system at once. Called once at the start of the process, before any thread starts.
void keepFreedMemoryForReuse();

} // namespace kestro
