#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "online/frame.h"
#include "online/wire.h"
#include "online/world.h"

namespace vandrel::online {

// Raised whenever a message of either channel changes its meaning; both sides must agree.
inline constexpr std::uint32_t ProtocolVersion = 3;
// An input packet carries at most this many frames; a side with more unacknowledged sends the
// oldest ones first.
inline constexpr std::size_t MaxFramesPerPacket = 32;
// The longest message the encoder writes: an input packet with every frame full.
inline constexpr std::size_t LargestMessageBytes =
    43 + MaxFramesPerPacket * (1 + MaxPressesPerFrame);
inline constexpr std::size_t PublicKeyBytes = 32;
using PublicKey = std::array<std::uint8_t, PublicKeyBytes>;

// The unreliable stream, sent at each tick and half a tick later: the sender's frames the
// other side has not acknowledged, its acknowledgement of the other's, its clock for the round
// trip and the time sync, its last confirmed tick with the hash of that state, and when its
// countdown after an interruption ends, if one runs.
struct InputPacket {
    std::uint32_t sequence = 0;  // counts the sender's packets from 1
    std::uint32_t tick = 0;      // the sender's shown tick
    std::uint8_t sinceTick = 0;  // milliseconds since that tick ran, at most 255
    std::uint32_t sentAt = 0;    // the sender's clock, in milliseconds
    std::uint32_t echo = 0;      // the sentAt of the last packet the sender received
    std::uint16_t held = 0;      // milliseconds between receiving that packet and sending this
    std::uint16_t resumeIn = 0;  // milliseconds from sentAt to the end of that countdown; 0: none
    std::uint32_t ack = 0;       // the sender has every frame of the receiver up to this tick
    std::uint32_t confirmed = 0;
    std::uint64_t hash = 0;  // of the state after the confirmed tick
    std::uint32_t firstFrame = 0;
    std::uint8_t frameCount = 0;
    std::array<Frame, MaxFramesPerPacket> frames{};
};

// The reliable channel's messages: the handshake, the start, the leave and a desync report.
struct Greeting {
    bool reply = false;  // the host's welcome, else the joiner's hello
    std::uint32_t version = 0;
    std::uint64_t fingerprint = 0;
    std::uint64_t nonce = 0;
    PublicKey key{};  // this side's half of the session's keys
};
enum class RefuseReason : std::uint8_t { DifferentBuild = 1, Busy = 2 };
struct Refusal {
    RefuseReason reason = RefuseReason::DifferentBuild;
    std::uint32_t version = 0;  // the refusing side's own, for the message
    std::uint64_t fingerprint = 0;
};
struct StartAt {
    std::uint32_t hostClock = 0;  // tick 0, on the host's clock in milliseconds
};
struct Farewell {
    bool reply = false;  // the answer to the other side's leave
    std::uint32_t lastFrame = 0;
};
struct DesyncReport {
    std::uint32_t tick = 0;
    WorldState state;
};

using Message = std::variant<InputPacket, Greeting, Refusal, StartAt, Farewell, DesyncReport>;

// Why a packet was dropped instead of applied.
// Unauthentic: a sealed packet that does not open with the session's keys.
enum class Drop : std::uint8_t {
    Malformed,
    Oversized,
    Replayed,
    OutOfWindow,
    Unexpected,
    Unauthentic
};
inline constexpr std::size_t DropKinds = 6;

void Encode(const Message& message, Bytes& out);
// A whole message or why there is none: bytes beyond MaxPacketBytes are Oversized unread; an
// unknown kind, a field out of its range, a short or overlong message are Malformed.
std::variant<Message, Drop> Decode(std::span<const std::uint8_t> bytes);

}  // namespace vandrel::online
