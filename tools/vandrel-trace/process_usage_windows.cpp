// Windows counts a process's times in 100 ns steps, and its largest working set is the nearest
// it has to a maximum resident size.
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include "tools/vandrel-trace/process_usage.h"

namespace vandrel::trace {

namespace {

constexpr double TimeStepsPerSecond = 1e7;
constexpr SIZE_T BytesPerKb = 1024;

double Seconds(const FILETIME& time) {
    ULARGE_INTEGER steps;
    steps.LowPart = time.dwLowDateTime;
    steps.HighPart = time.dwHighDateTime;
    return static_cast<double>(steps.QuadPart) / TimeStepsPerSecond;
}

}  // namespace

ProcessUsage ReadProcessUsage() {
    ProcessUsage out;
    FILETIME created;
    FILETIME ended;
    FILETIME system;
    FILETIME user;
    if (GetProcessTimes(GetCurrentProcess(), &created, &ended, &system, &user) != 0) {
        out.cpuSeconds = Seconds(user) + Seconds(system);
    }
    PROCESS_MEMORY_COUNTERS memory{};
    if (GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory) != 0) {
        out.maxRssKb = static_cast<long long>(memory.PeakWorkingSetSize / BytesPerKb);
    }
    return out;
}

}  // namespace vandrel::trace
