/*
 * Runs a confirmed match on known frames alone and a shown match ahead of it on guesses, and
 * rejoins the two when a guess fails. Add stores arriving frames in a ring and notes the earliest
 * wrong guess in wrongFrom_; Advance runs the shown match one tick. Settle confirms what it can
 * and, once the wrong tick is confirmed, restores the shown match and replays it.
 */
#include "online/rollback.h"

#include <algorithm>
#include <stdexcept>

namespace vandrel::online {

Rollback::Rollback(long long window, StartDraws draws, replay::MatchListener* confirmed,
                   CueSink* cues)
    : window_(std::clamp(window, 0LL, MaxWindow)),
      shown_world_(draws),
      confirmed_world_(draws, confirmed),
      cues_(cues, stats_.cues) {}

void Rollback::Load() {
    shown_world_.Load();
    confirmed_world_.Load();
    // Stored after both loads, so that tick 0 has a hash and a state to ask for.
    KeepConfirmed();
}

void Rollback::Add(Seat seat, long long tick, const Frame& frame) {
    const std::size_t s = Index(seat);
    // Ticks confirmed_ + 1 to confirmed_ + History - 1 have a slot each; one further on could
    // overwrite a frame still to be confirmed.
    if (tick != known_[s] + 1 || tick - confirmed_ >= History) {
        throw std::logic_error("online frame out of order");
    }
    TickSlot& slot = Slot(tick);
    slot.frames[s] = frame;
    known_[s] = tick;
    if (tick <= shown_) {
        stats_.pressesLate[s] += static_cast<long long>(frame.Size());
        // An empty late frame is what was guessed, so it costs no rollback. Wrong guesses at 12
        // and then 10 leave 10.
        if (slot.guessed[s] && !frame.Empty()) {
            wrongFrom_ = std::min(wrongFrom_.value_or(tick), tick);
        }
    } else {
        stats_.pressesOnTime[s] += static_cast<long long>(frame.Size());
    }
}

const Frame& Rollback::FrameAt(Seat seat, long long tick) const {
    return Slot(tick).frames[Index(seat)];
}

bool Rollback::CanAdvance() const {
    const long long next = shown_ + 1;
    const bool allKnown = known_[0] >= next && known_[1] >= next;
    // With a window of 3 and tick 100 confirmed, 103 may be guessed, but 104 needs both frames.
    return allKnown || next - confirmed_ <= window_;
}

void Rollback::Step(World& world, long long tick, bool guess) {
    TickSlot& slot = Slot(tick);
    static const Frame None;
    std::array<const Frame*, SeatCount> frames{};
    for (std::size_t s = 0; s < SeatCount; ++s) {
        const bool known = known_[s] >= tick;
        // An unknown frame's slot may still hold the one from History ticks earlier, so it must
        // not be read.
        frames[s] = known ? &slot.frames[s] : &None;
        if (guess) {
            slot.guessed[s] = !known;
        }
    }
    world.Step(*frames[Index(Seat::Blue)], *frames[Index(Seat::Red)]);
}

void Rollback::Advance() {
    if (!CanAdvance()) {
        throw std::logic_error("online tick beyond the window");
    }
    const long long tick = shown_ + 1;
    Step(shown_world_, tick, true);
    shown_ = tick;
    cues_.FirstShown(tick, shown_world_.Cues());
}

void Rollback::KeepConfirmed() {
    ConfirmedSlot& slot = confirmedStates_[static_cast<std::size_t>(confirmed_ % History)];
    slot.tick = confirmed_;
    slot.state = confirmed_world_.Save();
    slot.hash = HashOf(slot.state);
}

void Rollback::Settle(long long limit) {
    while (confirmed_ < limit && known_[0] > confirmed_ && known_[1] > confirmed_) {
        const long long tick = confirmed_ + 1;
        Step(confirmed_world_, tick, false);
        confirmed_ = tick;
        KeepConfirmed();
        // The replay below starts after confirmed_, so cues of the corrected ticks up to there
        // come from the confirmed match.
        if (wrongFrom_ && tick >= *wrongFrom_ && tick <= shown_) {
            cues_.ShownAgain(tick, shown_, confirmed_world_.Cues());
        }
    }
    if (!wrongFrom_ || *wrongFrom_ > confirmed_) {
        return;  // every guess so far was right, or the wrong one is not confirmed yet
    }
    // Shown 110 with the first wrong tick at 107 gives depth 4.
    const long long depth = shown_ - *wrongFrom_ + 1;
    ++stats_.rollbacks;
    ++stats_.depths[static_cast<std::size_t>(std::min<long long>(depth, MaxWindow + 1))];
    // Cleared because the replay uses every frame known by now and marks its remaining guesses
    // afresh.
    wrongFrom_.reset();
    shown_world_.Restore(confirmed_world_.Save());
    for (long long tick = confirmed_ + 1; tick <= shown_; ++tick) {
        Step(shown_world_, tick, true);
        ++stats_.resimulated;
        cues_.ShownAgain(tick, shown_, shown_world_.Cues());
    }
    if (confirmed_ > shown_) {
        shown_ = confirmed_;  // the end of a match: the shown one stops where the stream ends
    }
}

std::optional<std::uint64_t> Rollback::HashAt(long long tick) const {
    // The stored tick tells whether the slot still holds the one asked for or a later one has
    // replaced it.
    const ConfirmedSlot& slot = confirmedStates_[static_cast<std::size_t>(tick % History)];
    return tick >= 0 && slot.tick == tick ? std::optional(slot.hash) : std::nullopt;
}

std::optional<WorldState> Rollback::StateAt(long long tick) const {
    const ConfirmedSlot& slot = confirmedStates_[static_cast<std::size_t>(tick % History)];
    return tick >= 0 && slot.tick == tick ? std::optional(slot.state) : std::nullopt;
}

}  // namespace vandrel::online
