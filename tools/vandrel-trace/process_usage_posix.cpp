/*
 * Asks getrusage for this process's totals and joins user and system time, whole seconds and
 * microseconds, into one figure in seconds.
 */
#include <sys/resource.h>

#include "tools/vandrel-trace/process_usage.h"

namespace vandrel::trace {

ProcessUsage ReadProcessUsage() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    ProcessUsage out;
    out.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    out.maxRssKb = usage.ru_maxrss;
    return out;
}

}  // namespace vandrel::trace
