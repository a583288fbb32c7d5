#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>

#include "online/wire.h"

namespace vandrel::online {

using Clock = std::chrono::steady_clock;
using Time = Clock::time_point;
using Millis = std::chrono::milliseconds;

// A link that cannot be opened, or a connection refused on the way: one line for the player.
class TransportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Inputs go unreliable, every packet repeating what was not acknowledged; the reliable channel
// carries only the handshake, the start, the leave and a desync report.
enum class Channel : std::uint8_t { Unreliable, Reliable };

// Why a connection closed, as the other side said.
enum class CloseCode : std::uint32_t { None = 0, Busy = 1, Leaving = 2 };

struct TransportEvent {
    enum class Kind : std::uint8_t {
        Connected,
        Received,
        Disconnected,
        // A further opponent tried this host and was turned away at once.
        Turned,
        // The opponent was found (a meeting by a code paired the two): the connection to it is
        // in the making, and its silence counts from here.
        Paired,
    };
    Kind kind = Kind::Received;
    Channel channel = Channel::Unreliable;
    Bytes bytes;             // at most MaxPacketBytes of what arrived
    bool oversized = false;  // more arrived than that, and none of it is kept
    CloseCode code = CloseCode::None;
    // Which connection it came on: a host hears each stranger that connects, until one greets
    // and is chosen (Transport::Choose).
    std::uint32_t from = 0;
    // When the datagram reached this machine, where the transport can tell: a loop that reads
    // packets only at its own wakes still times the link by when they came.
    std::optional<Time> arrived;
};

struct TransportCounts {
    long long packetsSent = 0;
    long long packetsReceived = 0;
    long long bytesSent = 0;  // as the link carries them, with the transport's own headers
    long long bytesReceived = 0;
};

// One connection to the one opponent: ENet in the game, a simulated link in the tests.
class Transport {
  public:
    virtual ~Transport() = default;
    virtual void Send(Channel channel, std::span<const std::uint8_t> bytes) = 0;
    // The next event, without waiting.
    virtual std::optional<TransportEvent> Poll() = 0;
    // Closes the connection once what is queued has gone.
    virtual void Disconnect(CloseCode code) = 0;
    virtual TransportCounts Counts() const = 0;
    // Whether every Received event carries its arrival time.
    virtual bool StampsArrivals() const { return false; }
    // The connection that greeted, as the one opponent: every other is turned away.
    virtual void Choose(std::uint32_t from) { (void)from; }
    // Whether the other side's word that it closes the connection is taken. That word carries
    // no seal: once the session has one, it is taken only after a sealed farewell.
    virtual void TrustClose(bool trust) { (void)trust; }
};

}  // namespace vandrel::online
