#pragma once

// A benchmark's subject and its limit (a plain program doing the same work) run one after the other
// in each iteration, so that both see the same machine: the iteration time is the subject's, and the
// counters give both times and their ratios (elapsed and processor time of the whole process).
#include <benchmark/benchmark.h>

#include <ctime>

namespace kestro::bench {

class PairedRatio {
public:
    // Runs `subject`, then `limit`, and sets the iteration time to the subject's.
    template <typename Subject, typename Limit>
    void run(benchmark::State &state, Subject subject, Limit limit)
    {
        const double w0 = now(CLOCK_MONOTONIC), c0 = now(CLOCK_PROCESS_CPUTIME_ID);
        subject();
        const double w1 = now(CLOCK_MONOTONIC), c1 = now(CLOCK_PROCESS_CPUTIME_ID);
        limit();
        const double w2 = now(CLOCK_MONOTONIC), c2 = now(CLOCK_PROCESS_CPUTIME_ID);
        _wall += w1 - w0;
        _cpu += c1 - c0;
        _limitWall += w2 - w1;
        _limitCpu += c2 - c1;
        state.SetIterationTime(w1 - w0);
    }

    // cpu_ms, limit_ms, limit_cpu_ms per iteration; ratio_wall and ratio_cpu, the subject's over the limit's.
    void report(benchmark::State &state) const
    {
        const double runs = double(state.iterations());
        state.counters["cpu_ms"] = _cpu * 1e3 / runs;
        state.counters["limit_ms"] = _limitWall * 1e3 / runs;
        state.counters["limit_cpu_ms"] = _limitCpu * 1e3 / runs;
        state.counters["ratio_wall"] = _wall / _limitWall;
        state.counters["ratio_cpu"] = _cpu / _limitCpu;
    }

private:
    static double now(clockid_t clock)
    {
        timespec t{};
        clock_gettime(clock, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    }

    double _wall = 0, _cpu = 0, _limitWall = 0, _limitCpu = 0;
};

} // namespace kestro::bench
