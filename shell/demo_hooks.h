#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <string>

#include "replay/demo.h"
#include "replay/demo_writer.h"
#include "shell/input.h"
#include "shell/options.h"

namespace vandrel {

// A recording or a playback that the window runs with. The window calls these at the points
// where the match draws, loads, takes a key and ticks; the match itself never knows.
class DemoHooks {
  public:
    virtual ~DemoHooks() = default;
    // A random draw of the match: the live one when recording, the demo's own when playing.
    virtual float Drawn(float live) = 0;
    // After the window's start-up, on the playfield the match sees.
    virtual void Loaded(float width, float height) = 0;
    // A press the match took.
    virtual void KeyTaken(KeyCode code) = 0;
    // Before each tick, with the match as the last state line shows it; presses the demo's keys
    // through input. Returns false when no tick is to run: the playback is over.
    virtual bool BeforeTick(Input& input, const replay::Snapshot& now) = 0;
    virtual void Ticked(const replay::Snapshot& after) = 0;
    // Whether the keyboard and the pads steer.
    virtual bool Steers() const = 0;
    // When the window closes.
    virtual void Finish() = 0;
    // When the start-up is given up, from another thread, just before the process ends.
    virtual void Abandon() {}
};

// Records into a demo file, written off the game's thread.
class Recording final : public DemoHooks {
  public:
    // Creates the file before any window opens; throws replay::DemoError with why it cannot.
    Recording(const std::string& path, bool replace);

    float Drawn(float live) override {
        recorder_.Drawn(live);
        return live;
    }
    void Loaded(float width, float height) override { recorder_.Loaded(width, height); }
    void KeyTaken(KeyCode code) override { recorder_.KeyTaken(code); }
    bool BeforeTick(Input&, const replay::Snapshot&) override { return true; }
    void Ticked(const replay::Snapshot& after) override { recorder_.Ticked(after); }
    bool Steers() const override { return true; }
    void Finish() override {
        recorder_.Finish();
        finished_ = true;
    }
    void Abandon() override { writer_.RemoveIfUnwritten(); }

  private:
    std::atomic<bool> finished_{false};  // the game is over: a failure now loses only the rest
    replay::DemoWriter writer_;
    replay::DemoRecorder recorder_{writer_};
};

// Plays a checked demo back through the input path.
class Playback final : public DemoHooks {
  public:
    explicit Playback(std::string text);

    float Drawn(float live) override;
    void Loaded(float, float) override {}
    void KeyTaken(KeyCode) override {}
    bool BeforeTick(Input& input, const replay::Snapshot& now) override;
    void Ticked(const replay::Snapshot&) override {}
    bool Steers() const override { return false; }
    void Finish() override {}

  private:
    struct Target;
    replay::DemoPlayer player_;
    std::deque<float> draws_;
};

// The demo the options ask for, or nothing. A playback's file is read, checked and run headless
// here, and a recording's file created, all before any window opens. Throws replay::DemoError.
std::unique_ptr<DemoHooks> OpenDemo(const DemoOptions& options);

// "vandrel: FILE: line N: what is wrong", without the end of line.
std::string DemoErrorLine(const std::string& path, const replay::DemoError& error);

}  // namespace vandrel
