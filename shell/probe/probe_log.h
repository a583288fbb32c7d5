#pragma once

// The probe's log, shared by the probe copy of the game and the benchmark's baseline so that the
// runner reads both the same way.

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace vandrel::probe {

// One line per record, "<kind> <steady_clock ns> [values]", into the file named by
// VANDREL_PROBE_LOG. steady_clock is CLOCK_MONOTONIC, so the runner can compare it with the time
// it started the process.
class Log {
  public:
    static Log& Get() {
        static Log log;
        return log;
    }
    void Write(char kind, long long a = 0, long long b = 0) {
        if (file_ == nullptr) {
            return;
        }
        const long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count();
        std::fprintf(file_, "%c %lld %lld %lld\n", kind, now, a, b);
    }
    void Text(char kind, const char* text) {
        if (file_ != nullptr) {
            std::fprintf(file_, "%c 0 %s\n", kind, text);
        }
    }
    void Flush() {
        if (file_ != nullptr) {
            std::fflush(file_);
        }
    }
    bool shown = false;
    bool startupFlushed = false;

  private:
    Log() {
        if (const char* path = std::getenv("VANDREL_PROBE_LOG")) {
            file_ = std::fopen(path, "w");
            if (file_ != nullptr) {
                std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);  // a write per buffer, not per line
            }
        }
    }
    ~Log() {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;
    std::FILE* file_ = nullptr;
};

}  // namespace vandrel::probe
