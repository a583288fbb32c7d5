/*
 * Feeds a demo's draws and presses to the game: the player fills the queue through Target, and
 * Draw empties it in order.
 */
#include "shell/demo/playback.h"

#include <utility>

namespace vandrel {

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
    // The prelude runs before there is any input or snapshot, so it may only queue draws; Press
    // and Now would dereference null.
    Target target(draws_, nullptr, nullptr);
    player_.Prelude(target);
}

float Playback::Draw(float live) {
    // A checked demo has a draw for every one the match takes.
    if (draws_.empty()) {
        return live;
    }
    const float r = draws_.front();
    draws_.pop_front();
    return r;
}

bool Playback::BeforeTick(Input& input, const replay::Snapshot& now) {
    // The target borrows its arguments and lives for this call only.
    Target target(draws_, &input, &now);
    return player_.BeforeTick(target);
}

}  // namespace vandrel
