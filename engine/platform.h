#pragma once

#include "engine/cue.h"

namespace vandrel {

// The two winner pictures of the window.
enum class Picture { BlueWins, RedWins };

// Everything the match needs from the window it runs in. The game binds it to SDL; the replay
// driver and the tests bind it to a script.
class Platform {
  public:
    virtual ~Platform() = default;

    // Sets the tick period, in milliseconds, from the next tick on.
    virtual void SetTimerInterval(int milliseconds) = 0;
    // Inner width of the playfield in pixels, as it is now.
    virtual float ScaleWidth() const = 0;
    // Inner height of the playfield in pixels, as it is now.
    virtual float ScaleHeight() const = 0;
    // Reseeds the random generator from the clock.
    virtual void Randomize() = 0;
    // Draws the next random number, uniform on [0, 1): never 1.
    virtual float Rnd() = 0;
    // Shows or hides a winner picture; showing a shown one changes nothing.
    virtual void SetVisible(Picture picture, bool visible) = 0;
    // Starts the cue's sound and returns at once.
    virtual void PlayCue(Cue cue) = 0;
};

}  // namespace vandrel
