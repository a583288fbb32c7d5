#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/match.h"
#include "engine/match_state.h"
#include "online/frame.h"
#include "online/start_draws.h"
#include "replay/match_listener.h"
#include "replay/state_line.h"

namespace vandrel::online {

// Everything that decides how an online match goes on: the match's records, the pictures the
// platform shows, the position of the shared draws, and the ticks run.
struct WorldState {
    MatchState match;
    bool blueWins = false;
    bool redWins = false;
    std::uint64_t draws = 0;
    long long ticks = 0;

    friend bool operator==(const WorldState&, const WorldState&) = default;
};

// The hash both sides exchange for each confirmed tick.
std::uint64_t HashOf(const WorldState& state);

// The real match on the playfield of the game's design, drawing from the shared generator.
class World {
  public:
    explicit World(StartDraws draws, replay::MatchListener* listener = nullptr);
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The window's start-up: the first game.
    void Load();
    // One tick: Blue's presses, then Red's, then the tick's rules.
    void Step(const Frame& blue, const Frame& red);

    WorldState Save() const;
    void Restore(const WorldState& state);
    std::uint64_t Hash() const { return HashOf(Save()); }

    // The match as a state line shows it, with the cues of the last step.
    replay::Snapshot Now() const;
    const std::vector<Cue>& Cues() const { return platform_.cues; }
    long long Ticks() const { return ticks_; }

  private:
    class DrawingPlatform final : public Platform {
      public:
        DrawingPlatform(StartDraws draws, replay::MatchListener* listener)
            : draws(draws), listener(listener) {}
        void SetTimerInterval(int) override {}
        float ScaleWidth() const override { return DesignWidth; }
        float ScaleHeight() const override { return DesignHeight; }
        void Randomize() override {}  // the shared draws go on; no clock reseeds them
        float Rnd() override;
        void SetVisible(Picture picture, bool visible) override {
            (picture == Picture::BlueWins ? blueWins : redWins) = visible;
        }
        void PlayCue(Cue cue) override { cues.push_back(cue); }

        StartDraws draws;
        replay::MatchListener* listener;
        bool blueWins = false;
        bool redWins = false;
        std::vector<Cue> cues;
    };

    void Press(Seat seat, const Frame& frame);

    DrawingPlatform platform_;
    Match match_{platform_};
    long long ticks_ = 0;
};

}  // namespace vandrel::online
