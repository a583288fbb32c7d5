#include "shell/app/game.h"

#include <array>

#include "shell/input/tick_jolts.h"
#include "shell/probe/probe.h"
#include "shell/video/window_events.h"

namespace vandrel {

Game::Game(const Options& options, replay::MatchListener* observer, Playback* playback)
    : observer_(observer),
      playback_(playback),
      video_(options.window.driver),
      window_(options.window),
      platform_(window_, sound_, observer, playback),
      input_(match_, Keymap(options.keys)) {
    probe::Renderer(window_.Renderer());
    match_.Load();
    if (observer_ != nullptr) {
        observer_->Loaded(platform_.ScaleWidth(), platform_.ScaleHeight());
        input_.Listen([this](KeyCode code, Input::Time) { observer_->KeyTaken(code); });
    }
    Draw();  // the window opens on the first game, never on an empty playfield
    window_.Show();
    probe::Shown();
    Present();  // SDL_ShowWindow returns once the window is on screen; show the game at once
    if (Steering()) {
        input_.OpenPads(options.gamepad);  // pads already plugged in arrive as events
        OpenPlatformInput(options.gamepad);
    }
    probe::Pads();
    // Opening a sound device can take longer than all of the above, or hang on a sound server
    // that never answers; it goes on on its own thread, and the game does not wait for it. SDL's
    // subsystem counts are not thread-safe, so every other subsystem is up before it starts.
    sound_.emplace();
}

Game::~Game() {
    if (sound_ && sound_->HasDevice()) {
        probe::Audio();  // the driver's name can be read once its opening is over
    }
    // Shutting SDL down under a device still being opened would pull its state from under that
    // thread; the process ends instead, without waiting for it.
    if (sound_ && !sound_->Close()) {
        video_.LeaveRunning();
    }
}

void Game::Tick() {
    probe::TickStart();
    if (playback_ != nullptr && !playback_->BeforeTick(input_, platform_.Now(match_))) {
        return;  // the demo is over: its last frame stays
    }
    platform_.Log().Clear();
    const BeforeTick before = Before(match_);
    match_.Tick();
    const TickJolts jolts = JoltsOf(before, match_, platform_.Log().Crashed());
    if (jolts.blue || jolts.red) {
        probe::Jolts(jolts.blue, jolts.red);
    }
    if (jolts.blue) {
        input_.Rumble(Seat::Blue);
    }
    if (jolts.red) {
        input_.Rumble(Seat::Red);
    }
    if (observer_ != nullptr) {
        observer_->Ticked(platform_.Now(match_));
    }
    Draw();
}

void Game::Draw() {
    probe::DrawStart();
    window_.TakeFrame(match_.Blue, match_.Red);
    if (!drawOnlyChanges_ || window_.Changed()) {
        Present();
    }
}

void Game::Present() {
    window_.Present();
    probe::Presented();
}

void Game::PresentIfPictureHidden() {
    if (window_.TakePictureHidden()) {
        Present();  // a picture Enter hides goes at once, not at the next tick
    }
}

bool Game::HandleEvent(const SDL_Event& event) {
    if (event.type == SDL_KEYDOWN) {
        probe::KeyDown(event.key.timestamp);
    }
    // In a window Escape is nothing to a game, and ends a playback.
    const WindowCalls calls{[this] { Present(); }, [this] { return Steering(); }};
    if (const std::optional<bool> goesOn = TakeWindowEvent(window_, event, calls)) {
        return *goesOn;
    }
    // The keyboard and the pads do not steer a playback.
    if (Steering() && input_.HandleEvent(event, TickClock::Clock::now())) {
        PresentIfPictureHidden();
    }
    return true;
}

// Events are handled in batches of those already waiting, so a flood of keys cannot hold a tick
// back: the loop looks at the clock again after each batch.
bool Game::HandleWaiting() {
    SDL_PumpEvents();
    std::array<SDL_Event, 256> waiting;
    const int count = SDL_PeepEvents(waiting.data(), static_cast<int>(waiting.size()), SDL_GETEVENT,
                                     SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (int i = 0; i < count; ++i) {
        if (!HandleEvent(waiting[static_cast<std::size_t>(i)])) {
            return false;
        }
    }
    return true;
}

}  // namespace vandrel
