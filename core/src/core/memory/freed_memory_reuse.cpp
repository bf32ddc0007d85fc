#include "core/memory/freed_memory_reuse.h"

#include <cstdlib> // defines __GLIBC__ with the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kestro {

void keepFreedMemoryForReuse()
{
#if defined(__GLIBC__)
    // glibc raises these two thresholds by itself whenever a large mapped block is freed, up to 32 MiB
    // and twice that, so a process reaches them only after some history of large catalogues. Set at
    // those ceilings from the start, a catalogue parsed or loaded again (a refresh, another playlist)
    // reuses the pages that the previous one freed instead of fresh ones: on a virtual machine the
    // first touch of a fresh page can cost more than parsing a whole playlist entry.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

} // namespace kestro
