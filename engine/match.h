#pragma once

#include "engine/constants.h"
#include "engine/keys.h"
#include "engine/match_state.h"
#include "engine/platform.h"
#include "engine/player.h"

namespace vandrel {

// The state of a match and every rule of play. It lives in the window for the whole run and
// reaches the window only through the Platform it is handed.
class Match {
  public:
    explicit Match(Platform& platform) : platform_(platform) {}

    // The window's start-up, before it is first shown: the tick period, then the first game.
    void Load();
    // Full health and fresh random places; speeds carry over; both winner pictures hidden.
    void NewGame();
    // One tick's rules and moves, in their fixed order. The window draws the frame after it.
    void Tick();
    // One key press or automatic repeat.
    void KeyDown(KeyCode code);

    // The tick's steps, in the order Tick runs them.
    void CheckWalls();
    void CheckCollision();
    void CheckWinner();
    static void MovePlayer(Player& player);

    void HitWall(float tag);

    // The two records, to be put back later by Restore; the platform's own state is not in it.
    MatchState Save() const { return MatchState{Blue, Red}; }
    void Restore(const MatchState& state) {
        Blue = state.Blue;
        Red = state.Red;
    }

    Player Blue;
    Player Red;

  private:
    void CheckWallsOf(Player& player, float tag);

    Platform& platform_;
};

}  // namespace vandrel
