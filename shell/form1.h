#pragma once

#include <SDL.h>

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "engine/match.h"
#include "replay/state_line.h"
#include "shell/demo_hooks.h"
#include "shell/input.h"
#include "shell/options.h"
#include "shell/random_source.h"
#include "shell/sound_cues.h"
#include "shell/tick_clock.h"

namespace vandrel {

// Why the window could not be opened; main prints it and exits with status 1.
class StartupError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Holds SDL's video subsystem for as long as the window lives.
class VideoSession {
  public:
    // preferredDriver, when not empty, is tried before the others.
    explicit VideoSession(const std::string& preferredDriver);
    ~VideoSession();
    VideoSession(const VideoSession&) = delete;
    VideoSession& operator=(const VideoSession&) = delete;

    // SDL stays up to the end of the process: a thread of the sound device is still inside it.
    void LeaveRunning() { leaveRunning_ = true; }

  private:
    bool leaveRunning_ = false;
};

// The game's one window. It owns the match and everything the match runs on, and binds the
// match's platform to SDL: the playfield, the pictures, the sounds and the clock.
class Form1 final : public Platform {
  public:
    // Opens the window hidden, runs start-up, draws the first frame, shows it, then starts
    // opening the sound device. A demo, when given, records the session or plays one back.
    explicit Form1(const Options& options, DemoHooks* demo = nullptr);
    ~Form1() override;
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    // The message loop: ticks on the clock's grid and key events one at a time, until the
    // window is closed or the program is asked to stop.
    void Run();

    void SetTimerInterval(int milliseconds) override;
    float ScaleWidth() const override;
    float ScaleHeight() const override;
    void Randomize() override { random_.Randomize(); }
    float Rnd() override {
        const float r = random_.Next();
        return demo_ != nullptr ? demo_->Drawn(r) : r;
    }
    void SetVisible(Picture picture, bool visible) override;
    void PlayCue(std::string_view name) override {
        crashed_ = crashed_ || name == CrashCue;
        if (demo_ != nullptr) {
            tickCues_.emplace_back(name);
        }
        if (sound_) {
            sound_->PlayCue(name);
        }
    }

  private:
    struct TextureDeleter {
        void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
    };
    using Texture = std::unique_ptr<SDL_Texture, TextureDeleter>;
    // A winner's picture, decoded only while it shows: most of the time neither does, and the
    // two would hold 540 KiB of pixels.
    struct PictureElement {
        std::span<const unsigned char> jpeg;
        Texture texture;
        bool visible = false;
    };

    // What the last frame showed, so that it can be shown again with pictures coming and going
    // while the match has moved on (Enter places the blocks anew before the next tick).
    struct DrawnFrame {
        Player blue;
        Player red;
        float scaleWidth = 0;
        float formWidth = 0;
    };

    void Timer1_Timer();
    // Takes the match as it is now for the frame, then shows it.
    void Draw();
    // Returns false once the program should end.
    bool HandleEvent(const SDL_Event& event);
    // Draws the last frame and the shown pictures, and puts them on the screen.
    void Present();
    // After a press: a winner picture that Enter took away leaves the screen at once.
    void PresentIfPictureHidden();
    // Points the drawing at where the frame lands in the drawable, and at its scale; blackens
    // the rest of the drawable.
    void PlaceFrameInDrawable();
    void ToggleFullscreen();
    float Width() const;
    // The match as a state line shows it, for a demo.
    replay::Snapshot Now() const;
    Texture LoadPicture(std::span<const unsigned char> jpeg) const;    // throws StartupError
    Texture DecodePicture(std::span<const unsigned char> jpeg) const;  // null if it cannot

    WindowOptions windowOptions_;
    DemoHooks* demo_;
    std::vector<std::string> tickCues_;  // the cues of the last tick, kept for a demo
    VideoSession video_;
    int windowScale_;  // the window's inner size is this many times the playfield's
    std::unique_ptr<SDL_Window, decltype(&SDL_DestroyWindow)> window_;
    std::unique_ptr<SDL_Renderer, decltype(&SDL_DestroyRenderer)> renderer_;
    Texture background_;
    DrawnFrame drawn_;
    PictureElement blueWins_;
    PictureElement redWins_;
    bool pictureHidden_ = false;
    bool crashed_ = false;            // the crash cue played in this tick
    std::optional<SoundCues> sound_;  // opening once the window shows; silent until it is open
    RandomSource random_;
    TickClock clock_;
    // The timer's design value, the interval the window was laid out with; start-up sets 40.
    std::chrono::milliseconds interval_{33};
    Match match_{*this};
    Input input_;  // every press reaches the match through here
};

}  // namespace vandrel
