#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "engine/match.h"
#include "engine/platform.h"
#include "replay/match_listener.h"
#include "replay/tick_log.h"
#include "shell/app/random_source.h"
#include "shell/audio/sound_cues.h"
#include "shell/demo/playback.h"
#include "shell/video/game_window.h"

namespace vandrel {

// The match's platform in the game: the playfield's size, random draws from the random source
// or a playback, the winner pictures in the window, and the cues to the sound and the tick log.
class GamePlatform final : public Platform {
  public:
    // sound is empty until the game starts opening the device; observer and playback may be
    // null.
    GamePlatform(GameWindow& window, std::optional<SoundCues>& sound,
                 replay::MatchListener* observer, Playback* playback)
        : window_(window), sound_(sound), observer_(observer), playback_(playback) {}

    void SetTimerInterval(int milliseconds) override {
        interval_ = std::chrono::milliseconds(milliseconds);
    }
    // However large the picture is on screen, the rules play on the playfield's own pixels.
    float ScaleWidth() const override { return static_cast<float>(DesignWidth); }
    float ScaleHeight() const override { return static_cast<float>(DesignHeight); }
    void Randomize() override { random_.Randomize(); }
    float Rnd() override;
    void SetVisible(Picture picture, bool visible) override {
        window_.SetVisible(picture, visible);
    }
    void PlayCue(Cue cue) override;

    // The tick period the match asked for; start-up sets 40 ms.
    std::chrono::milliseconds Interval() const { return interval_; }
    // The cues since the tick began, cleared when the next one begins.
    replay::TickLog& Log() { return log_; }
    // The match as a state line shows it, with the cues of the last tick.
    replay::Snapshot Now(const Match& match) const {
        return log_.Of(match, window_.Visible(Picture::BlueWins),
                       window_.Visible(Picture::RedWins));
    }

  private:
    GameWindow& window_;
    std::optional<SoundCues>& sound_;
    replay::MatchListener* observer_;
    Playback* playback_;
    RandomSource random_;
    replay::TickLog log_;
    // The timer's design value, the interval the window was laid out with.
    std::chrono::milliseconds interval_{33};
};

}  // namespace vandrel
