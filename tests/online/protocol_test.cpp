// The packet decoder takes exactly what the encoder writes, and refuses everything else.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "online/protocol.h"

namespace vandrel::online {
namespace {

// Copies only the `size` bytes the encoder wrote, not the whole buffer behind them, so the
// vector's length is the packet's length and the tests can cut, lengthen and compare it.
std::vector<std::uint8_t> Encoded(const Message& message) {
    Bytes bytes;
    Encode(message, bytes);
    return {bytes.data.begin(), bytes.data.begin() + static_cast<long>(bytes.size)};
}

// An input packet with as many frames as fit. Its header fields all hold different values, so a
// decoder that put one in another's place would give other bytes when the message is encoded
// again.
InputPacket FullInput() {
    InputPacket p;
    p.sequence = 7;
    p.tick = 1234;
    p.sinceTick = 17;
    p.sentAt = 99999;
    p.echo = 88888;
    p.held = 12;
    p.resumeIn = 1999;
    p.ack = 1230;
    p.confirmed = 1229;
    p.hash = 0x0123456789abcdefULL;
    p.firstFrame = 1225;
    p.frameCount = MaxFramesPerPacket;
    for (std::size_t i = 0; i < MaxFramesPerPacket; ++i) {
        // Frame i gets i % (MaxPressesPerFrame + 1) presses: none in frame 0, one in frame 1, up
        // to a full frame, then none again. The refusal test counts on the first two frames being
        // so.
        for (std::size_t k = 0; k < i % (MaxPressesPerFrame + 1); ++k) {
            p.frames[i].Add(static_cast<Push>((i + k) % PushKinds));
        }
    }
    return p;
}

// A greeting's public key, its bytes counting up from `first`.
PublicKey Key(std::uint8_t first) {
    PublicKey key;
    for (std::uint8_t& byte : key) {
        byte = first++;
    }
    return key;
}

// Messages are compared by their bytes: each is encoded, decoded and encoded again, and both
// encodings must match. A field the encoder left out altogether would not show up this way, which
// is why the frames are also compared directly at the end.
TEST(Protocol, EveryMessageComesBackAsItWent) {
    WorldState state;
    state.match.Blue = Player{1.5F, -2.25F, 15, -0.5F, -32768};
    state.match.Red = Player{400, 366, 0, 0, 200};
    state.redWins = true;
    // This value needs all 64 bits, and the tick count below is more than a signed 32-bit number
    // holds (2147483647), so a field written too narrow would come back changed.
    state.draws = 0xfeedfacecafebeefULL;
    state.ticks = 4000000000LL;
    const std::vector<Message> messages = {
        FullInput(),
        InputPacket{},
        Greeting{false, ProtocolVersion, 0x1111, 0x2222, Key(1)},
        Greeting{true, 9, 0x3333, 0x4444, Key(200)},
        Greeting{false, 1, 0x3333, 0x4444},  // as the builds before the keys greet
        Refusal{RefuseReason::DifferentBuild, 3, 0x5555},
        Refusal{RefuseReason::Busy, 1, 0},
        StartAt{123456},
        Farewell{false, 77},
        Farewell{true, 78},
        DesyncReport{41, state},
    };
    for (const Message& message : messages) {
        const auto bytes = Encoded(message);
        // ASSERT rather than EXPECT, here and below: std::get would throw on a packet that was
        // dropped, so the test stops with the packet's kind, its first byte, in the message.
        ASSERT_LE(bytes.size(), MaxPacketBytes);
        const auto decoded = Decode(bytes);
        ASSERT_TRUE(std::holds_alternative<Message>(decoded)) << "kind " << int(bytes[0]);
        EXPECT_EQ(Encoded(std::get<Message>(decoded)), bytes) << "kind " << int(bytes[0]);
    }
    const auto full = std::get<InputPacket>(std::get<Message>(Decode(Encoded(FullInput()))));
    for (std::size_t i = 0; i < MaxFramesPerPacket; ++i) {
        EXPECT_EQ(full.frames[i], FullInput().frames[i]) << "frame " << i;
    }
}

// Most cases start from a packet the decoder accepts and change one thing in it, so that the
// refusal comes from that change and not from some other damage.
TEST(Protocol, RefusesWhatTheEncoderNeverWrites) {
    const auto input = Encoded(FullInput());
    // A greeting is taken with or without a key, so both forms are needed: one byte short of
    // either length must be refused, not read as the other form.
    const auto greeting = Encoded(Greeting{false, 1, 2, 3});
    const auto keyed = Encoded(Greeting{false, 1, 2, 3, Key(5)});
    const auto refusal = Encoded(Refusal{RefuseReason::Busy, 1, 2});
    const auto report = Encoded(DesyncReport{});
    // Offsets in an input packet: the first frame's tick, the frame count, the first frame's
    // press count. The second frame of FullInput holds one press, two bytes further.
    constexpr std::size_t FirstFrameAt = 38;
    // The first frame's tick takes four bytes, 38 to 41, so the count of frames follows at 42 and
    // the first frame's press count at 43. That frame is empty, so the second frame's count is at
    // 44 and its one press at 45, which is FirstPressesAt + 2. A change to the packet's layout
    // must move these offsets too.
    constexpr std::size_t FrameCountAt = 42;
    constexpr std::size_t FirstPressesAt = 43;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        Drop drop;
    };
    // The helpers take the packet by value, so the good ones above stay as they are for the next
    // case. `at` throws if an offset lies outside the packet, where plain indexing would write
    // past its end.
    auto edited = [](std::vector<std::uint8_t> bytes, std::size_t at, std::uint8_t value) {
        bytes.at(at) = value;
        return bytes;
    };
    auto cut = [](std::vector<std::uint8_t> bytes, std::size_t size) {
        bytes.resize(size);
        return bytes;
    };
    auto longer = [](std::vector<std::uint8_t> bytes) {
        bytes.push_back(0);
        return bytes;
    };
    // Clears all four bytes of the first frame's tick, leaving the count and the presses alone.
    // Ticks count from 1, so a frame for tick 0 belongs to no tick.
    auto fromTickZero = input;
    std::fill_n(fromTickZero.begin() + FirstFrameAt, 4, 0);
    const std::vector<Case> cases = {
        {"nothing", {}, Drop::Malformed},
        {"an unknown kind", {0x00, 1, 2, 3}, Drop::Malformed},
        {"a kind past the last", {0x09}, Drop::Malformed},
        {"an input cut short", cut(input, input.size() - 1), Drop::Malformed},
        {"an input with a byte more", longer(input), Drop::Malformed},
        {"more frames than a packet holds", edited(input, FrameCountAt, MaxFramesPerPacket + 1),
         Drop::Malformed},
        {"frames from tick 0", fromTickZero, Drop::Malformed},
        {"more presses than a frame holds", edited(input, FirstPressesAt, MaxPressesPerFrame + 1),
         Drop::Malformed},
        {"a press that is no press", edited(input, FirstPressesAt + 2, PushKinds), Drop::Malformed},
        {"a greeting cut short", cut(greeting, greeting.size() - 1), Drop::Malformed},
        {"a greeting's key cut short", cut(keyed, keyed.size() - 1), Drop::Malformed},
        {"a greeting with a key of nothing",
         [&] {
             auto bytes = keyed;
             // The key is the greeting's tail, so counting PublicKeyBytes back from the end leaves
             // the fields before it untouched.
             std::fill(bytes.end() - PublicKeyBytes, bytes.end(), 0);
             return bytes;
         }(),
         Drop::Malformed},
        {"a refusal for no reason", edited(refusal, 1, 0), Drop::Malformed},
        {"a report with a picture neither shown nor hidden", edited(report, report.size() - 14, 2),
         Drop::Malformed},
        {"more than a packet may be", std::vector<std::uint8_t>(MaxPacketBytes + 1, 1),
         Drop::Oversized},
    };
    // The reason is checked as well as the refusal: a packet over the size limit must come back as
    // Oversized, and the rest as Malformed.
    for (const Case& c : cases) {
        const auto decoded = Decode(c.bytes);
        ASSERT_TRUE(std::holds_alternative<Drop>(decoded)) << c.what;
        EXPECT_EQ(std::get<Drop>(decoded), c.drop) << c.what;
    }
}

}  // namespace
}  // namespace vandrel::online
