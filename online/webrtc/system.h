#pragma once

#include <optional>
#include <string>

namespace vandrel::online {

// What differs per system: loading the library and waiting on its wake-up handle.

// The system's loader: a library opened for the life of the process (the WebRTC library carries
// a Go runtime, which cannot be unloaded), and its functions by name.
class SharedLibrary {
  public:
    // The library's file name on this system, for the loader's own search.
    static const char* DefaultName();
    // Nothing, with `error` set, when the file cannot be loaded.
    static std::optional<SharedLibrary> Open(const std::string& path, std::string& error);
    void* Find(const char* name) const;

  private:
    explicit SharedLibrary(void* handle) : handle_(handle) {}
    void* handle_;  // never closed
};

// Waits until the wake-up handle of vw_wake_handle is raised or `millis` have passed (0: only
// looks); true when raised.
bool WaitForWake(long long handle, long long millis);

}  // namespace vandrel::online
