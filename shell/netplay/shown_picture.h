#pragma once

#include <optional>

#include "engine/match_state.h"
#include "online/world.h"
#include "shell/video/game_window.h"

namespace vandrel {

// What an online game's frame shows of the session's match: a redraw is due only when it changes,
// since the loop runs far more often than the ticks.
struct ShownPicture {
    MatchState match;
    bool blueWins = false;
    bool redWins = false;
    friend bool operator==(const ShownPicture&, const ShownPicture&) = default;
};

// Takes the shown state into the window's frame if it differs from the one drawn; returns
// whether it did.
bool TakeShown(GameWindow& window, const online::WorldState& state,
               std::optional<ShownPicture>& drawn);

}  // namespace vandrel
