#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "online/protocol.h"
#include "online/rollback.h"
#include "online/seal.h"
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

// The defaults of the game.
inline constexpr Millis DefaultTimeout{10000};
inline constexpr Millis StartCountdown{3000};
// Without packets for this long the banner says the game is interrupted.
inline constexpr Millis InterruptedAfter{500};
inline constexpr int MaxDelay = 4;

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

struct PeerStats {
    std::array<long long, DropKinds> dropped{};
    long long ticks = 0;
    long long stalls = 0;     // tick slots that waited for the other side's frames
    long long syncHolds = 0;  // whole ticks held for being more than two ahead
    long long stretched = 0;  // ticks run long to let the other side catch up
    long long hashesCompared = 0;
    long long syncSeconds = 0;  // seconds of play sampled, and those within one tick
    long long syncSecondsWithin = 0;
    long long pressesDropped = 0;  // beyond what waits for the next frames
    long long packetsSent = 0;     // the session's own, without the transport's
    long long bytesSent = 0;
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

// One side of an online match on a transport: the handshake, the frames both ways, rollback,
// time sync, hashes and the leave. The caller runs Poll on its loop, with its own clock, and
// passes on the local player's presses.
class Peer {
  public:
    Peer(Transport& transport, PeerOptions options, StreamListener* confirmed = nullptr,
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
    bool Interrupted() const { return interrupted_; }
    // The next line for the banner and standard error, in order.
    std::optional<std::string> TakeNotice();

    // The match, from the countdown on.
    const Rollback* Match() const { return rollback_.get(); }
    long long ShownTick() const { return rollback_ ? rollback_->Shown() : 0; }
    int Delay() const { return delay_; }
    std::optional<Millis> RoundTrip() const { return sync_.RoundTrip(); }
    Time StartsAt() const { return startAt_; }
    const PeerStats& Stats() const { return stats_; }
    const TimeSync& Sync() const { return sync_; }
    const std::optional<DesyncDump>& Desync() const { return desync_; }
    TransportCounts Counts() const { return transport_.Counts(); }

  private:
    void Handle(const TransportEvent& event, Time now);
    // The message in a packet, opened with the session's seal once there is one.
    std::variant<Message, Drop> Open(const TransportEvent& event);
    void HandleMessage(const Message& message, Time now, Time arrived, std::uint32_t from);
    void OnGreeting(const Greeting& greeting, Time now, std::uint32_t from);
    void OnInput(const InputPacket& packet, Time now, Time arrived);
    void OnFarewell(const Farewell& farewell, Time now);
    void OnReport(const DesyncReport& report, Time now);
    void Dropped(Drop why) { ++stats_.dropped[static_cast<std::size_t>(why)]; }

    void SendReliable(const Message& message);
    void Send(Channel channel, const Message& message);
    void Closed(const TransportEvent& event, Time now);
    void CheckQuiet(Time now);
    // The other side's shown tick: what it claims, raised to what its own frames prove.
    long long ClaimedTick(const InputPacket& p) const;
    void SendInput(Time now);
    void BeginCountdown(Time startAt, Time now);
    void RunTicks(Time now);
    bool CanRunTick() const;
    void RunTick(Time now);
    void CheckHashes(Time now);
    void FoundDesync(long long tick, Time now);
    void FinishLeaving(Time now);
    void End(Ending ending, std::string notice, Time now);
    void Notice(std::string line) { notices_.push_back(std::move(line)); }
    std::uint32_t ClockMs(Time now) const;
    // The message of a refused handshake, with both sides' protocol and engine.
    std::string DifferentBuild(std::uint32_t version, std::uint64_t fingerprint) const;
    std::string Opponent() const { return LocalSeat() == Seat::Blue ? "Red" : "Blue"; }

    Transport& transport_;
    PeerOptions options_;
    StreamListener* confirmed_;
    CueSink* cues_;
    FrameLog* log_;
    Phase phase_;
    Ending ending_ = Ending::None;
    std::deque<std::string> notices_;
    std::optional<Time> epoch_;
    TimeSync sync_;
    PeerStats stats_;

    std::uint64_t theirNonce_ = 0;
    KeyPair keys_;
    std::optional<Seal> seal_;
    Time phaseSince_{};
    Time lastHeard_{};
    Time lastSent_{};
    bool interrupted_ = false;

    std::unique_ptr<Rollback> rollback_;
    int delay_ = 0;
    Time startAt_{};
    Time nextTickAt_{};
    Time lastTickAt_{};
    bool stalled_ = false;  // a tick is due and waits for the other side's frames
    std::deque<Push> pending_;

    std::uint32_t sequence_ = 0;
    std::uint32_t lastSequence_ = 0;  // the other side's latest
    std::uint32_t echo_ = 0;
    Time echoReceived_{};
    long long peerAck_ = 0;  // the other side has our frames up to here
    long long loggedSent_ = 0;
    struct RemoteHash {
        long long tick = -1;
        std::uint64_t hash = 0;
    };
    std::array<RemoteHash, History> remoteHashes_{};
    long long checkedUpTo_ = 0;

    std::optional<long long> myLast_;  // the last frame each side has, once leaving
    std::optional<long long> theirLast_;
    bool opponentLeft_ = false;
    bool closedByPeer_ = false;
    std::optional<DesyncDump> desync_;
    Time nextSyncSample_{};
};

}  // namespace vandrel::online
