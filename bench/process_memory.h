#pragma once

// Memory figures of the benchmark process, from Linux's /proc/self.

#include <cstdint>
#include <fstream>
#include <string>

namespace kestro::bench {

// A "kB" field of /proc/self/status such as "VmRSS" or "VmHWM"; 0 when absent.
inline std::int64_t statusKb(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stoll(line.substr(prefix.size()));
    }
    return 0;
}

// Resets the peak resident size (VmHWM) to the current one.
inline void resetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace kestro::bench
