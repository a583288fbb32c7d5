#pragma once

#include <memory>
#include <string>

#include "shell/demo/demo_options.h"
#include "shell/demo/recording.h"

namespace vandrel {

// The recordings of a game that may play several matches: a host waits again after each leave.
// The first match goes into the file --record names, made before any window opens; each later
// one into a file numbered after it (games.demo, games-2.demo, games-3.demo...), made as its
// match starts, under the same rule for a file that is there.
class RecordingSeries {
  public:
    // first is the recording made for --record, or nullptr when not recording.
    RecordingSeries(Recording* first, const DemoOptions& options);

    // The recording of the match that starts now; nullptr when not recording, or when its file
    // cannot be made, which is said on standard error. Finishes the match before.
    replay::MatchListener* BeginMatch();
    // The match recorded now is over: its last ticks and check are written.
    void EndMatch();
    // The recording that hears the game now, or last did; nullptr if none.
    Recording* Current() const { return current_; }
    // Its file's path; empty if none.
    const std::string& CurrentPath() const { return currentPath_; }

  private:
    Recording* first_;
    std::string path_;
    bool replace_;
    int matches_ = 0;  // begun so far
    std::unique_ptr<Recording> later_;
    Recording* current_;
    std::string currentPath_;
};

// The file of a later match's recording: the number goes before the name's extension.
std::string NumberedPath(const std::string& path, int match);

}  // namespace vandrel
