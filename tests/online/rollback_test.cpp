// Rollback against a straight run: whatever order the remote frames come in, the confirmed
// stream and, once everything has arrived, the shown match are those of the match run straight
// through on all the frames; cues play once, at their first showing or at most two ticks late.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/constants.h"
#include "online/rollback.h"
#include "replay/state_line.h"

namespace vandrel::online {
namespace {

using Frames = std::vector<std::array<Frame, SeatCount>>;  // index: tick - 1

// Draws both seats' presses from one seeded generator, so a failing seed can be run again with the
// same frames. Within a tick, index 0 is Blue's frame and index 1 Red's, the order in which
// RunStraight hands them to World::Step.
Frames RandomFrames(std::uint64_t seed, long long ticks) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> chance(0, 1);
    std::uniform_int_distribution<int> push(0, PushKinds - 1);
    Frames frames(static_cast<std::size_t>(ticks));
    for (auto& tick : frames) {
        for (Frame& frame : tick) {
            // Each further press has a 0.3 chance, so about 70 frames in 100 stay empty and about
            // 21 hold one press. The loop also ends when Add returns false, and a push is drawn
            // only once the chance has come up.
            while (chance(random) < 0.3 && frame.Add(static_cast<Push>(push(random)))) {
            }
        }
    }
    return frames;
}

// Both kinds of run start from the same draws; with different ones their states would differ even
// on equal frames.
const StartDraws Draws(0x1111, 0x2222);

class StateLines final : public replay::MatchListener {
  public:
    void Drawn(float) override {}
    void Loaded(float, float) override {}
    void KeyTaken(KeyCode) override {}
    void Ticked(const replay::Snapshot& after) override {
        // The tick's number is the count of lines so far plus one, not something the match
        // reports. A tick reported twice or left out would therefore shift every number after it,
        // and the comparison with the straight run would fail.
        lines.push_back(replay::FormatState(static_cast<long long>(lines.size()) + 1, after));
    }
    std::vector<std::string> lines;
};

// `tick` is the tick the cue belongs to and `shownThen` the tick on show when it was played; the
// difference is how late it came, 0 at its first showing.
struct Played {
    long long tick;
    std::string cue;
    long long shownThen;
};

class CueLog final : public CueSink {
  public:
    // Holds a reference to the caller's pointer, not a copy of it, because the log has to exist
    // before the Rollback it is handed to. The caller sets the pointer once the Rollback is built;
    // it must be set before the first cue and must outlive the log.
    explicit CueLog(const Rollback* const& rollback) : rollback_(rollback) {}
    void Play(Cue cue, long long tick) override {
        played.push_back(Played{tick, std::string(CueName(cue)), rollback_->Shown()});
    }
    std::vector<Played> played;

  private:
    const Rollback* const& rollback_;
};

struct Straight {
    std::vector<std::string> lines;
    std::map<std::pair<long long, std::string>, int> cues;
    std::vector<std::pair<long long, std::string>> cueOrder;
    WorldState last;
};

// The yardstick for the other runs: one World stepped once for each tick with both real frames,
// nothing guessed and nothing run again.
Straight RunStraight(const Frames& frames) {
    StateLines lines;
    World world(Draws, &lines);
    world.Load();
    Straight straight;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        world.Step(frames[i][0], frames[i][1]);
        for (const Cue cue : world.Cues()) {
            const auto key =
                std::make_pair(static_cast<long long>(i + 1), std::string(CueName(cue)));
            // Frame i belongs to tick i + 1. Cues are counted rather than just noted, since one
            // tick can make the same cue twice.
            ++straight.cues[key];
            straight.cueOrder.push_back(key);
        }
    }
    straight.lines = lines.lines;
    straight.last = world.Save();
    return straight;
}

struct RolledBack {
    std::vector<std::string> lines;
    std::vector<Played> played;
    WorldState shown;
    RollbackStats stats;
    long long widest = 0;  // the most shown ticks past the confirmed one
};

// Blue's frames are local, each known as its tick is shown; Red's arrive `lag` ticks late, a
// random lag up to `maxLag` for each, never overtaking one another.
RolledBack RunRollingBack(const Frames& frames, long long window, long long maxLag,
                          std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<long long> lag(0, maxLag);
    const auto ticks = static_cast<long long>(frames.size());
    std::vector<long long> arrives(frames.size());
    long long latest = 0;
    for (long long t = 1; t <= ticks; ++t) {
        // Taking the latest arrival so far keeps the frames in order. With lags of 3, 0 and 1,
        // ticks 1, 2 and 3 would come at steps 4, 2 and 4; tick 2 is held back to 4, and all three
        // arrive together.
        latest = std::max(latest, t + lag(random));
        arrives[static_cast<std::size_t>(t - 1)] = latest;
    }
    StateLines lines;
    const Rollback* current = nullptr;
    CueLog cues(current);
    Rollback rollback(window, Draws, &lines, &cues);
    // Set before Load and the first Advance, since a cue played while this is still null would be
    // read through a null pointer.
    current = &rollback;
    rollback.Load();
    RolledBack out;
    // A step stands for one tick of real time and shows one new tick at most. The run goes on
    // after the last tick is shown, until Red's late frames have confirmed it.
    for (long long step = 1; rollback.Confirmed() < ticks; ++step) {
        // Known is the last tick held for Red, so as an index it points at the arrival of the tick
        // after it. The bound is tested first, as that index would run off the end once all are
        // known.
        while (rollback.Known(Seat::Red) < ticks &&
               arrives[static_cast<std::size_t>(rollback.Known(Seat::Red))] <= step) {
            const long long t = rollback.Known(Seat::Red) + 1;
            rollback.Add(Seat::Red, t, frames[static_cast<std::size_t>(t - 1)][1]);
        }
        // Settling before the advance lets the frames that just came move the confirmed tick up,
        // so CanAdvance is asked with the window as it now stands.
        rollback.Settle(rollback.Shown());
        // Blue's next frame is added only if it is not there yet. When the window held the last
        // step back, Known is already one past Shown, and the same tick would be added twice.
        if (rollback.Shown() < ticks && rollback.Known(Seat::Blue) == rollback.Shown()) {
            const long long t = rollback.Shown() + 1;
            rollback.Add(Seat::Blue, t, frames[static_cast<std::size_t>(t - 1)][0]);
        }
        if (rollback.Shown() < ticks && rollback.CanAdvance()) {
            rollback.Advance();
            rollback.Settle(rollback.Shown());
        }
        // Measured after the second Settle, so a tick whose two frames were already there does not
        // count as running ahead.
        out.widest = std::max(out.widest, rollback.Shown() - rollback.Confirmed());
    }
    out.lines = lines.lines;
    out.played = cues.played;
    out.shown = rollback.ShownWorld().Save();
    out.stats = rollback.Stats();
    return out;
}

TEST(Rollback, EqualsAStraightRunWhateverTheFramesLateness) {
    constexpr long long Ticks = 3000;
    for (const long long window : {0LL, 1LL, 2LL, 6LL}) {
        for (const long long maxLag : {0LL, 1LL, 3LL, 8LL}) {
            for (const std::uint64_t seed : {1ULL, 2ULL}) {
                SCOPED_TRACE("window " + std::to_string(window) + ", lag up to " +
                             std::to_string(maxLag) + ", seed " + std::to_string(seed));
                const Frames frames = RandomFrames(seed, Ticks);
                const Straight straight = RunStraight(frames);
                const RolledBack rolled = RunRollingBack(frames, window, maxLag, seed);
                // An ASSERT, because once the confirmed streams differ the checks on cues and
                // counts below would only repeat the failure.
                ASSERT_EQ(rolled.lines, straight.lines);
                EXPECT_EQ(rolled.shown, straight.last);
                EXPECT_LE(rolled.widest, window);
                // Neither of these ever guesses: with window 0 a tick waits for Red's frame, and
                // with no lag the frame for tick t is there at step t, before that tick is shown.
                // In the other runs Red's random presses over 3000 ticks are bound to prove some
                // guess wrong.
                if (window == 0 || maxLag == 0) {
                    EXPECT_EQ(rolled.stats.rollbacks, 0);
                } else {
                    EXPECT_GT(rolled.stats.rollbacks, 0);
                }
                // Each cue of a tick plays once at most: against the most any run of the tick
                // made where each is run at most twice (first shown, then confirmed), and
                // within what one tick can make (a wall for each block, one crash) where
                // guesses in between run it more often. A late one plays at most two ticks
                // after its own.
                std::map<std::pair<long long, std::string>, int> played;
                std::map<std::pair<long long, std::string>, int> first;
                for (const Played& p : rolled.played) {
                    ++played[{p.tick, p.cue}];
                    if (p.shownThen == p.tick) {
                        ++first[{p.tick, p.cue}];
                    }
                    EXPECT_LE(p.shownThen - p.tick, 2) << "tick " << p.tick << " " << p.cue;
                }
                for (const auto& [key, count] : played) {
                    const auto it = straight.cues.find(key);
                    // With a lag of at most 1, a cue that a wrong guess played once and the
                    // straight run lacks has a limit of max(0, 1) = 1. With longer lags the limit
                    // is fixed, 1 for a crash and 2 for the rest.
                    const int most = maxLag <= 1
                                         ? std::max(it == straight.cues.end() ? 0 : it->second,
                                                    first.count(key) ? first.at(key) : 0)
                                         : (key.second == CueName(Cue::Crash) ? 1 : 2);
                    EXPECT_LE(count, most) << "tick " << key.first << " " << key.second;
                }
                if (rolled.stats.rollbacks == 0) {
                    // Nothing was guessed wrong: the cues are the straight run's, in order.
                    std::vector<std::pair<long long, std::string>> order;
                    for (const Played& p : rolled.played) {
                        order.emplace_back(p.tick, p.cue);
                    }
                    EXPECT_EQ(order, straight.cueOrder);
                }
            }
        }
    }
}

// With window 3, ticks 1 to 3 are shown on Blue's frames alone and tick 4 must wait; Red's frame 1
// confirms tick 1, and 4 is again within 3 of it. With window 0 nothing is shown at first, so
// Red's frame confirms nothing yet, but tick 1 now has both frames and may go.
TEST(Rollback, LockstepWaitsAndAWindowHolds) {
    for (const long long window : {0LL, 3LL}) {
        Rollback rollback(window, Draws);
        rollback.Load();
        // Blue's frames reach one tick past the window, so when the advance is refused it is Red's
        // missing frame that stops it, not Blue's.
        for (long long t = 1; t <= window + 1; ++t) {
            rollback.Add(Seat::Blue, t, Frame{});
        }
        for (long long t = 1; t <= window; ++t) {
            ASSERT_TRUE(rollback.CanAdvance()) << "window " << window << ", tick " << t;
            rollback.Advance();
        }
        EXPECT_FALSE(rollback.CanAdvance()) << "window " << window;
        rollback.Add(Seat::Red, 1, Frame{});
        rollback.Settle(rollback.Shown());
        EXPECT_EQ(rollback.Confirmed(), window == 0 ? 0 : 1);
        EXPECT_TRUE(rollback.CanAdvance()) << "window " << window;
    }
}

// Red's frames turn out empty, as was guessed, so a full window of ticks is confirmed without
// running any of them again.
TEST(Rollback, AGuessThatWasRightCostsNoRollback) {
    Rollback rollback(MaxWindow, Draws);
    rollback.Load();
    Frame up;
    up.Add(Push::Up);
    for (long long t = 1; t <= MaxWindow; ++t) {
        rollback.Add(Seat::Blue, t, up);
        rollback.Advance();
    }
    for (long long t = 1; t <= MaxWindow; ++t) {
        rollback.Add(Seat::Red, t, Frame{});
    }
    rollback.Settle(rollback.Shown());
    EXPECT_EQ(rollback.Confirmed(), MaxWindow);
    EXPECT_EQ(rollback.Stats().rollbacks, 0);
    // With every shown tick confirmed, both worlds must be in the same state. HashAt answers for
    // the last confirmed tick with that world's hash, and gives nothing for a tick not reached.
    EXPECT_EQ(rollback.ShownWorld().Save(), rollback.ConfirmedWorld().Save());
    EXPECT_EQ(rollback.HashAt(MaxWindow), rollback.ConfirmedWorld().Hash());
    EXPECT_FALSE(rollback.HashAt(MaxWindow + 1));
}

}  // namespace
}  // namespace vandrel::online
