/*
 * Opens a demo for recording or playback and connects it to the game. In a playback, the player
 * hands draws and presses to a Target: draws wait in a queue until Drawn takes them, and presses
 * go straight into Input. BeforeTick drives the player, so it has to run ahead of the tick that
 * needs its draws.
 */
#include "shell/demo/demo_hooks.h"

#include <cstdio>
#include <utility>

namespace vandrel {

namespace {

replay::DemoWriter::Existing ExistingFile(bool replace) {
    return replace ? replay::DemoWriter::Existing::Replace : replay::DemoWriter::Existing::Refuse;
}

}  // namespace

Recording::Recording(const std::string& path, bool replace)
    : writer_(path, ExistingFile(replace), [path](const std::string& reason) {
          std::fprintf(stderr,
                       "vandrel: %s: cannot write the recording: %s; the game goes on without "
                       "recording\n",
                       replay::Excerpt(path, 200).c_str(), reason.c_str());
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
    // No input or snapshot exists yet, so the prelude may only queue draws: Press or Now on this
    // target would dereference null.
    Target target(draws_, nullptr, nullptr);
    player_.Prelude(target);
}

float Playback::Drawn(float live) {
    // A checked demo has a draw for every one the match takes; the live one is never used.
    if (draws_.empty()) {
        return live;
    }
    // Draws leave in the order they were queued, each used once.
    const float r = draws_.front();
    draws_.pop_front();
    return r;
}

bool Playback::BeforeTick(Input& input, const replay::Snapshot& now) {
    Target target(draws_, &input, &now);
    return player_.BeforeTick(target);
}

std::unique_ptr<DemoHooks> OpenDemo(const DemoOptions& options) {
    // Playback is tested first, so with both paths set nothing is recorded.
    if (!options.play.empty()) {
        std::string text = replay::ReadDemoFile(options.play);
        replay::CheckDemo(text);
        return std::make_unique<Playback>(std::move(text));
    }
    if (!options.record.empty()) {
        try {
            return std::make_unique<Recording>(options.record, options.force);
        } catch (const replay::DemoError& error) {
            // The case is recognised by its wording, so this text has to stay identical to the
            // message thrown for an existing file.
            if (!options.force && std::string_view(error.what()) == "it exists already") {
                throw replay::DemoError(0, "it exists already; --force replaces it");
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
