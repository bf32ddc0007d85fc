#include "warm_heap.h"

#include "testing/await.h"
#include "testing/page_faults.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace kestro::host;
using kestro::testing::threadPageFaults;
using kestro::testing::waitUntil;

#if defined(__GLIBC__)

namespace {

// The new pages this thread touched for a block of the given size, written whole and freed.
long faultsOfABlock(std::size_t bytes)
{
    const long before = threadPageFaults();
    auto *block = static_cast<volatile char *>(std::malloc(bytes));
    for (std::size_t at = 0; at < bytes; at += 4096)
        block[at] = 1;
    std::free(const_cast<char *>(block));
    return threadPageFaults() - before;
}

} // namespace

TEST(WarmHeap, OnceTheBlockIsBackTheInterfaceThreadsNextBlocksFindTheirPagesThere)
{
    constexpr std::size_t kBlock = 4 << 20;
    constexpr long kPages = long(kBlock / 4096);
    // Before: a block this size is memory fresh from the system, a fault per page.
    EXPECT_GT(faultsOfABlock(kBlock), kPages / 2);

    WarmHeap heap(16 << 20, std::chrono::milliseconds(0));
    ASSERT_TRUE(waitUntil([&] { return heap.released(); }));
    for (int round = 0; round < 3; ++round)
        EXPECT_LT(faultsOfABlock(kBlock), kPages / 16) << "round " << round;
    // A block of the whole warm size is also taken from what was kept.
    EXPECT_LT(faultsOfABlock(12 << 20), kPages / 16);
}

TEST(WarmHeap, TheBlockIsTouchedAFewPagesATurn)
{
    constexpr std::size_t kBytes = 2 << 20;
    WarmHeap heap(kBytes, std::chrono::milliseconds(0));
    EXPECT_FALSE(heap.released()) << "nothing before the event loop";
    const long before = threadPageFaults();
    QCoreApplication::processEvents();
    EXPECT_LE(threadPageFaults() - before, long(2 * WarmHeap::pagesPerTurn));
    ASSERT_TRUE(waitUntil([&] { return heap.released(); }));
}

#endif
