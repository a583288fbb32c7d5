#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "online/connection.h"
#include "online/defaults.h"
#include "online/notice.h"
#include "online/protocol.h"
#include "online/rollback.h"
#include "online/time_sync.h"
#include "online/transport.h"

namespace vandrel::online {

// Where a session is: the host waits for an opponent, both shake hands and measure the round
// trip, count down to the start on the host's clock, play, and agree on the last tick.
enum class Phase : std::uint8_t {
    Waiting,
    Handshake,
    Measuring,
    Countdown,
    Playing,
    Leaving,
    Reporting,
    Ended
};

// How a session ended.
enum class Ending : std::uint8_t {
    None,
    Left,            // this side left, and both agreed on the last tick
    OpponentLeft,    // the other side did
    ConnectionLost,  // nothing came for the timeout
    DifferentBuild,  // the handshake found another protocol or engine
    Busy,            // the host already has an opponent
    Desync,          // the confirmed states differ
};

// How long both sides count down to the start.
inline constexpr Millis StartCountdown{3000};
// How long both sides count down once an interruption ends, from the later of the two ends:
// the session itself needs only a round trip to have the frames and the agreed tick, so the
// rest is for the players to see where the match stands before it moves again.
inline constexpr Millis ResumeCountdown{2000};

struct PeerOptions {
    Role role = Role::Host;
    std::optional<int> delay;  // ticks of local input delay; none: chosen from the round trip
    long long window = MaxWindow;
    Millis timeout = DefaultTimeout;
    Millis countdown = StartCountdown;
    // What the handshake advertises; another build has another fingerprint.
    std::uint32_t version = ProtocolVersion;
    std::uint64_t fingerprint = 0;
    std::uint64_t nonce = 0;
    // Faults of a build that is not the game, for the tests: ticks the sent tick claims less
    // than the shown one, and a change to each input packet before it is sealed.
    long long understate = 0;
    std::function<void(InputPacket&)> alterSent;
};

// The delay `--delay auto` picks for a round trip: 0 on a LAN, 1 at 60 ms, 2 at 150 ms.
int AutoDelay(Millis roundTrip);

// The connection's counts, and the session's.
struct PeerStats : LinkStats {
    long long ticks = 0;
    long long stalls = 0;     // tick slots that waited for the other side's frames
    long long syncHolds = 0;  // whole ticks held for being more than two ahead
    long long stretched = 0;  // ticks run long to let the other side catch up
    long long hashesCompared = 0;
    long long syncSeconds = 0;  // seconds of play sampled, and those within one tick
    long long syncSecondsWithin = 0;
    long long pressesDropped = 0;  // beyond what waits for the next frames
};

// When each frame of one side first went out, and when each of the other's first came in: what
// the bench measures the link's delivery by.
class FrameLog {
  public:
    virtual ~FrameLog() = default;
    virtual void Sent(long long tick, std::size_t presses, Time when) = 0;
    virtual void Arrived(long long tick, std::size_t presses, Time when) = 0;
};

// Both states of a desync, at the tick first found to differ.
struct DesyncDump {
    long long tick = 0;
    std::optional<WorldState> ours;
    std::optional<WorldState> theirs;
};

// One side of an online match, on its connection to the other: the phases from the greetings
// to the end, the ticks and their pacing, the frames both ways through rollback, the hashes
// and a desync, and the leave. The caller runs Poll on its loop, with its own clock, and passes
// on the local player's presses.
class Peer {
  public:
    Peer(Transport& transport, PeerOptions options, replay::MatchListener* confirmed = nullptr,
         CueSink* cues = nullptr, FrameLog* log = nullptr);

    // A press of the local player, for the next frame.
    void Press(Push push);
    // The local player leaves: the window closed, or a script ended.
    void Leave(Time now);
    // Does whatever is due by now; returns when it is due to run next at the latest.
    Time Poll(Time now);
    // Whether the caller's loop should wake for a packet as it comes rather than leave it for
    // the next Poll that is due: always where the transport does not stamp arrivals; else
    // outside play, while a tick waits for the other side, and while a shown tick rests on a
    // guess of its frame. Any other packet only carries frames ahead of the shown match.
    bool WantsPacketsAsTheyCome() const;

    Role GetRole() const { return options_.role; }
    Seat LocalSeat() const { return options_.role == Role::Host ? Seat::Blue : Seat::Red; }
    Phase GetPhase() const { return phase_; }
    Ending GetEnding() const { return ending_; }
    bool Interrupted() const { return connection_.Interrupted() || heldUp_; }
    // The next thing to tell the player, in order.
    std::optional<Notice> TakeNotice();

    // The match, from the countdown on.
    const Rollback* Match() const { return rollback_.get(); }
    long long ShownTick() const { return rollback_ ? rollback_->Shown() : 0; }
    int Delay() const { return delay_; }
    std::optional<Millis> RoundTrip() const { return sync_.RoundTrip(); }
    Time StartsAt() const { return startAt_; }
    // When the countdown after an interruption ends and the match goes on; none while none runs.
    std::optional<Time> ResumesAt() const {
        return phase_ == Phase::Playing ? resumeAt_ : std::nullopt;
    }
    const PeerStats& Stats() const { return stats_; }
    const TimeSync& Sync() const { return sync_; }
    const std::optional<DesyncDump>& Desync() const { return desync_; }
    TransportCounts Counts() const { return connection_.Counts(); }

  private:
    // Hands the connection's events to Handle, from `next`, until it has none or the session
    // ended.
    void Read(Time now, std::optional<LinkEvent> (Connection::*next)(Time));
    void Handle(const LinkEvent& event, Time now);
    void Closed(CloseCode code);
    void TimedOut();
    void HandleMessage(const Message& message, Time now, Time arrived);
    void OnStart(const StartAt& start, Time now);
    void OnInput(const InputPacket& packet, Time now, Time arrived);
    bool InWindow(const InputPacket& packet) const;
    // The other side's shown tick: what it claims, raised to what its own frames prove.
    long long ClaimedTick(const InputPacket& packet) const;
    // A phase before play, or a match held still, past its time.
    void CheckDeadlines(Time now);
    void TakeFrames(const InputPacket& packet, Time arrived);
    void OnFarewell(const Farewell& farewell, Time now);
    void OnReport(const DesyncReport& report, Time now);

    // What is due by now in the phase the session is in.
    void RunPhase(Time now);
    Time NextWake(Time now) const;
    bool Talking() const { return phase_ >= Phase::Measuring && phase_ <= Phase::Reporting; }
    void SendInput(Time now);
    void FillFrames(InputPacket& packet, Time now);
    void BeginCountdown(Time startAt, Time now);
    // Counts down to `at` (or to a later end already agreed) before play goes on, after an
    // interruption on either side.
    void Resume(Time at, Time now);
    // The countdown's due work: the side behind runs up to the agreed tick. Returns whether the
    // countdown is over, and play goes on.
    bool CountDown(Time now);
    void RunTicks(Time now);
    bool CanRunTick() const;
    void RunTick(Time now);
    // Compares the other side's hash of a tick with ours, if still kept; false on a desync.
    bool SameHash(long long tick, std::uint64_t theirs, Time now);
    void CheckHashes(Time now);
    void FoundDesync(long long tick, Time now);
    void FinishLeaving(Time now);
    void End(Ending ending, std::optional<Notice> notice);
    void Tell(const Notice& notice) { notices_.push_back(notice); }
    // A notice of what happened, about this side's opponent.
    Notice About(Notice::What what) const;
    // A refused handshake, with both sides' protocol and engine.
    Notice DifferentBuild(const Build& theirs) const;

    PeerOptions options_;
    replay::MatchListener* confirmed_;
    CueSink* cues_;
    FrameLog* log_;
    PeerStats stats_;
    TimeSync sync_;
    Connection connection_;
    Phase phase_ = Phase::Waiting;
    bool heldUp_ = false;  // the match has waited on the other side past InterruptedAfter
    // The countdown after an interruption: when it ends, and the tick both sides go on from, the
    // later of their shown ones.
    std::optional<Time> resumeAt_;
    long long resumeTick_ = 0;
    long long theirTick_ = 0;  // the other side's shown tick, as ClaimedTick believes it
    Ending ending_ = Ending::None;
    Time phaseSince_{};
    std::deque<Notice> notices_;

    std::unique_ptr<Rollback> rollback_;
    int delay_ = 0;
    Time startAt_{};
    Time nextTickAt_{};
    Time lastTickAt_{};     // when the last tick ran, or the countdown that play went on from ended
    Time movedAt_{};        // when the last tick ran, or the link came back from silence
    bool stalled_ = false;  // a tick is due and waits for the other side's frames
    Time nextSyncSample_{};
    std::deque<Push> pending_;
    long long loggedSent_ = 0;

    struct RemoteHash {
        long long tick = -1;
        std::uint64_t hash = 0;
    };
    std::array<RemoteHash, History> remoteHashes_{};
    long long checkedUpTo_ = 0;
    std::optional<DesyncDump> desync_;

    std::optional<long long> myLast_;  // the last frame each side has, once leaving
    std::optional<long long> theirLast_;
    bool opponentLeft_ = false;
};

}  // namespace vandrel::online
