#pragma once

#include <sys/resource.h>

namespace kestro::testing {

// The pages the calling thread has taken in for the first time so far (its minor page faults).
inline long threadPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

} // namespace kestro::testing
