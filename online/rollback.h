#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "online/frame.h"
#include "online/history.h"
#include "online/shown_cues.h"
#include "online/world.h"

namespace vandrel::online {

struct RollbackStats {
    long long rollbacks = 0;
    long long resimulated = 0;  // ticks of the shown match simulated again
    // How many shown ticks each rollback took back: index depth, the last one for deeper.
    std::array<long long, MaxWindow + 2> depths{};
    CueCounts cues;
    // Presses that arrived before their tick was shown, and those that came too late for it.
    std::array<long long, SeatCount> pressesOnTime{};
    std::array<long long, SeatCount> pressesLate{};
};

// Two copies of the match: the confirmed one, run only on the presses of both players, and the
// shown one, run ahead on the presses known so far, with none for a player whose frame has not
// arrived (a press is an event, so a guess never repeats one). When a guessed frame turns out
// to hold presses, the shown match goes back to the confirmed state and runs forward again.
// With a window of 0 the shown match never guesses: lockstep.
class Rollback {
  public:
    Rollback(long long window, StartDraws draws, replay::MatchListener* confirmed = nullptr,
             CueSink* cues = nullptr);

    // Both copies start up alike: tick 0.
    void Load();
    // A seat's frame for the tick after the last one known for it.
    void Add(Seat seat, long long tick, const Frame& frame);
    long long Known(Seat seat) const { return known_[Index(seat)]; }
    const Frame& FrameAt(Seat seat, long long tick) const;

    // Whether the shown match may run its next tick: every frame of it known, or the tick
    // within the window past the last confirmed one.
    bool CanAdvance() const;
    void Advance();
    // Confirms every tick up to `limit` whose frames are all known, and corrects the shown
    // match if a guess was wrong. While playing the limit is the shown tick; at the end of a
    // match it may lie beyond, to finish the confirmed stream.
    void Settle(long long limit);

    long long Shown() const { return shown_; }
    long long Confirmed() const { return confirmed_; }
    const World& ShownWorld() const { return shown_world_; }
    const World& ConfirmedWorld() const { return confirmed_world_; }
    // The hash and state of a confirmed tick still kept.
    std::optional<std::uint64_t> HashAt(long long tick) const;
    std::optional<WorldState> StateAt(long long tick) const;
    const RollbackStats& Stats() const { return stats_; }

  private:
    struct TickSlot {
        std::array<Frame, SeatCount> frames;
        std::array<bool, SeatCount> guessed{};
    };
    struct ConfirmedSlot {
        long long tick = -1;
        std::uint64_t hash = 0;
        WorldState state;
    };

    TickSlot& Slot(long long tick) { return ticks_[static_cast<std::size_t>(tick % History)]; }
    const TickSlot& Slot(long long tick) const {
        return ticks_[static_cast<std::size_t>(tick % History)];
    }
    void Step(World& world, long long tick, bool guess);
    void KeepConfirmed();

    long long window_;
    World shown_world_;
    World confirmed_world_;
    std::array<long long, SeatCount> known_{};
    long long shown_ = 0;
    long long confirmed_ = 0;
    std::optional<long long> wrongFrom_;  // the first shown tick a guess got wrong
    std::array<TickSlot, History> ticks_{};
    std::array<ConfirmedSlot, History> confirmedStates_{};
    RollbackStats stats_;
    ShownCues cues_;
};

}  // namespace vandrel::online
