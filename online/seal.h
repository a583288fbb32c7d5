#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "online/defaults.h"
#include "online/protocol.h"
#include "online/transport.h"
#include "online/wire.h"

namespace vandrel::online {

// What sealing adds to a message: the counter it goes under, in the clear, and the tag.
inline constexpr std::size_t SealCounterBytes = 8;
inline constexpr std::size_t SealTagBytes = 16;
inline constexpr std::size_t SealOverhead = SealCounterBytes + SealTagBytes;
static_assert(LargestMessageBytes + SealOverhead <= MaxPacketBytes,
              "a sealed message fits in the largest packet");

// One side's key pair for one session, made afresh for each: its public half goes in the
// greeting.
class KeyPair {
  public:
    KeyPair();
    ~KeyPair();
    KeyPair(const KeyPair&) = delete;
    KeyPair& operator=(const KeyPair&) = delete;
    const PublicKey& Public() const { return public_; }

  private:
    friend class Seal;
    PublicKey public_{};
    std::array<std::uint8_t, 32> secret_{};
};

// Every message after the greetings, sealed both ways with the keys the two greetings agreed:
// each direction has its own key, each channel its own counter, which is the nonce, so that a
// message altered, made up without the keys, replayed or moved to the other channel opens to
// nothing. Unreliable messages may come in any order within the last ReplayWindow.
class Seal {
  public:
    static constexpr std::uint64_t ReplayWindow = 64;

    // Nothing when the other side's key is none a real side would send.
    static std::optional<Seal> Agree(Role role, const KeyPair& mine, const PublicKey& theirs);
    ~Seal();
    Seal(Seal&& other) noexcept;
    Seal& operator=(Seal&& other) noexcept;
    Seal(const Seal&) = delete;
    Seal& operator=(const Seal&) = delete;

    void Close(Channel channel, std::span<const std::uint8_t> message, Bytes& out);
    // The message, or why there is none: Unauthentic where the tag does not fit, Replayed where
    // its counter was seen or lies before the window.
    std::variant<Bytes, Drop> Open(Channel channel, std::span<const std::uint8_t> sealed);

  private:
    Seal() = default;
    struct Received {
        std::uint64_t highest = 0;
        std::uint64_t seen = 0;  // bit i: highest - i came
    };
    std::array<std::uint8_t, 32> send_{};
    std::array<std::uint8_t, 32> receive_{};
    std::array<std::uint64_t, 2> sent_{};
    std::array<Received, 2> received_{};
};

}  // namespace vandrel::online
