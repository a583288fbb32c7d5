/*
 * Compares the match and both win flags with the picture last taken, and touches the window only
 * on a difference.
 */
#include "shell/netplay/shown_picture.h"

namespace vandrel {

bool TakeShown(GameWindow& window, const online::WorldState& state,
               std::optional<ShownPicture>& drawn) {
    const ShownPicture picture{state.match, state.blueWins, state.redWins};
    // While drawn is empty nothing matches, so even a default state is taken.
    if (drawn && *drawn == picture) {
        return false;
    }
    window.TakeFrame(state.match.Blue, state.match.Red);
    window.SetVisible(Picture::BlueWins, state.blueWins);
    window.SetVisible(Picture::RedWins, state.redWins);
    drawn = picture;
    return true;
}

}  // namespace vandrel
