/*
 * Builds script lines in text_ from the game's events and hands them to the output in whole lines.
 * Ticks are only counted in run_ until a key, a check or a long enough run forces them out, and
 * draws wait in draws_ for the next load or key line.
 */
#include "replay/demo_recorder.h"

#include "replay/demo.h"
#include "replay/text.h"

namespace vandrel::replay {

void DemoRecorder::Drawn(float r) {
    draws_.push_back(r);
}

void DemoRecorder::Loaded(float width, float height) {
    text_ = DemoHeader;
    text_ += "\nsize ";
    AppendFloat(text_, width);
    text_ += ' ';
    AppendFloat(text_, height);
    text_ += '\n';
    WriteDraws();
    text_ += "load\n";
    output_.Write(text_);
    text_.clear();
}

void DemoRecorder::KeyTaken(KeyCode code) {
    // The ticks before the key go first, then its draws, so that playback has the numbers queued
    // when it presses the key.
    WriteRun();
    WriteDraws();
    text_ += "key ";
    text_ += std::to_string(code);
    text_ += '\n';
    output_.Write(text_);
    text_.clear();
}

void DemoRecorder::Ticked(const Snapshot& after) {
    ++ticks_;
    ++run_;
    last_ = after;
    const bool decided = after.blue.Health <= 0 || after.red.Health <= 0;
    // Only the first decided tick forces a check: one at tick 100 puts the next periodic one at
    // 350.
    if ((decided && !decided_) || ticks_ - lastExpect_ >= ExpectEvery) {
        WriteExpect();
    } else if (run_ >= LongestTickRun) {
        WriteRun();
    }
    decided_ = decided;
    if (!text_.empty()) {
        output_.Write(text_);
        text_.clear();
    }
}

void DemoRecorder::Finish() {
    // When the last tick was already checked, its run was written with that check, so nothing is
    // owed.
    if (ticks_ > lastExpect_) {
        WriteExpect();
    }
    if (!text_.empty()) {
        output_.Write(text_);
        text_.clear();
    }
}

void DemoRecorder::WriteDraws() {
    if (draws_.empty()) {
        return;
    }
    text_ += "rnd";
    for (const float r : draws_) {
        text_ += ' ';
        AppendFloat(text_, r);
    }
    text_ += '\n';
    draws_.clear();
}

void DemoRecorder::WriteRun() {
    if (run_ > 0) {
        text_ += "tick " + std::to_string(run_) + '\n';
    }
    run_ = 0;
}

void DemoRecorder::WriteExpect() {
    WriteRun();
    text_ += "expect ";
    text_ += FormatState(ticks_, last_);
    text_ += '\n';
    lastExpect_ = ticks_;
}

}  // namespace vandrel::replay
