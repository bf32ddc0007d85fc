#include "core/memory/huge_pages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kestro {

void adviseHugePages(const void *data, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t hugePage = std::uintptr_t(2) << 20;
    if (!data || bytes < hugePage)
        return;
    // Only the huge pages lying wholly inside the buffer, which its owner is about to fill: a huge
    // page reaching past it would bring in (and count against the process) two megabytes of memory
    // that nobody may ever use.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + hugePage - 1) & ~(hugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(hugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE); // a failure only loses the hint
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace kestro
