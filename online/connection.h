#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

#include "online/defaults.h"
#include "online/notice.h"
#include "online/protocol.h"
#include "online/seal.h"
#include "online/time_sync.h"
#include "online/transport.h"

namespace vandrel::online {

// Without packets for this long the session is interrupted.
inline constexpr Millis InterruptedAfter{500};

// What the connection counts of its packets: those dropped unread or unapplied, and those sent.
struct LinkStats {
    std::array<long long, DropKinds> dropped{};
    long long packetsSent = 0;  // the session's own, without the transport's
    long long bytesSent = 0;

    void Dropped(Drop why) { ++dropped[static_cast<std::size_t>(why)]; }
};

struct LinkOptions {
    Role role = Role::Host;
    Millis timeout = DefaultTimeout;
    Build build;  // what the greeting advertises
    std::uint64_t nonce = 0;
    // What a build that is not the game does to each input packet before it is sealed.
    std::function<void(InputPacket&)> alterSent;
};

// What the connection hands up to its session.
struct LinkEvent {
    enum class Kind : std::uint8_t {
        Connected,    // the transport reached the other side: the greetings begin
        Open,         // both greetings agreed
        Refused,      // by either side: `busy`, or `theirs` is another build
        TurnedAway,   // a further opponent tried this host
        Closed,       // the other side closed the connection, saying `code`
        Received,     // a message past the greetings, which came at `arrived`
        Interrupted,  // nothing came for InterruptedAfter
        Resumed,      // something came again
        TimedOut,     // nothing came for the timeout
    };
    Kind kind = Kind::Received;
    // The connection's own copy, good until its next event: a packet is decoded once and read
    // where it lies.
    const Message* message = nullptr;
    Time arrived{};
    CloseCode code = CloseCode::None;
    bool busy = false;
    Build theirs{};
};

// The one connection to the opponent, on its transport: the greetings and a refusal, which
// agree the session's keys, every later packet sealed with them both ways, each packet's
// sequence, echo and acknowledgement, the round trips it gives the time sync, and silence,
// which first interrupts and then times out. Only a packet that opens counts as heard. The session
// reads its events in turn and fills in what an input packet says of the match.
class Connection {
  public:
    Connection(Transport& transport, LinkOptions options, TimeSync& sync, LinkStats& stats);

    // The clock starts, and the silence with it, at the session's first poll.
    bool Started() const { return epoch_.has_value(); }
    void Start(Time now);
    // The next event from the transport, without waiting.
    std::optional<LinkEvent> Next(Time now);
    // Whether the silence has lasted long enough for the next word of it.
    std::optional<LinkEvent> Silence(Time now);

    // An input packet the session found in its window: its sequence, round trip and
    // acknowledgement count.
    void Take(const InputPacket& packet, Time arrived);
    // Sends what the session filled in, with this side's sequence, clock and echo.
    void SendInput(InputPacket& packet, Time now);
    void SendReliable(const Message& message);
    // Ends the connection once what is queued has gone, unless the other side ended it.
    void Close(CloseCode code);

    // This side's clock in milliseconds, and a time of the other side's clock on ours.
    std::uint32_t ClockMs(Time now) const;
    Time FromTheirClock(std::uint32_t theirMs) const;

    bool Interrupted() const { return interrupted_; }
    // Whether the opponent was found but the transport never reached it: no path between the
    // two opened.
    bool Unreached() const { return paired_ && !reached_; }
    Time LastSent() const { return lastSent_; }
    long long TheirAck() const { return theirAck_; }
    std::uint64_t TheirNonce() const { return theirNonce_; }
    bool StampsArrivals() const { return transport_.StampsArrivals(); }
    TransportCounts Counts() const { return transport_.Counts(); }

  private:
    enum class State : std::uint8_t { Waiting, Greeting, Open, Closed };

    // When the message in received_ came, and on which connection.
    struct Heard {
        Time arrived;
        std::uint32_t from = 0;
    };

    std::optional<LinkEvent> Handle(TransportEvent& event, Time now);
    std::optional<LinkEvent> Disconnected(CloseCode code);
    void Paired(Time now);
    // The message of a packet into received_, opened with the seal once there is one; counts
    // what it drops.
    bool Open(const TransportEvent& event);
    std::optional<LinkEvent> Receive(const Heard& heard);
    std::optional<LinkEvent> Greeted(const Greeting& greeting, std::uint32_t from);
    std::optional<LinkEvent> Refused(const Refusal& refusal);
    bool Accepts(const Message& message);
    Greeting OurGreeting(bool reply) const;
    void Send(Channel channel, const Message& message);

    Transport& transport_;
    LinkOptions options_;
    TimeSync& sync_;
    LinkStats& stats_;
    State state_ = State::Waiting;
    bool closedByPeer_ = false;
    bool paired_ = false;   // the transport said the opponent was found
    bool reached_ = false;  // the transport connected to the other side
    std::optional<Time> epoch_;
    Time lastHeard_{};
    Time lastSent_{};
    bool interrupted_ = false;
    // A packet that ended an interruption, read after the word that it did.
    std::optional<Heard> held_;
    std::variant<Message, Drop> received_;
    std::uint64_t theirNonce_ = 0;
    KeyPair keys_;
    std::optional<Seal> seal_;

    std::uint32_t sequence_ = 0;
    std::uint32_t theirSequence_ = 0;  // the other side's latest
    std::uint32_t echo_ = 0;
    Time echoReceived_{};
    long long theirAck_ = 0;  // the other side has our frames up to here
};

}  // namespace vandrel::online
