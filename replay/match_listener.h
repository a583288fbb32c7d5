#pragma once

#include "engine/keys.h"
#include "replay/state_line.h"

namespace vandrel::replay {

// Hears what a match does, at the points where it draws, loads, takes a key and ticks; the
// match itself never knows. The demo recorder is one, offline or on an online match's
// confirmed stream.
class MatchListener {
  public:
    virtual ~MatchListener() = default;
    // A random draw the match took.
    virtual void Drawn(float r) = 0;
    // After the game's start-up, on the playfield the match sees.
    virtual void Loaded(float width, float height) = 0;
    // A key the match took, after it took it.
    virtual void KeyTaken(KeyCode code) = 0;
    // After each tick, with the match as a state line shows it.
    virtual void Ticked(const Snapshot& after) = 0;
};

}  // namespace vandrel::replay
