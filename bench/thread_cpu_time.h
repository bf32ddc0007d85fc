#pragma once

// The processor time the calling thread (the interface thread) has used: its own work, without the
// time it waited for a processor, so that it varies far less than elapsed time on a busy machine.
#include <ctime>

class ThreadCpuTime {
public:
    // Milliseconds of processor time used by this thread so far.
    static double now()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }
};
