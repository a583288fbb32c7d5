// A host's whole session fed fuzzed datagrams over the simulated link by a joiner of the
// harness's own, which greets it, agrees the keys and then sends each record of the input,
// sealed or as it is: what the seal and the decoder let through reaches the session, which must
// neither crash nor read out of bounds nor run away, whatever the other side sends.
//
// A record: a byte of flags (bit 0 the reliable channel, bit 1 unsealed, the rest the
// milliseconds to let pass first, in steps of 4), a byte of length, and that many bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "online/peer.h"
#include "online/seal.h"
#include "online/sim_link.h"

namespace {

using namespace vandrel::online;

constexpr std::uint64_t Engine = 0x5eed;
constexpr Millis StepUnit{4};

Bytes Encoded(const Message& message) {
    Bytes bytes;
    Encode(message, bytes);
    return bytes;
}

// The joiner's half: its greeting, and the keys once the host's welcome is in.
struct Joiner {
    KeyPair keys;
    std::optional<Seal> seal;

    void Read(Transport& end) {
        while (const auto event = end.Poll()) {
            if (seal || event->kind != TransportEvent::Kind::Received) {
                continue;
            }
            const auto decoded = Decode(event->bytes.View());
            const auto* message = std::get_if<Message>(&decoded);
            const auto* welcome = message ? std::get_if<Greeting>(message) : nullptr;
            if (welcome != nullptr && welcome->reply) {
                seal = Seal::Agree(Role::Join, keys, welcome->key);
            }
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Time now{};
    SimLink link(LinkShape{}, 1, now);
    PeerOptions options;
    options.fingerprint = Engine;
    options.timeout = Millis(2000);
    options.countdown = Millis(100);
    Peer host(link.Host(), options);
    Joiner joiner;
    Greeting hello{false, ProtocolVersion, Engine, 2, joiner.keys.Public()};
    link.Join().Send(Channel::Reliable, Encoded(hello).View());

    std::span<const std::uint8_t> input(data, size);
    while (input.size() >= 2 && host.GetPhase() != Phase::Ended) {
        const std::uint8_t flags = input[0];
        const std::size_t length = std::min<std::size_t>(input[1], input.size() - 2);
        const auto record = input.subspan(2, length);
        input = input.subspan(2 + length);
        now += StepUnit * (flags >> 2);
        const Channel channel = (flags & 1) != 0 ? Channel::Reliable : Channel::Unreliable;
        if ((flags & 2) == 0 && joiner.seal) {
            Bytes sealed;
            joiner.seal->Close(channel, record.first(std::min(record.size(), LargestMessageBytes)),
                               sealed);
            link.Join().Send(channel, sealed.View());
        } else {
            link.Join().Send(channel, record);
        }
        link.Advance(now);
        host.Poll(now);
        joiner.Read(link.Join());
    }
    return 0;
}
