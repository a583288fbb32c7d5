/*
 * Runs the match one tick at a time from both seats' presses and the shared draws. Save gathers
 * the match, the pictures, the draw position and the tick count, Restore puts them back, and
 * HashOf reduces them to one number to compare. A listener, if given, hears of loads, keys, draws
 * and ticks as they happen.
 */
#include "online/world.h"

namespace vandrel::online {

// The order and widths here shape the result, so both sides must add the fields alike.
std::uint64_t HashOf(const WorldState& state) {
    StateHash hash;
    hash.Add(state.match);
    hash.Add(state.blueWins);
    hash.Add(state.redWins);
    hash.Add(state.draws, 8);
    hash.Add(static_cast<std::uint64_t>(state.ticks), 8);
    return hash.Value();
}

float World::DrawingPlatform::Rnd() {
    const float r = draws.Next();
    if (listener != nullptr) {
        listener->Drawn(r);
    }
    return r;
}

World::World(StartDraws draws, replay::MatchListener* listener) : platform_(draws, listener) {}

void World::Load() {
    match_.Load();
    if (platform_.listener != nullptr) {
        platform_.listener->Loaded(DesignWidth, DesignHeight);
    }
}

void World::Press(Seat seat, const Frame& frame) {
    for (const Push push : frame) {
        const KeyCode code = KeyOf(seat, push);
        match_.KeyDown(code);
        if (platform_.listener != nullptr) {
            platform_.listener->KeyTaken(code);
        }
    }
}

void World::Step(const Frame& blue, const Frame& red) {
    // Cleared before the presses, so cues played by a key count towards this step.
    platform_.cues.clear();
    Press(Seat::Blue, blue);
    Press(Seat::Red, red);
    match_.Tick();
    ++ticks_;
    if (platform_.listener != nullptr) {
        platform_.listener->Ticked(Now());
    }
}

WorldState World::Save() const {
    return WorldState{match_.Save(), platform_.blueWins, platform_.redWins,
                      platform_.draws.Position(), ticks_};
}

void World::Restore(const WorldState& state) {
    match_.Restore(state.match);
    platform_.blueWins = state.blueWins;
    platform_.redWins = state.redWins;
    // Ticks run again after this draw the same numbers as before.
    platform_.draws.Seek(state.draws);
    ticks_ = state.ticks;
    platform_.cues.clear();
}

replay::Snapshot World::Now() const {
    replay::Snapshot now{match_.Blue, match_.Red, platform_.blueWins, platform_.redWins, {}};
    for (const Cue cue : platform_.cues) {
        now.cues.emplace_back(CueName(cue));
    }
    return now;
}

}  // namespace vandrel::online
