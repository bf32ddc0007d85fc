#pragma once

#include <QObject>
#include <QTimer>

#include <cstddef>

namespace kestro::host {

// Memory the interface thread takes from the system for the first time is slow to touch where every
// new page costs a fault of its own (on a virtual machine, about 10 µs each): a dialog's first frame,
// its shadow's blur or a tab's first page then spent most of their time there. The main heap keeps
// what is freed into it (a little more than the block), and a block of it is touched ahead, a few pages per
// timer turn (each well under a millisecond), and then freed into it: the interface thread's next
// allocations find pages already there. The touching stays on the interface thread: a thread of its own
// would hold the heap's mapping while it faults, and the interface thread, growing the heap, would
// wait for it. Only where the C library's heap can be told so (glibc); elsewhere nothing happens.
class WarmHeap : public QObject {
public:
    static constexpr std::size_t pagesPerTurn = 64;

    // Takes bytes of the main heap on the calling thread (the interface thread); the turns start with
    // the event loop, one every interval.
    WarmHeap(std::size_t bytes, std::chrono::milliseconds interval = std::chrono::milliseconds(4));
    // Frees the block, if not done before.
    ~WarmHeap() override;

    // Whether the block is back in the heap.
    bool released() const { return _block == nullptr; }

private:
    void touchSome();
    void release();

    char *_block = nullptr;
    std::size_t _bytes = 0;
    std::size_t _touched = 0;
    QTimer _turns;
};

} // namespace kestro::host
