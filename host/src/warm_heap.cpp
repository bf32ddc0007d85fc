#include "warm_heap.h"

#include <QMetaObject>

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sched.h>
#endif

namespace kestro::host {

namespace {

constexpr std::size_t kPage = 4096;

} // namespace

WarmHeap::WarmHeap(std::size_t bytes, QObject *context)
    : _self(std::make_shared<std::atomic<WarmHeap *>>(this))
{
#if defined(__GLIBC__)
    if (bytes == 0 || !context)
        return;
    // Blocks up to 32 MB (the library's own largest default) come from the heap, not a mapping of their
    // own, and up to twice the warm block of free memory at the heap's top stays there.
    constexpr int kLargestFromHeap = 32 << 20;
    if (bytes >= std::size_t(kLargestFromHeap))
        bytes = kLargestFromHeap - kPage;
    mallopt(M_MMAP_THRESHOLD, kLargestFromHeap);
    mallopt(M_TRIM_THRESHOLD, int(2 * bytes));
    _block = std::malloc(bytes);
    if (!_block)
        return;
    _toucher = std::thread([block = static_cast<volatile char *>(_block), bytes, self = _self, context] {
        // Only in time no other thread wants: no one waits for it, and the start has enough to do.
        sched_param idle{};
        (void)sched_setscheduler(0, SCHED_IDLE, &idle);
        for (std::size_t at = 0; at < bytes; at += kPage)
            block[at] = 0;
        QMetaObject::invokeMethod(context, [self] {
            if (WarmHeap *heap = self->load())
                heap->release();
        }, Qt::QueuedConnection);
    });
#else
    (void)bytes;
    (void)context;
#endif
}

WarmHeap::~WarmHeap()
{
    _self->store(nullptr);
    release();
}

void WarmHeap::release()
{
    if (_toucher.joinable())
        _toucher.join();
    std::free(_block);
    _block = nullptr;
}

} // namespace kestro::host
