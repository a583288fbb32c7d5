/*
 * Joins two in-memory transports by a link that delays, loses, reorders and cuts packets. Send and
 * Disconnect pass an event to Carry, which settles at once, from the seeded generator, whether and
 * when it arrives, and puts it in flight_. Advance moves the events that are due to the receiver's
 * inbox, where Poll takes them. Sending times come from now_, which only Advance moves, so the
 * clock must be advanced before a send that should happen later.
 */
#include "online/sim_link.h"

#include <algorithm>

namespace vandrel::online {

namespace {

TransportEvent Carrying(Channel channel, std::span<const std::uint8_t> bytes) {
    TransportEvent event;
    event.kind = TransportEvent::Kind::Received;
    event.channel = channel;
    // A packet that is too big still arrives, but only as a mark, without its bytes.
    if (bytes.size() > MaxPacketBytes) {
        event.oversized = true;
    } else {
        std::copy(bytes.begin(), bytes.end(), event.bytes.data.begin());
        event.bytes.size = bytes.size();
    }
    return event;
}

bool Cuts(const LinkShape::Partition& cut, Time at, int to) {
    using Toward = LinkShape::Partition::Toward;
    // End 0 is the host. A cut toward Join gives false == false for end 1, which is true, so one
    // comparison serves both one-way cases.
    const bool way = cut.toward == Toward::Both || (cut.toward == Toward::Host) == (to == 0);
    // The end time is outside the cut, so a packet moved to cut.to is clear of it.
    return way && at >= cut.from && at < cut.to;
}

}  // namespace

SimLink::SimLink(LinkShape shape, std::uint64_t seed, Time start)
    : shape_(std::move(shape)),
      random_(seed),
      now_(start),
      ends_{{End{*this, 0}, End{*this, 1}}},
      lastReliable_{start, start} {
    // Put straight into the inboxes, so each end polls Connected first, without any Advance.
    for (End& end : ends_) {
        TransportEvent connected;
        connected.kind = TransportEvent::Kind::Connected;
        end.inbox.push_back(connected);
    }
}

bool SimLink::Cut(Time at, int to) const {
    return std::any_of(shape_.partitions.begin(), shape_.partitions.end(),
                       [at, to](const auto& cut) { return Cuts(cut, at, to); });
}

Time SimLink::AfterCuts(Time at, int to) const {
    // One pass may end inside a cut listed earlier: with 20 to 30 listed before 10 to 20, time 15
    // moves to 20, which is still cut. Carry therefore asks again.
    for (const auto& cut : shape_.partitions) {
        if (Cuts(cut, at, to)) {
            at = cut.to;
        }
    }
    return at;
}

void SimLink::End::Send(Channel channel, std::span<const std::uint8_t> bytes) {
    if (closed) {
        return;
    }
    // Counted before the link decides, so lost packets count as sent.
    ++counts_.packetsSent;
    counts_.bytesSent += static_cast<long long>(bytes.size());
    TransportEvent event = Carrying(channel, bytes);
    if (side_ == 1 && link_.tamper_) {
        // Works on the event's copy, so the joiner's own buffer stays as it was.
        link_.tamper_(channel, event.bytes);
    }
    link_.Carry(side_, std::move(event));
}

std::optional<TransportEvent> SimLink::End::Poll() {
    if (inbox.empty()) {
        return std::nullopt;
    }
    TransportEvent event = std::move(inbox.front());
    inbox.pop_front();
    return event;
}

void SimLink::End::Disconnect(CloseCode code) {
    if (closed) {
        return;
    }
    // Only this end closes now; the other learns of it from the event, which goes reliably and so
    // arrives after the reliable packets sent before.
    closed = true;
    TransportEvent event;
    event.kind = TransportEvent::Kind::Disconnected;
    event.channel = Channel::Reliable;
    event.code = code;
    link_.Carry(side_, std::move(event));
}

void SimLink::Carry(int from, TransportEvent event) {
    // The order of draws is part of what a seed reproduces: adding, removing or moving one changes
    // every later packet of a run.
    std::uniform_real_distribution<double> chance(0, 1);
    // Jitter is drawn in microseconds, so 5 ms gives 0 to 5000.
    std::uniform_int_distribution<long long> jitter(0, shape_.jitter.count() * 1000);
    const auto travel = [&] { return shape_.delay + std::chrono::microseconds(jitter(random_)); };
    Time arrives = now_ + travel();
    if (chance(random_) < shape_.reorder) {
        arrives += shape_.reorderBy;
    }
    const int to = 1 - from;
    if (event.channel == Channel::Unreliable) {
        // A packet is lost if the way is cut when it leaves or when it would land, not if a cut
        // falls wholly in between.
        if (Cut(now_, to) || Cut(arrives, to) || chance(random_) < shape_.loss) {
            return;
        }
    } else {
        // Sent again until it gets through, a round trip and a little more each time, and
        // never ahead of the reliable packet before it.
        const auto resend = 2 * (shape_.delay + shape_.jitter) + Millis(50);
        // With delay 40 ms and jitter 10 ms each loss adds 150 ms. The loss share must be below 1,
        // or this never ends.
        while (chance(random_) < shape_.loss) {
            arrives += resend;
        }
        while (Cut(arrives, to)) {
            arrives = AfterCuts(arrives, to) + travel();
        }
        // A reliable packet held back thus holds back those after it; equal times are told apart
        // by sending order.
        arrives = std::max(arrives, lastReliable_[static_cast<std::size_t>(to)]);
        lastReliable_[static_cast<std::size_t>(to)] = arrives;
    }
    flight_.push_back(InFlight{arrives, sent_++, to, std::move(event)});
}

std::array<int, 2> SimLink::Advance(Time now) {
    now_ = now;
    std::array<int, 2> handed{};
    // Moves the due packets to the back, in no set order, so they are sorted next.
    auto due = std::partition(flight_.begin(), flight_.end(),
                              [now](const InFlight& f) { return f.arrives > now; });
    std::sort(due, flight_.end(), [](const InFlight& a, const InFlight& b) {
        return a.arrives != b.arrives ? a.arrives < b.arrives : a.order < b.order;
    });
    for (auto it = due; it != flight_.end(); ++it) {
        End& end = ends_[static_cast<std::size_t>(it->to)];
        if (end.closed) {
            continue;
        }
        ++end.counts_.packetsReceived;
        end.counts_.bytesReceived += static_cast<long long>(it->event.bytes.size);
        if (stampClock_) {
            // Stamped with the packet's own arrival time, not now, so a coarse Advance does not
            // blur it.
            it->event.arrived = stampClock_(it->to, it->arrives);
        }
        end.inbox.push_back(std::move(it->event));
        ++handed[static_cast<std::size_t>(it->to)];
    }
    flight_.erase(due, flight_.end());
    return handed;
}

void SimLink::Inject(bool toHost, Channel channel, std::span<const std::uint8_t> bytes) {
    // Skips flight_, so it comes ahead of packets still on their way, and is neither counted nor
    // stamped.
    ends_[toHost ? 0 : 1].inbox.push_back(Carrying(channel, bytes));
}

}  // namespace vandrel::online
