// Sealed packets open only as they were sealed: once, under the other side's key, on their
// channel, in any order within the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "online/seal.h"

namespace vandrel::online {
namespace {

struct Sides {
    KeyPair hostKeys, joinKeys;
    Seal host = *Seal::Agree(Role::Host, hostKeys, joinKeys.Public());
    Seal join = *Seal::Agree(Role::Join, joinKeys, hostKeys.Public());
};

const std::vector<std::uint8_t> Message = {1, 2, 3, 4, 5, 6, 7, 8, 9};

Bytes Sealed(Seal& seal, Channel channel = Channel::Unreliable) {
    Bytes out;
    seal.Close(channel, Message, out);
    return out;
}

std::optional<Drop> Refused(Seal& seal, const Bytes& bytes, Channel channel = Channel::Unreliable) {
    auto opened = seal.Open(channel, bytes.View());
    if (const Drop* drop = std::get_if<Drop>(&opened)) {
        return *drop;
    }
    const Bytes& message = std::get<Bytes>(opened);
    EXPECT_EQ(std::vector<std::uint8_t>(message.data.begin(), message.data.begin() + message.size),
              Message);
    return std::nullopt;
}

TEST(Seal, OpensBothWaysAndHidesTheMessage) {
    Sides sides;
    const Bytes toJoin = Sealed(sides.host);
    EXPECT_EQ(toJoin.size, Message.size() + SealOverhead);
    EXPECT_EQ(std::search(toJoin.data.begin(), toJoin.data.begin() + toJoin.size, Message.begin(),
                          Message.end()),
              toJoin.data.begin() + toJoin.size);
    EXPECT_EQ(Refused(sides.join, toJoin), std::nullopt);
    EXPECT_EQ(Refused(sides.host, Sealed(sides.join, Channel::Reliable), Channel::Reliable),
              std::nullopt);
}

TEST(Seal, RefusesWhatWasChangedMadeUpOrMoved) {
    Sides sides;
    const Bytes good = Sealed(sides.join);
    for (std::size_t at = 0; at < good.size; ++at) {
        SCOPED_TRACE("byte " + std::to_string(at));
        Bytes changed = good;
        changed.data[at] ^= 0x20;
        // The counter itself is the nonce: a changed counter opens to nothing as well.
        EXPECT_EQ(Refused(sides.host, changed), Drop::Unauthentic);
    }
    Bytes cut = good;
    cut.size = SealOverhead - 1;
    EXPECT_EQ(Refused(sides.host, cut), Drop::Unauthentic);
    // Its own message back, another session's, and the other channel's.
    EXPECT_EQ(Refused(sides.join, Sealed(sides.join)), Drop::Unauthentic);
    Sides others;
    EXPECT_EQ(Refused(sides.host, Sealed(others.join)), Drop::Unauthentic);
    EXPECT_EQ(Refused(sides.host, good, Channel::Reliable), Drop::Unauthentic);
    EXPECT_EQ(Refused(sides.host, good), std::nullopt);
}

TEST(Seal, TakesEachOnceInAnyOrderWithinTheWindow) {
    Sides sides;
    std::vector<Bytes> sent;
    for (std::uint64_t i = 0; i < Seal::ReplayWindow + 10; ++i) {
        sent.push_back(Sealed(sides.join));
    }
    // The tenth first, then the five before it backwards, each once.
    EXPECT_EQ(Refused(sides.host, sent[9]), std::nullopt);
    for (int i = 8; i >= 4; --i) {
        EXPECT_EQ(Refused(sides.host, sent[static_cast<std::size_t>(i)]), std::nullopt);
        EXPECT_EQ(Refused(sides.host, sent[static_cast<std::size_t>(i)]), Drop::Replayed);
    }
    EXPECT_EQ(Refused(sides.host, sent[9]), Drop::Replayed);
    // The last, and then what lies beyond the window behind it.
    EXPECT_EQ(Refused(sides.host, sent.back()), std::nullopt);
    EXPECT_EQ(Refused(sides.host, sent[3]), Drop::Replayed);
    EXPECT_EQ(Refused(sides.host, sent[sent.size() - Seal::ReplayWindow]), std::nullopt);
}

TEST(Seal, RefusesAKeyNoSideWouldSend) {
    KeyPair mine;
    EXPECT_FALSE(Seal::Agree(Role::Host, mine, PublicKey{}));
}

}  // namespace
}  // namespace vandrel::online
