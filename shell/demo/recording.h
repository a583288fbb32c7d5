#pragma once

#include <atomic>
#include <string>

#include "replay/demo.h"
#include "replay/demo_recorder.h"
#include "replay/demo_writer.h"
#include "replay/match_listener.h"

namespace vandrel {

// Records the game into a demo file, written off the game's thread.
class Recording final {
  public:
    // Creates the file before any window opens; throws replay::DemoError with why it cannot,
    // replay::DemoFileExists for a file that exists and is not to be replaced.
    Recording(const std::string& path, bool replace);

    // What hears the game.
    replay::MatchListener& Listener() { return recorder_; }
    // When the window closes: the last run of ticks and a last check.
    void Finish() {
        recorder_.Finish();
        finished_ = true;
    }
    // When a library ends the process mid-game: the last check, and everything written out.
    void FinishAtExit() {
        Finish();
        writer_.Close();
    }
    // When the start-up is given up, from another thread, just before the process ends.
    void Abandon() { writer_.RemoveIfUnwritten(); }

  private:
    std::atomic<bool> finished_{false};  // the game is over: a failure now loses only the rest
    replay::DemoWriter writer_;
    replay::DemoRecorder recorder_{writer_};
};

}  // namespace vandrel
