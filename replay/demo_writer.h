#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "files/nonblocking_file.h"
#include "replay/output.h"

namespace vandrel::replay {

// How often the writer puts what it holds into the file. The game can lose at most this much
// of a recording to a kill it cannot catch.
inline constexpr std::chrono::milliseconds DemoFlushPeriod{500};
// How long closing waits for a pipe's reader to take the rest of the recording. A reader that
// stopped reading must not keep the game from ending.
inline constexpr std::chrono::milliseconds DemoCloseDeadline{2000};

// A demo file being written. Writes are taken into memory and put into the file by a thread of
// its own, so the game's thread never waits on the disk or on a pipe's reader. The file always
// ends in a whole line: when a write fails, the writer warns once, cuts the file back to what
// was written whole, and takes nothing more. A file that never got a line is removed.
class DemoWriter final : public Output {
  public:
    using Existing = vandrel::NonBlockingFile::Existing;
    using Warn = std::function<void(const std::string& reason)>;

    // Creates the file; throws DemoError (line 0) with why it cannot.
    DemoWriter(std::filesystem::path path, Existing existing, Warn warn);
    // Closes the writer, if it was not.
    ~DemoWriter() override;
    DemoWriter(const DemoWriter&) = delete;
    DemoWriter& operator=(const DemoWriter&) = delete;

    // Writes what is left, waiting at most DemoCloseDeadline for a pipe's reader; what is
    // written after this is dropped. A file that never got a line is removed.
    void Close();
    void Write(std::string_view lines) override;
    bool Failed() const { return failed_; }
    // For a process about to end without closing the writer: removes the file if it has no line
    // and none is waiting, as closing would.
    void RemoveIfUnwritten();

  private:
    void Loop();
    // Writes the chunk, waiting for room as long as the writer is not closing, and then until
    // the close deadline. Returns false when it could not.
    bool WriteOut(std::string_view chunk);
    void Fail(const std::string& reason);

    std::filesystem::path path_;
    vandrel::NonBlockingFile file_;
    Warn warn_;
    std::atomic<std::uintmax_t> written_{0};  // bytes in the file, all whole lines
    std::atomic<bool> failed_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string pending_;
    bool closing_ = false;
    std::chrono::steady_clock::time_point closeDeadline_;
    std::thread thread_;  // last: it starts once everything above is ready
};

}  // namespace vandrel::replay
