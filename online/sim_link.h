#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "online/transport.h"

namespace vandrel::online {

// How the simulated link treats each packet, the same both ways.
struct LinkShape {
    Millis delay{0};
    Millis jitter{0};    // each packet is delayed by delay plus up to this much
    double loss = 0;     // share of unreliable packets lost; reliable ones are sent again
    double reorder = 0;  // share of packets held back by reorderBy, so later ones overtake
    Millis reorderBy{30};
    // Times, on the link's clock, during which nothing gets through, either way or toward one
    // end alone.
    struct Partition {
        enum class Toward : std::uint8_t { Both, Host, Join };
        Time from;
        Time to;
        Toward toward = Toward::Both;
    };
    std::vector<Partition> partitions;
};

// Two transports joined by a simulated link with its own clock, which the test moves on.
// Everything random comes from the seed, so a failing run runs the same again.
class SimLink {
  public:
    SimLink(LinkShape shape, std::uint64_t seed, Time start);
    SimLink(const SimLink&) = delete;
    SimLink& operator=(const SimLink&) = delete;

    Transport& Host() { return ends_[0]; }
    Transport& Join() { return ends_[1]; }

    // The link's clock; packets whose time has come are handed to their receiver. Returns how
    // many each end (host, joiner) was handed.
    std::array<int, 2> Advance(Time now);
    // Bytes that arrive at one end as if the other had sent them, past every fault.
    void Inject(bool toHost, Channel channel, std::span<const std::uint8_t> bytes);
    // Sees each packet the joiner sends and may change it, like a faulty box on the way.
    using Tamper = std::function<void(Channel, Bytes&)>;
    void TamperFromJoin(Tamper tamper) { tamper_ = std::move(tamper); }
    // Stamps each packet with when it arrived, on the receiving end's clock (0 the host, 1
    // the joiner), as a kernel stamps datagrams.
    using EndClock = std::function<Time(int end, Time linkTime)>;
    void StampArrivals(EndClock clock) { stampClock_ = std::move(clock); }

  private:
    class End final : public Transport {
      public:
        End(SimLink& link, int side) : link_(link), side_(side) {}
        void Send(Channel channel, std::span<const std::uint8_t> bytes) override;
        std::optional<TransportEvent> Poll() override;
        void Disconnect(CloseCode code) override;
        TransportCounts Counts() const override { return counts_; }
        bool StampsArrivals() const override { return static_cast<bool>(link_.stampClock_); }

        std::deque<TransportEvent> inbox;
        bool closed = false;

      private:
        friend class SimLink;
        SimLink& link_;
        int side_;
        TransportCounts counts_;
    };
    struct InFlight {
        Time arrives;
        long long order;  // sending order, to keep equal times in it
        int to;
        TransportEvent event;
    };

    void Carry(int from, TransportEvent event);
    // Whether the way toward end `to` is cut at `at`, and the first time after it is not.
    bool Cut(Time at, int to) const;
    Time AfterCuts(Time at, int to) const;

    LinkShape shape_;
    std::mt19937_64 random_;
    Time now_;
    std::array<End, 2> ends_;
    std::vector<InFlight> flight_;
    std::array<Time, 2> lastReliable_;  // the reliable channel keeps its order each way
    long long sent_ = 0;
    Tamper tamper_;
    EndClock stampClock_;
};

}  // namespace vandrel::online
