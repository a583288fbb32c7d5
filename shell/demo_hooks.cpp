/*
 * Connects the game to a demo file, either writing one or playing one back. OpenDemo picks which
 * and returns null for neither. During playback, the player passes draws and presses through a
 * Target: draws wait in a queue for Drawn, and presses enter Input as if made at that moment.
 * Failures to open come out as DemoError, which DemoErrorLine turns into a line for the user.
 */
#include "shell/demo_hooks.h"

#include <cstdio>
#include <filesystem>
#include <utility>

namespace vandrel {

namespace {

replay::DemoWriter::Existing ExistingFile(bool replace) {
    return replace ? replay::DemoWriter::Existing::Replace : replay::DemoWriter::Existing::Refuse;
}

// Why a file that is there stands in the way of a recording, and whether --force helps.
std::string WhatExists(const std::string& path) {
    // The overload with an error code does not throw; if the look fails, the type is neither
    // directory nor regular and the last message is used.
    std::error_code error;
    const std::filesystem::file_type type = std::filesystem::status(path, error).type();
    if (type == std::filesystem::file_type::directory) {
        return "it is a directory";
    }
    if (type == std::filesystem::file_type::regular) {
        return "it exists already; --force replaces it";
    }
    return "it exists already and is not a regular file; --force writes into it";
}

}  // namespace

Recording::Recording(const std::string& path, bool replace)
    : writer_(path, ExistingFile(replace), [this, path](const std::string& reason) {
          std::fprintf(stderr, "vandrel: %s: cannot write the recording: %s%s\n",
                       replay::Excerpt(path, 200).c_str(), reason.c_str(),
                       finished_ ? "" : "; the game goes on without recording");
      }) {}

struct Playback::Target final : replay::PlaybackTarget {
    Target(std::deque<float>& draws, Input* input, const replay::Snapshot* now)
        : draws(draws), input(input), now(now) {}
    void Queue(float r) override { draws.push_back(r); }
    void Press(KeyCode code) override { input->Press(code, TickClock::Clock::now()); }
    replay::Snapshot Now() const override { return *now; }

    std::deque<float>& draws;
    Input* input;
    const replay::Snapshot* now;
};

Playback::Playback(std::string text) : player_(std::move(text)) {
    // Only draws can be queued this early: there is no input or snapshot, and Press or Now would
    // dereference null.
    Target target(draws_, nullptr, nullptr);
    player_.Prelude(target);
}

float Playback::Drawn(float live) {
    // A checked demo has a draw for every one the match takes; the live one is never used.
    if (draws_.empty()) {
        return live;
    }
    // First in, first out: with 0.25 and 0.5 queued, two calls return them in that order, whatever
    // live is.
    const float r = draws_.front();
    draws_.pop_front();
    return r;
}

bool Playback::BeforeTick(Input& input, const replay::Snapshot& now) {
    // Holds pointers to the caller's input and snapshot, so it is made anew for each tick.
    Target target(draws_, &input, &now);
    return player_.BeforeTick(target);
}

std::unique_ptr<DemoHooks> OpenDemo(const DemoOptions& options) {
    if (!options.play.empty()) {
        std::string text = replay::ReadDemoFile(options.play);
        // Checked before the text is moved into the Playback; a demo that fails throws here and no
        // Playback is made.
        replay::CheckDemo(text);
        return std::make_unique<Playback>(std::move(text));
    }
    if (!options.record.empty()) {
        try {
            return std::make_unique<Recording>(options.record, options.force);
        } catch (const replay::DemoError& error) {
            // Matched by wording, so this text has to equal the thrown message exactly; other
            // errors are passed on as they are.
            if (std::string_view(error.what()) == "it exists already") {
                throw replay::DemoError(0, WhatExists(options.record));
            }
            throw;
        }
    }
    return nullptr;
}

std::string DemoErrorLine(const std::string& path, const replay::DemoError& error) {
    std::string line = "vandrel: " + replay::Excerpt(path, 200) + ": ";
    if (error.line > 0) {
        line += "line " + std::to_string(error.line) + ": ";
    }
    return line + error.what();
}

}  // namespace vandrel
