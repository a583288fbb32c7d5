#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vandrel {

// A file written without ever blocking: where a pipe is full, or a named pipe has no reader, a
// write returns at once and the caller decides how long to wait for room. On a regular file
// every write goes through at once, as before.
class NonBlockingFile {
  public:
    enum class Existing { Refuse, Replace };

    // Creates the file (or, with Replace, empties one that is there); a named pipe must have a
    // reader already. Throws std::system_error with the reason it cannot.
    NonBlockingFile(const std::filesystem::path& path, Existing existing);
    ~NonBlockingFile();
    NonBlockingFile(const NonBlockingFile&) = delete;
    NonBlockingFile& operator=(const NonBlockingFile&) = delete;

    // Writes what it can of data now; returns how much. A failure other than a full pipe throws
    // std::system_error.
    std::size_t Write(std::string_view data);
    // Waits up to `wait` for room to write; false when there is none yet.
    bool WaitForRoom(std::chrono::milliseconds wait) const;
    // Cuts a regular file back to its first `size` bytes, through the open file: its name may
    // belong to another file by now. Elsewhere nothing can be taken back: false.
    bool CutTo(std::uintmax_t size) const;
    // Removes the file by its name if that still names the open file and it is a regular file.
    void RemoveIfStillNamed(const std::filesystem::path& path) const;

  private:
    // A C library file descriptor, on Windows too. One source for each kind of system:
    // nonblocking_file_posix.cpp and nonblocking_file_windows.cpp.
    int fd_ = -1;
};

}  // namespace vandrel
