#pragma once

#include "engine/keys.h"
#include "replay/state_line.h"

namespace vandrel {

// What the game tells whoever watches it, at the points where the match draws, loads, takes a
// key and ticks; the match itself never knows. A recording is one.
class GameObserver {
  public:
    virtual ~GameObserver() = default;
    // A random draw the match took.
    virtual void Drawn(float r) = 0;
    // After the game's start-up, on the playfield the match sees.
    virtual void Loaded(float width, float height) = 0;
    // A press the match took.
    virtual void KeyTaken(KeyCode code) = 0;
    // After each tick, with the match as a state line shows it.
    virtual void Ticked(const replay::Snapshot& after) = 0;
};

}  // namespace vandrel
