#pragma once

#include <SDL.h>

#include <optional>

#include "engine/match.h"
#include "replay/match_listener.h"
#include "shell/app/game_platform.h"
#include "shell/audio/sound_cues.h"
#include "shell/config/options.h"
#include "shell/demo/playback.h"
#include "shell/input/input.h"
#include "shell/loop/tick_clock.h"
#include "shell/video/game_window.h"
#include "shell/video/video_session.h"

namespace vandrel {

// The game: the match in its window, with its sound and its input, run on the tick clock by the
// message loop, which hands the window's events to the input and the window.
class Game {
  public:
    // Opens the window hidden, runs start-up, draws the first frame, shows it, then starts
    // opening the sound device. An observer, when given, hears the game (a recording); a
    // playback, when given, steers it in place of the keyboard and the pads.
    Game(const Options& options, replay::MatchListener* observer, Playback* playback);
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // The message loop: ticks on the clock's grid and key events one at a time, until the
    // window is closed or the program is asked to stop.
    void Run();

  private:
    // One tick of the match on the clock, with what a demo does around it.
    void Tick();
    // Takes the match as it is now for the frame, then shows it.
    void Draw();
    // Puts the frame on the screen.
    void Present();
    // After a press: a winner picture that Enter took away leaves the screen at once.
    void PresentIfPictureHidden();
    // Returns false once the program should end.
    bool HandleEvent(const SDL_Event& event);
    // The events already waiting, in one batch; false once the program should end.
    bool HandleWaiting();
    // In a playback the keys and pads do not steer.
    bool Steering() const { return playback_ == nullptr; }
    // The platform's own ways to steer besides the keys and the pads: a page's thumbs on a
    // touch screen; none on a desktop.
    void OpenPlatformInput(const GamepadOptions& settings);

    replay::MatchListener* observer_;
    Playback* playback_;
    VideoSession video_;
    GameWindow window_;
    std::optional<SoundCues> sound_;  // opening once the window shows; silent until it is open
    GamePlatform platform_;
    TickClock clock_;
    Match match_{platform_};
    Input input_;  // every press reaches the match through here
    // A frame that shows what the screen shows already is not drawn again: a page, which pays
    // for each picture it puts on screen, sets this.
    bool drawOnlyChanges_ = false;
};

}  // namespace vandrel
