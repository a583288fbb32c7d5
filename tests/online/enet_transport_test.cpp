// Real ENet on the loopback: what the game's loop relies on when it leaves packets unread until
// its next wake.
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "online/enet_transport.h"

namespace vandrel::online {
namespace {

using namespace std::chrono_literals;

constexpr Millis Timeout{10000};
constexpr auto Bound = 5s;  // for anything to arrive on the loopback

// Polls the transports until `done` holds, or fails at the bound.
template <typename Done>
void PollUntil(std::array<EnetTransport*, 2> transports, Done done) {
    const Time until = Clock::now() + Bound;
    while (!done()) {
        ASSERT_LT(Clock::now(), until) << "nothing came on the loopback";
        for (EnetTransport* transport : transports) {
            transport->Wait(1ms);
        }
    }
}

TEST(EnetTransport, StampsEachPacketWithWhenItCameNotWhenItWasRead) {
    auto host = EnetTransport::Listen(0, Timeout);
    if (!host->StampsArrivals()) {
        GTEST_SKIP() << "this system keeps no arrival stamps";
    }
    auto join = EnetTransport::Connect("127.0.0.1", host->Port(), Timeout);
    bool hostConnected = false;
    bool joinConnected = false;
    PollUntil({host.get(), join.get()}, [&] {
        for (auto [transport, connected] :
             {std::pair{host.get(), &hostConnected}, std::pair{join.get(), &joinConnected}}) {
            while (const auto event = transport->Poll()) {
                if (event->kind == TransportEvent::Kind::Connected) {
                    *connected = true;
                    transport->Choose(event->from);  // as the session does once greeted
                }
            }
        }
        return hostConnected && joinConnected;
    });

    // Three packets some milliseconds apart, all read together afterwards.
    constexpr std::size_t Count = 3;
    std::array<Time, Count> sent;
    for (std::size_t i = 0; i < Count; ++i) {
        sent[i] = Clock::now();
        const std::array<std::uint8_t, 1> bytes{static_cast<std::uint8_t>(i)};
        join->Send(Channel::Unreliable, bytes);
        std::this_thread::sleep_for(15ms);
    }
    const Time read = Clock::now();
    std::vector<TransportEvent> received;
    PollUntil({host.get()}, [&] {
        while (auto event = host->Poll()) {
            if (event->kind == TransportEvent::Kind::Received) {
                received.push_back(std::move(*event));
            }
        }
        return received.size() == Count;
    });
    // A stamp is read off the wall clock and carried over to the steady one.
    constexpr auto Slack = 1ms;
    for (std::size_t i = 0; i < Count; ++i) {
        SCOPED_TRACE("packet " + std::to_string(i));
        ASSERT_EQ(received[i].bytes.size, 1U);
        EXPECT_EQ(received[i].bytes.data[0], i);
        ASSERT_TRUE(received[i].arrived);
        EXPECT_GE(*received[i].arrived, sent[i] - Slack);
        EXPECT_LT(*received[i].arrived, i + 1 < Count ? sent[i + 1] : read);
    }
}

}  // namespace
}  // namespace vandrel::online
