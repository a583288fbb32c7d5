// One connection on a transport the test feeds by hand, as the joiner would with its own keys:
// the greetings and a refusal, the packets it drops before the session sees them, and silence.
#include "online/connection.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "online/seal.h"

namespace vandrel::online {
namespace {

using namespace std::chrono_literals;
using Kind = LinkEvent::Kind;

constexpr Build Ours{ProtocolVersion, 0x1111};

// Plays the joiner and the wire at once. What the test puts into inbox is what the connection
// reads through Poll, and what the connection sends is decoded at once into sent. Both directions
// are plain until the host's welcome passes through Send; from then on both are sealed with the
// keys agreed there.
class HandFedTransport final : public Transport {
  public:
    void Send(Channel channel, std::span<const std::uint8_t> bytes) override {
        Bytes plain;
        if (seal) {
            plain = std::get<Bytes>(seal->Open(channel, bytes));
        } else {
            std::copy(bytes.begin(), bytes.end(), plain.data.begin());
            plain.size = bytes.size();
        }
        auto decoded = Decode(plain.View());
        const Message& message = std::get<Message>(decoded);
        // The welcome itself travels in the clear, so the seal is made after decoding it. It
        // carries the host's key, which together with the joiner's own keys opens the host's next
        // packet.
        if (const auto* welcome = std::get_if<Greeting>(&message); welcome && welcome->reply) {
            seal = Seal::Agree(Role::Join, keys, welcome->key);
        }
        sent.push_back(message);
    }
    std::optional<TransportEvent> Poll() override {
        if (inbox.empty()) {
            return std::nullopt;
        }
        TransportEvent event = inbox.front();
        inbox.pop_front();
        return event;
    }
    void Disconnect(CloseCode) override {}
    TransportCounts Counts() const override { return {}; }

    void Say(TransportEvent::Kind kind) {
        TransportEvent event;
        event.kind = kind;
        inbox.push_back(event);
    }
    void Connect() { Say(TransportEvent::Kind::Connected); }
    // Sealed once the host's welcome has come.
    void Receive(const Message& message) {
        TransportEvent event;
        event.channel =
            std::holds_alternative<InputPacket>(message) ? Channel::Unreliable : Channel::Reliable;
        Encode(message, event.bytes);
        if (seal) {
            // Close writes into event.bytes, so it reads from a copy.
            const Bytes plain = event.bytes;
            seal->Close(event.channel, plain.View(), event.bytes);
        }
        inbox.push_back(event);
    }
    Greeting Hello(const Build& build) const {
        return Greeting{false, build.protocol, build.engine, 9, keys.Public()};
    }

    std::deque<TransportEvent> inbox;
    std::vector<Message> sent;
    KeyPair keys;
    std::optional<Seal> seal;
};

// Members are built in the order they are declared, and connection is handed transport, sync and
// stats, so these must come before it. The 10 s in its options is the timeout the silence tests
// count to.
struct Host {
    HandFedTransport transport;
    TimeSync sync;
    LinkStats stats;
    Connection connection{transport, LinkOptions{Role::Host, 10s, Ours, 7, {}}, sync, stats};
    Time start{};

    Host() { connection.Start(start); }
    // Reads the waiting packets first and asks about silence after, both as of the same moment, so
    // a packet read now ends a silence before it can be reported. The time is an offset from
    // start, not a step from the last call.
    std::vector<Kind> Events(Millis at) {
        std::vector<Kind> kinds;
        while (auto event = connection.Next(start + at)) {
            kinds.push_back(event->kind);
        }
        while (auto event = connection.Silence(start + at)) {
            kinds.push_back(event->kind);
            if (event->kind == Kind::TimedOut) {
                break;  // the session ends here
            }
        }
        return kinds;
    }
    long long Dropped(Drop why) const { return stats.dropped[static_cast<std::size_t>(why)]; }
};

InputPacket Input(std::uint32_t sequence) {
    InputPacket p;
    p.sequence = sequence;
    return p;
}

TEST(Connection, GreetingsOpenItOrRefuseAnotherBuild) {
    struct Case {
        const char* what;
        Build theirs;
        Kind ends;
    };
    for (const Case& c : {Case{"the same build", Ours, Kind::Open},
                          Case{"another protocol", {ProtocolVersion + 1, 0x1111}, Kind::Refused},
                          Case{"another engine", {ProtocolVersion, 0x2222}, Kind::Refused}}) {
        Host host;
        host.transport.Connect();
        host.transport.Receive(host.transport.Hello(c.theirs));
        // A host hears strangers until one greets: its connection opens at the greeting.
        EXPECT_EQ(host.Events(0ms), (std::vector{c.ends})) << c.what;
        ASSERT_EQ(host.transport.sent.size(), 1U) << c.what;
        if (c.ends == Kind::Open) {
            EXPECT_TRUE(std::get<Greeting>(host.transport.sent[0]).reply) << c.what;
            EXPECT_EQ(host.connection.TheirNonce(), 9U) << c.what;
        } else {
            const Refusal& refusal = std::get<Refusal>(host.transport.sent[0]);
            EXPECT_EQ(refusal.version, Ours.protocol) << c.what;
            EXPECT_EQ(refusal.fingerprint, Ours.engine) << c.what;
        }
    }
}

TEST(Connection, DropsInputsBeforeTheGreetingsAndInputsSeenBefore) {
    Host host;
    host.transport.Connect();
    host.transport.Receive(Input(1));  // before the greetings
    host.transport.Receive(host.transport.Hello(Ours));
    EXPECT_EQ(host.Events(0ms), (std::vector{Kind::Open}));
    EXPECT_EQ(host.Dropped(Drop::Unexpected), 1);
    host.transport.Receive(host.transport.Hello(Ours));  // once is enough
    EXPECT_TRUE(host.Events(0ms).empty());
    EXPECT_EQ(host.Dropped(Drop::Unexpected), 2);

    host.transport.Receive(Input(5));
    // Next is called directly because Events keeps the kinds and throws the messages away, and
    // Take needs the packet.
    auto event = host.connection.Next(host.start);
    ASSERT_TRUE(event);
    host.connection.Take(std::get<InputPacket>(*event->message), event->arrived);
    // With 5 taken, a second 5 and the older 4 both count as replayed, though 4 never came before;
    // 6 is new and passes.
    host.transport.Receive(Input(5));
    host.transport.Receive(Input(4));
    host.transport.Receive(Input(6));
    EXPECT_EQ(host.Events(0ms), (std::vector{Kind::Received}));
    EXPECT_EQ(host.Dropped(Drop::Replayed), 2);
}

TEST(Connection, SilenceInterruptsThenTimesOutAndAPacketResumesFirst) {
    Host host;
    EXPECT_TRUE(host.Events(60s).empty()) << "a host with nobody merely waits";
    host.transport.Connect();
    host.transport.Receive(host.transport.Hello(Ours));
    // The greeting is read at 1000 ms, so silence is counted from there: one millisecond short of
    // InterruptedAfter gives nothing, and the limit itself interrupts.
    EXPECT_EQ(host.Events(1000ms), (std::vector{Kind::Open}));
    EXPECT_TRUE(host.Events(1000ms + InterruptedAfter - 1ms).empty());
    EXPECT_EQ(host.Events(1000ms + InterruptedAfter), (std::vector{Kind::Interrupted}));
    EXPECT_TRUE(host.connection.Interrupted());
    host.transport.Receive(Input(1));
    // The packet read at 2000 ms restarts the count, so 12000 ms is exactly the 10 s timeout. No
    // call falls between, which is why both events come together there.
    EXPECT_EQ(host.Events(2000ms), (std::vector{Kind::Resumed, Kind::Received}));
    EXPECT_FALSE(host.connection.Interrupted());
    // Interrupted again, and at the timeout over.
    EXPECT_EQ(host.Events(12000ms), (std::vector{Kind::Interrupted, Kind::TimedOut}));
}

TEST(Connection, AHostWhoseOpponentWasFoundTimesOutUnreachedFromThePairing) {
    Host host;
    EXPECT_TRUE(host.Events(60s).empty()) << "nobody found yet: merely waiting";
    host.transport.Say(TransportEvent::Kind::Paired);
    // The pairing is read at 61 s and the timeout runs from there; the 60 s of waiting before it
    // do not count. So 70 s is 9 s in and still quiet, and 71 s times out, without the Interrupted
    // that a link once open gives first.
    EXPECT_TRUE(host.Events(61s).empty());
    EXPECT_TRUE(host.connection.Unreached());
    // The connection gave up on its paths: the silence, not the close, tells of it.
    host.transport.Say(TransportEvent::Kind::Disconnected);
    EXPECT_TRUE(host.Events(70s).empty());
    EXPECT_EQ(host.Events(71s), (std::vector{Kind::TimedOut}));
    EXPECT_TRUE(host.connection.Unreached());
}

TEST(Connection, AFoundOpponentOnceReachedIsNoLongerUnreached) {
    Host host;
    host.transport.Say(TransportEvent::Kind::Paired);
    host.transport.Connect();
    // Pairing and connecting are both read at 1 s, and neither yields an event. Being connected
    // clears Unreached, but without a greeting the timeout still ends it at 1 + 10 = 11 s.
    EXPECT_TRUE(host.Events(1s).empty());
    EXPECT_FALSE(host.connection.Unreached());
    EXPECT_EQ(host.Events(11s), (std::vector{Kind::TimedOut})) << "greetings that never came";
}

TEST(Connection, ARoundTripIsTimedByTheEchoLessTheTimeTheOtherSideHeldIt) {
    Host host;
    host.transport.Connect();
    host.transport.Receive(host.transport.Hello(Ours));
    host.Events(0ms);
    InputPacket ours;
    host.connection.SendInput(ours, host.start + 100ms);  // our clock reads 101
    InputPacket theirs = Input(1);
    theirs.echo = ours.sentAt;
    theirs.held = 15;
    theirs.sentAt = 5000;
    host.connection.Take(theirs, host.start + 180ms);  // 80 ms later, 15 of them held there
    // From 101 to 181 is 80 ms, less the 15 held gives 65. Half of that in whole milliseconds, 32,
    // is the one-way time in the offset: 5032 - 181 = 4851.
    EXPECT_EQ(host.sync.RoundTrip(), 65ms);
    // Their clock read 5000 some 32 ms before ours read 181.
    EXPECT_EQ(host.sync.ClockOffset(), 5000 + 32 - 181);
    // Our next packet echoes theirs, saying how long we held it.
    InputPacket next;
    // Theirs was taken at 180 ms and this leaves at 200 ms, so it was held for 20. The sequence
    // counts the inputs sent from 1, and the welcome is not among them.
    host.connection.SendInput(next, host.start + 200ms);
    EXPECT_EQ(next.echo, 5000U);
    EXPECT_EQ(next.held, 20);
    EXPECT_EQ(next.sequence, 2U);
}

}  // namespace
}  // namespace vandrel::online
