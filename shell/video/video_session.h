#pragma once

#include <stdexcept>
#include <string>

namespace vandrel {

// Why the window could not be opened; main prints it and exits with status 1.
class StartupError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// SDL's reason for the last failure, or "unknown error" where it gives none.
std::string SdlReason();

// Holds SDL's video subsystem for as long as the window lives.
class VideoSession {
  public:
    // preferredDriver, when not empty, is tried before the others.
    explicit VideoSession(const std::string& preferredDriver);
    ~VideoSession();
    VideoSession(const VideoSession&) = delete;
    VideoSession& operator=(const VideoSession&) = delete;

    // SDL stays up to the end of the process: a thread of the sound device is still inside it.
    void LeaveRunning() { leaveRunning_ = true; }

  private:
    bool leaveRunning_ = false;
};

}  // namespace vandrel
