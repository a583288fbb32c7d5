// Two WebRTC transports in one process, meeting directly (no meeting service) with host
// candidates on the loopback alone: what the session relies on of the link.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "online/enet_transport.h"
#include "online/webrtc/webrtc_transport.h"

namespace vandrel::online {
namespace {

using namespace std::chrono_literals;

constexpr auto Bound = 20s;  // for anything on the loopback, far beyond its milliseconds

// The fixture stands in for the meeting service. Connect hands the offer and answer across as
// strings, and Exchange then carries candidates between the two transports and moves their events
// into events_, which Saw and Next read. A test calls Connect before it sends anything.
class WebrtcTransportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        library_ = WebrtcLibrary::Load(VANDREL_WEBRTC_LIBRARY);
        WebrtcOptions options;
        options.loopbackOnly = true;
        offerer_ = std::make_unique<WebrtcTransport>(library_, options);
        answerer_ = std::make_unique<WebrtcTransport>(library_, options);
    }

    // Passes each side's candidates to the other and polls both until `done` holds.
    template <typename Done>
    void Exchange(Done done) {
        const auto until = Clock::now() + Bound;
        // The condition is checked before each round, not within it, so both sides are served in
        // every round begun, and a condition that already holds polls nothing.
        while (!done()) {
            ASSERT_LT(Clock::now(), until) << "nothing came on the loopback";
            for (auto [from, to] : {std::pair{offerer_.get(), answerer_.get()},
                                    std::pair{answerer_.get(), offerer_.get()}}) {
                while (const auto candidate = from->TakeCandidate()) {
                    to->AddCandidate(*candidate);
                }
                while (auto event = from->Poll()) {
                    events_[from == offerer_.get() ? 0 : 1].push_back(std::move(*event));
                }
                // Each side waits a millisecond at most, which keeps the loop from spinning
                // without leaving the other side unserved for long.
                from->Wait(1ms);
            }
        }
    }

    bool Saw(int side, TransportEvent::Kind kind) const {
        for (const auto& event : events_[side]) {
            if (event.kind == kind) {
                return true;
            }
        }
        return false;
    }

    void Connect() {
        // Both sides hold the other's description before Exchange carries the first candidate,
        // since a candidate can only be used with the description it belongs to.
        const std::string answer = answerer_->AcceptOffer(offerer_->CreateOffer());
        offerer_->AcceptAnswer(answer);
        // One side may report the connection before the other does, and the tests send from
        // either, so both must have reported it.
        Exchange([&] {
            return Saw(0, TransportEvent::Kind::Connected) &&
                   Saw(1, TransportEvent::Kind::Connected);
        });
    }

    // The next message that reaches `side`, after what came before.
    TransportEvent Next(int side) {
        // Only events recorded after this point count, so call this before any other Exchange that
        // could already have taken in the expected message.
        const std::size_t before = events_[side].size();
        Exchange([&] { return events_[side].size() > before; });
        // An ASSERT that fails in Exchange returns from Exchange alone. After a timeout there may
        // be no element here, and at() then throws instead of reading past the end.
        return events_[side].at(before);
    }

    // Declared before the transports, so that this reference to the library is released after both
    // are destroyed.
    std::shared_ptr<const WebrtcLibrary> library_;
    std::unique_ptr<WebrtcTransport> offerer_;
    std::unique_ptr<WebrtcTransport> answerer_;
    // Index 0 is the offerer's and 1 the answerer's. Nothing is cleared during a test, so the
    // events of connecting stay in front of the messages.
    std::array<std::vector<TransportEvent>, 2> events_;
};

TEST_F(WebrtcTransportTest, PassesFramesAndControlBothWays) {
    Connect();
    for (int from = 0; from < 2; ++from) {
        WebrtcTransport& sender = from == 0 ? *offerer_ : *answerer_;
        for (Channel channel : {Channel::Unreliable, Channel::Reliable}) {
            // Sender and channel are part of the content, so the four messages all differ and one
            // delivered late or to the wrong side would not match.
            const std::array<std::uint8_t, 3> bytes{static_cast<std::uint8_t>(from),
                                                    static_cast<std::uint8_t>(channel), 7};
            // Taken before queueing. Both transports share this process's clock, so the arrival
            // stamp must lie between this time and the check below.
            const Time sent = Clock::now();
            ASSERT_EQ(sender.Queue(channel, bytes), WebrtcTransport::Sent::Queued);
            const TransportEvent got = Next(1 - from);
            ASSERT_EQ(got.kind, TransportEvent::Kind::Received);
            EXPECT_EQ(got.channel, channel);
            EXPECT_EQ(std::vector(got.bytes.View().begin(), got.bytes.View().end()),
                      std::vector(bytes.begin(), bytes.end()));
            ASSERT_TRUE(got.arrived);
            EXPECT_GE(*got.arrived, sent);
            EXPECT_LE(*got.arrived, Clock::now());
        }
    }
    const auto path = offerer_->Path();
    ASSERT_TRUE(path);
    EXPECT_FALSE(path->relayed);
    EXPECT_GT(path->connecting, 0ms);
    EXPECT_TRUE(path->remote.starts_with(path->ipv6 ? "[::1]:" : "127.0.0.1:")) << path->remote;
    // The loop queued two messages from the offerer, one on each channel, so two is the least it
    // can have sent.
    EXPECT_GE(offerer_->Counts().packetsSent, 2);
    EXPECT_GT(offerer_->Counts().bytesReceived, 0);
}

TEST_F(WebrtcTransportTest, RefusesAMessageOverTheBoundAndPassesTheNext) {
    Connect();
    const std::vector<std::uint8_t> tooLong(MaxPacketBytes + 1, 1);
    const std::vector<std::uint8_t> longest(MaxPacketBytes, 2);
    EXPECT_EQ(offerer_->Queue(Channel::Reliable, tooLong), WebrtcTransport::Sent::TooLarge);
    ASSERT_EQ(offerer_->Queue(Channel::Reliable, longest), WebrtcTransport::Sent::Queued);
    const TransportEvent got = Next(1);
    EXPECT_FALSE(got.oversized);
    EXPECT_EQ(got.bytes.size, MaxPacketBytes);
    // The refused message was filled with 1 and this one with 2, so the first byte tells which of
    // them came through.
    EXPECT_EQ(got.bytes.data[0], 2);
}

TEST_F(WebrtcTransportTest, WaitReturnsAsAMessageComes) {
    Connect();
    Exchange([] { return true; });
    const std::array<std::uint8_t, 1> bytes{9};
    offerer_->Send(Channel::Unreliable, bytes);
    const Time before = Clock::now();
    answerer_->Wait(std::chrono::duration_cast<Millis>(Bound));
    // Wait was given the whole bound, so returning sooner means that the message ended it and not
    // the timeout.
    EXPECT_LT(Clock::now() - before, Bound);
    // Polled once, without a loop: the message has to be ready by the time Wait returns.
    const auto got = answerer_->Poll();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->kind, TransportEvent::Kind::Received);
}

// What was sent before the close is handed on before it, the close last, once.
TEST_F(WebrtcTransportTest, TheOtherSideHearsTheCloseAndItsCodeAfterWhatCameBefore) {
    Connect();
    const std::vector<std::uint8_t> words{1, 2, 3};
    for (const std::uint8_t word : words) {
        const std::array<std::uint8_t, 1> bytes{word};
        ASSERT_EQ(answerer_->Queue(Channel::Reliable, bytes), WebrtcTransport::Sent::Queued);
    }
    // Follows the queueing with no Exchange between, so the three messages may still be on their
    // way when the close is asked for.
    answerer_->Disconnect(CloseCode::Leaving);
    Exchange([&] { return Saw(0, TransportEvent::Kind::Disconnected); });
    std::vector<std::uint8_t> heard;
    for (const auto& event : events_[0]) {
        if (event.kind == TransportEvent::Kind::Received) {
            heard.push_back(event.bytes.View()[0]);
        }
    }
    EXPECT_EQ(heard, words);
    // Exchange drains a side's queue in each round, so an event handed on right behind the close
    // would be last here instead.
    EXPECT_EQ(events_[0].back().kind, TransportEvent::Kind::Disconnected);
    EXPECT_EQ(events_[0].back().code, CloseCode::Leaving);
    EXPECT_FALSE(offerer_->Poll());
    const std::array<std::uint8_t, 1> bytes{1};
    EXPECT_EQ(offerer_->Queue(Channel::Reliable, bytes), WebrtcTransport::Sent::NotConnected);
}

TEST(WebrtcLibrary, AMissingLibraryIsOneClearError) {
    try {
        WebrtcLibrary::Load("no-such-dir/libvandrel_webrtc.so");
        FAIL() << "loaded a library that is not there";
    } catch (const TransportError& error) {
        // The message has to name both what failed to load and the path that was tried. An
        // exception of another type is not caught here and fails the test.
        EXPECT_NE(std::string(error.what()).find("WebRTC library"), std::string::npos);
        EXPECT_NE(std::string(error.what()).find("no-such-dir"), std::string::npos);
    }
}

}  // namespace
}  // namespace vandrel::online
