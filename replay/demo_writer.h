#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "replay/output.h"

namespace vandrel::replay {

// How often the writer puts what it holds into the file. The game can lose at most this much
// of a recording to a kill it cannot catch.
inline constexpr std::chrono::milliseconds DemoFlushPeriod{500};

// A demo file being written. Writes are taken into memory and put into the file by a thread of
// its own, so the game's thread never waits on the disk. The file always ends in a whole line:
// when a write fails, the writer warns once, cuts the file back to what was written whole, and
// takes nothing more.
class DemoWriter final : public Output {
  public:
    enum class Existing { Refuse, Replace };
    using Warn = std::function<void(const std::string& reason)>;

    // Creates the file; throws DemoError (line 0) with why it cannot.
    DemoWriter(std::filesystem::path path, Existing existing, Warn warn);
    // Writes what is left and closes the file.
    ~DemoWriter() override;
    DemoWriter(const DemoWriter&) = delete;
    DemoWriter& operator=(const DemoWriter&) = delete;

    void Write(std::string_view lines) override;
    bool Failed() const { return failed_; }

  private:
    void Loop();
    void WriteOut(const std::string& chunk);

    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
    Warn warn_;
    std::uintmax_t written_ = 0;  // bytes in the file, all whole lines
    std::atomic<bool> failed_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string pending_;
    bool closing_ = false;
    std::thread thread_;  // last: it starts once everything above is ready
};

}  // namespace vandrel::replay
