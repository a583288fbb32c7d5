#pragma once

namespace vandrel::trace {

// What this process has cost so far, for --stats.
struct ProcessUsage {
    double cpuSeconds = 0;  // user and system
    long long maxRssKb = 0;
};

// One source for POSIX systems (process_usage_posix.cpp), one for Windows.
ProcessUsage ReadProcessUsage();

}  // namespace vandrel::trace
