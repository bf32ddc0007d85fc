#include "warm_heap.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kestro::host {

namespace {

constexpr std::size_t kPage = 4096;

} // namespace

WarmHeap::WarmHeap(std::size_t bytes, std::chrono::milliseconds interval)
{
#if defined(__GLIBC__)
    if (bytes == 0)
        return;
    // Blocks up to 16 MB (a full-screen picture and more) come from the heap, not a mapping of their
    // own, and the warm block's size of free memory at the heap's top, and a little more, stays there.
    constexpr int kLargestFromHeap = 16 << 20;
    if (bytes >= std::size_t(kLargestFromHeap))
        bytes = kLargestFromHeap - kPage;
    mallopt(M_MMAP_THRESHOLD, kLargestFromHeap);
    mallopt(M_TRIM_THRESHOLD, int(bytes + (4 << 20)));
    _block = static_cast<char *>(std::malloc(bytes));
    if (!_block)
        return;
    _bytes = bytes;
    connect(&_turns, &QTimer::timeout, this, &WarmHeap::touchSome);
    _turns.start(interval);
#else
    (void)bytes;
    (void)interval;
#endif
}

WarmHeap::~WarmHeap()
{
    release();
}

void WarmHeap::touchSome()
{
    auto *block = static_cast<volatile char *>(_block);
    for (std::size_t page = 0; page < pagesPerTurn && _touched < _bytes; ++page, _touched += kPage)
        block[_touched] = 0;
    if (_touched >= _bytes)
        release();
}

void WarmHeap::release()
{
    _turns.stop();
    std::free(_block);
    _block = nullptr;
}

} // namespace kestro::host
