/*
 * Carries one opponent's packets over ENet and hands them on as TransportEvents. Listen and
 * Connect start ENet and build the object around a host; from then on the object owns both, and
 * its destructor gives them back. Poll and Wait service the host and pass what ENet reports
 * through Translate, which keeps peer_ on the one opponent until it disconnects. Where the socket
 * can stamp arrivals, Intercept notes when the opponent's datagrams came, and Translate matches
 * those notes to packets by counting.
 */
#include "online/enet_transport.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>

#include "online/arrival_stamp.h"

namespace vandrel::online {

namespace {

constexpr std::size_t ChannelCount = 2;
constexpr enet_uint8 UnreliableChannel = 0;
constexpr enet_uint8 ReliableChannel = 1;
// ENet drops a silent peer this long after the game would have.
constexpr Millis TimeoutMargin{5000};
// Keeps ENet's throttle at full: no deceleration ever lowers it.
constexpr enet_uint32 ThrottleAcceleration = 32;
constexpr enet_uint32 ThrottleDeceleration = 0;
// ENet reads at most this many datagrams at a time; more are never noted.
constexpr std::size_t ArrivalsPerRead = 256;

// Each success needs one enet_deinitialize: the factories call it when they fail before an
// EnetTransport exists, and after that the destructor does.
void Initialize() {
    if (enet_initialize() != 0) {
        throw TransportError("cannot start ENet");
    }
}

}  // namespace

// Takes over the host. The hook is installed only when stamping could be started; without it
// arrivals_ stays empty and events carry no arrival time. A game timeout of 10000 ms makes
// peerTimeout_ 15000 ms.
EnetTransport::EnetTransport(ENetHost* host, bool listening, Millis gameTimeout)
    : host_(host), listening_(listening), peerTimeout_(gameTimeout + TimeoutMargin) {
    stamps_ = StartArrivalStamps(Socket());
    if (stamps_) {
        arrivals_.reserve(ArrivalsPerRead);
        host_->intercept = &EnetTransport::Intercept;
    }
}

// Runs inside enet_host_service before the datagram is parsed, so the peer is found by the
// sender's address and port. A peer without data, or one that is not its transport's peer_, is
// passed over. The size of dispatchedCommands at this moment is the number of the opponent's
// packets still to be handed out.
int EnetTransport::Intercept(ENetHost* host, ENetEvent*) {
    for (ENetPeer* peer = host->peers; peer < host->peers + host->peerCount; ++peer) {
        auto* transport = static_cast<EnetTransport*>(peer->data);
        if (transport != nullptr && peer == transport->peer_ &&
            peer->address.host == host->receivedAddress.host &&
            peer->address.port == host->receivedAddress.port) {
            transport->NoteArrival(enet_list_size(&peer->dispatchedCommands));
        }
    }
    return 0;  // ENet goes on to read the datagram's packets
}

void EnetTransport::NoteArrival(std::size_t packetsBefore) {
    // ENet reads the socket only once every packet it held was handed on: a new read.
    if (packetsBefore == 0) {
        // The count restarts with the list, since ArrivalOfNextPacket compares it with numbers
        // taken during this read.
        arrivals_.clear();
        delivered_ = 0;
    }
    const auto at = LastArrival(Socket());
    if (at && arrivals_.size() < ArrivalsPerRead) {
        arrivals_.push_back(Arrival{packetsBefore, *at});
    }
}

// The search runs backwards because a datagram may bring no packets. With notes of 0, 2 and 2
// packets before, packets 0 and 1 belong to the first datagram and packet 2 to the third. Each
// call counts one packet, so it must be made once for each of the opponent's packets, in order.
std::optional<Time> EnetTransport::ArrivalOfNextPacket() {
    const std::size_t index = delivered_++;
    // Its datagram is the last one read while ENet held no more packets than its index.
    for (auto arrival = arrivals_.rbegin(); arrival != arrivals_.rend(); ++arrival) {
        if (arrival->packetsBefore <= index) {
            return arrival->at;
        }
    }
    return std::nullopt;
}

std::unique_ptr<EnetTransport> EnetTransport::Listen(std::uint16_t port, Millis gameTimeout) {
    Initialize();
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    // Room for the opponent and for one more, to be told at once that the game is taken.
    ENetHost* host = enet_host_create(&address, 2, ChannelCount, 0, 0);
    if (host == nullptr) {
        enet_deinitialize();
        throw TransportError("cannot listen on UDP port " + std::to_string(port) +
                             " (is another game using it?)");
    }
    return std::unique_ptr<EnetTransport>(new EnetTransport(host, true, gameTimeout));
}

std::unique_ptr<EnetTransport> EnetTransport::Connect(const std::string& name, std::uint16_t port,
                                                      Millis gameTimeout) {
    Initialize();
    ENetAddress address{};
    if (enet_address_set_host(&address, name.c_str()) != 0) {
        enet_deinitialize();
        throw TransportError("cannot find the host " + name);
    }
    address.port = port;
    ENetHost* host = enet_host_create(nullptr, 1, ChannelCount, 0, 0);
    if (host == nullptr) {
        enet_deinitialize();
        throw TransportError("cannot open a UDP socket");
    }
    std::unique_ptr<EnetTransport> transport(new EnetTransport(host, false, gameTimeout));
    transport->peer_ = enet_host_connect(host, &address, ChannelCount, 0);
    if (transport->peer_ == nullptr) {
        // The transport exists by now, so unwinding destroys the host and stops ENet; doing it
        // here as well would do it twice.
        throw TransportError("cannot connect to " + name);
    }
    // Intercept gets back to the object through this pointer, which stays valid when the
    // unique_ptr is moved to the caller.
    transport->peer_->data = transport.get();
    // Only the timeout now: ENet checks that the connection's answer repeats the throttle
    // the request was sent with, so the throttle is set once connected.
    transport->SetTimeout(transport->peer_);
    enet_host_flush(host);
    return transport;
}

// The notice to the opponent has to go out while the host still exists, and ENet stops last. Once
// the connection has closed, peer_ is null and no notice is sent.
EnetTransport::~EnetTransport() {
    if (peer_ != nullptr) {
        enet_peer_disconnect_now(peer_, 0);
    }
    enet_host_destroy(host_);
    enet_deinitialize();
}

// The lower and the upper limit are equal, so the length of the silence decides, not the number of
// resends.
void EnetTransport::SetTimeout(ENetPeer* peer) const {
    const auto timeout = static_cast<enet_uint32>(peerTimeout_.count());
    enet_peer_timeout(peer, ENET_PEER_TIMEOUT_LIMIT, timeout, timeout);
}

void EnetTransport::Configure(ENetPeer* peer) const {
    enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ThrottleAcceleration,
                                 ThrottleDeceleration);
    SetTimeout(peer);
}

std::uint16_t EnetTransport::Port() const {
    return host_->address.port;
}

int EnetTransport::Socket() const {
    return static_cast<int>(host_->socket);
}

// Does nothing unless the connection is fully up: a packet sent while connecting or after
// Disconnect is silently dropped.
void EnetTransport::Send(Channel channel, std::span<const std::uint8_t> bytes) {
    if (peer_ == nullptr || peer_->state != ENET_PEER_STATE_CONNECTED) {
        return;
    }
    const bool reliable = channel == Channel::Reliable;
    ENetPacket* packet =
        enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (packet == nullptr) {
        return;
    }
    // ENet owns the packet once this succeeds; on failure it is still ours to destroy.
    if (enet_peer_send(peer_, reliable ? ReliableChannel : UnreliableChannel, packet) != 0) {
        enet_packet_destroy(packet);
        return;
    }
    enet_host_flush(host_);
}

std::optional<TransportEvent> EnetTransport::Translate(const ENetEvent& event) {
    TransportEvent out;
    switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            // On the joining side peer_ is already the peer that connects, so this is for hosts.
            // The extra peer gets no data pointer and never becomes peer_, so packets from it are
            // destroyed below.
            if (listening_ && peer_ != nullptr && event.peer != peer_) {
                enet_peer_disconnect(event.peer, static_cast<enet_uint32>(CloseCode::Busy));
                out.kind = TransportEvent::Kind::Turned;
                return out;
            }
            peer_ = event.peer;
            peer_->data = this;
            Configure(peer_);
            out.kind = TransportEvent::Kind::Connected;
            return out;
        case ENET_EVENT_TYPE_RECEIVE: {
            ENetPacket* packet = event.packet;
            if (event.peer != peer_) {
                enet_packet_destroy(packet);
                return std::nullopt;
            }
            out.kind = TransportEvent::Kind::Received;
            if (stamps_) {
                // Asked before the size is looked at, because an oversized packet counts too.
                out.arrived = ArrivalOfNextPacket();
            }
            out.channel = (packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0 ? Channel::Reliable
                                                                           : Channel::Unreliable;
            if (packet->dataLength > MaxPacketBytes) {
                out.oversized = true;
            } else {
                std::copy_n(packet->data, packet->dataLength, out.bytes.data.begin());
                out.bytes.size = packet->dataLength;
            }
            enet_packet_destroy(packet);
            return out;
        }
        case ENET_EVENT_TYPE_DISCONNECT:
            if (event.peer != peer_) {
                return std::nullopt;  // one that was turned away, now gone
            }
            // With peer_ empty again, a host takes the next peer to connect as its opponent.
            peer_ = nullptr;
            out.kind = TransportEvent::Kind::Disconnected;
            out.code = event.data == static_cast<enet_uint32>(CloseCode::Busy) ? CloseCode::Busy
                       : event.data == static_cast<enet_uint32>(CloseCode::Leaving)
                           ? CloseCode::Leaving
                           : CloseCode::None;
            return out;
        case ENET_EVENT_TYPE_NONE: break;
    }
    return std::nullopt;
}

// An event that Translate discards does not end the loop; the first one it keeps does, and later
// packets stay inside ENet until another call.
std::optional<TransportEvent> EnetTransport::Poll() {
    if (events_.empty()) {
        ENetEvent event;
        while (events_.empty() && enet_host_service(host_, &event, 0) > 0) {
            if (auto out = Translate(event)) {
                events_.push_back(std::move(*out));
            }
        }
    }
    if (events_.empty()) {
        return std::nullopt;
    }
    TransportEvent out = std::move(events_.front());
    events_.pop_front();
    return out;
}

// What comes is left in events_ for the next Poll. A negative wait becomes 0, since the unsigned
// cast would turn it into a very long one.
void EnetTransport::Wait(Millis longest) {
    if (!events_.empty()) {
        return;
    }
    ENetEvent event;
    if (enet_host_service(host_, &event,
                          static_cast<enet_uint32>(std::max<long long>(longest.count(), 0))) > 0) {
        if (auto out = Translate(event)) {
            events_.push_back(std::move(*out));
        }
    }
}

void EnetTransport::Disconnect(CloseCode code) {
    if (peer_ != nullptr) {
        enet_peer_disconnect_later(peer_, static_cast<enet_uint32>(code));
        enet_host_flush(host_);
    }
}

// Takes ENet's events directly and discards packets, so nothing that arrives here reaches Poll.
void EnetTransport::Drain(Millis longest) {
    const auto until = Clock::now() + longest;
    while (peer_ != nullptr && Clock::now() < until) {
        ENetEvent event;
        // At least 1 ms: with 0.4 ms left the cast gives 0, and the loop would spin without
        // waiting.
        const auto left = std::chrono::duration_cast<Millis>(until - Clock::now()).count();
        if (enet_host_service(host_, &event,
                              static_cast<enet_uint32>(std::max<long long>(left, 1))) > 0) {
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                enet_packet_destroy(event.packet);
            } else if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == peer_) {
                peer_ = nullptr;
            }
        }
    }
}

TransportCounts EnetTransport::Counts() const {
    return TransportCounts{static_cast<long long>(host_->totalSentPackets),
                           static_cast<long long>(host_->totalReceivedPackets),
                           static_cast<long long>(host_->totalSentData),
                           static_cast<long long>(host_->totalReceivedData)};
}

}  // namespace vandrel::online
