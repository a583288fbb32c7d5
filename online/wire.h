#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace vandrel::online {

// The most bytes a message of the game may take; anything longer is refused unread.
inline constexpr std::size_t MaxPacketBytes = 512;

// A message as it goes on the wire, in a buffer of fixed size: encoding never allocates.
struct Bytes {
    std::array<std::uint8_t, MaxPacketBytes> data{};
    std::size_t size = 0;

    std::span<const std::uint8_t> View() const { return {data.data(), size}; }
};

// Little-endian numbers into a Bytes; the messages are laid out so that none can overflow it.
class WireWriter {
  public:
    explicit WireWriter(Bytes& out) : out_(out) { out_.size = 0; }
    void Put(std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out_.data[out_.size++] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }
    void U8(std::uint8_t v) { Put(v, 1); }
    void U16(std::uint16_t v) { Put(v, 2); }
    void U32(std::uint32_t v) { Put(v, 4); }
    void U64(std::uint64_t v) { Put(v, 8); }
    void F32(float v) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);  // std::bit_cast, where every target's library has it
        Put(bits, 4);
    }

  private:
    Bytes& out_;
};

// Reads little-endian numbers from untrusted bytes. A read past the end reads 0 and marks the
// whole message bad, so a decoder checks Good() once, after reading everything.
class WireReader {
  public:
    explicit WireReader(std::span<const std::uint8_t> in) : in_(in) {}
    std::uint64_t Take(int bytes) {
        if (in_.size() - at_ < static_cast<std::size_t>(bytes)) {
            good_ = false;
            at_ = in_.size();
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            value |= std::uint64_t{in_[at_++]} << (8 * i);
        }
        return value;
    }
    std::uint8_t U8() { return static_cast<std::uint8_t>(Take(1)); }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Take(2)); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Take(4)); }
    std::uint64_t U64() { return Take(8); }
    float F32() {
        const std::uint32_t bits = U32();
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    void Fail() { good_ = false; }
    // Everything read, nothing missing and nothing left over.
    bool Good() const { return good_ && at_ == in_.size(); }

  private:
    std::span<const std::uint8_t> in_;
    std::size_t at_ = 0;
    bool good_ = true;
};

}  // namespace vandrel::online
