#pragma once

#include <QObject>

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>

namespace kestro::host {

// Memory the interface thread takes from the system for the first time is slow to touch where every
// new page costs a fault of its own (on a virtual machine, about 10 µs each): a dialog's first frame,
// its shadow's blur or a tab's first page then spent most of their time there. The main heap keeps
// what is freed into it (up to twice the block), and a block of it is touched once, on a thread of its
// own, in time no other thread wants, and then freed into it: the interface thread's next allocations find pages already there. Only
// where the C library's heap can be told so (glibc); elsewhere nothing happens.
class WarmHeap {
public:
    // Takes bytes of the main heap on the calling thread (the interface thread) and touches them on a
    // thread of its own; the block goes back into the heap in a turn of context's thread once touched.
    // context outlives this.
    WarmHeap(std::size_t bytes, QObject *context);
    // Waits for the touching thread and frees the block, if not done before.
    ~WarmHeap();
    WarmHeap(const WarmHeap &) = delete;
    WarmHeap &operator=(const WarmHeap &) = delete;

    // Whether the block is back in the heap.
    bool released() const { return _block == nullptr; }

private:
    void release();

    void *_block = nullptr;
    std::thread _toucher;
    // Cleared when this goes: a queued release that comes later does nothing.
    std::shared_ptr<std::atomic<WarmHeap *>> _self;
};

} // namespace kestro::host
