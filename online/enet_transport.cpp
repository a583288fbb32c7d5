#include "online/enet_transport.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <span>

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
// A host's slots: the opponent, and strangers that connect meanwhile, each for moments.
constexpr std::size_t HostSlots = 32;
// Peers one address may hold at once, half-open ones included.
constexpr std::size_t SlotsPerAddress = 4;
// A connect that is not completed by then is forgotten; one completed that has not greeted is
// closed.
constexpr Millis HalfOpenLongest{2000};
constexpr Millis StrangerLongest{5000};
// What ENet may keep of packets not yet delivered, per peer: a few of the game's largest.
constexpr std::size_t WaitingDataLimit = 16 * MaxPacketBytes;
// The most answers to one half-open connect, however much its source sends.
constexpr int AnswersPerConnect = 8;

// Each success needs one enet_deinitialize: the factories call it when they fail before an
// EnetTransport exists, and after that the destructor does.
void Initialize() {
    if (enet_initialize() != 0) {
        throw TransportError("cannot start ENet");
    }
}

ENetHost* CreateHost(const ENetAddress* address, std::size_t slots) {
    ENetHost* host = enet_host_create(address, slots, ChannelCount, 0, 0);
    if (host != nullptr) {
        // Nothing longer than the game's largest packet is gathered, on either side.
        host->maximumPacketSize = MaxPacketBytes;
        host->maximumWaitingData = WaitingDataLimit;
        host->duplicatePeers = SlotsPerAddress;
    }
    return host;
}

bool SameAddress(const ENetAddress& a, const ENetAddress& b) {
    return a.host == b.host && a.port == b.port;
}

// Whether a datagram asks ENet to close the connection. Its commands are read as ENet reads
// them, up to the first it would not read either.
bool CarriesDisconnect(std::span<const std::uint8_t> datagram) {
    ENetProtocolHeader header;
    if (datagram.size() < sizeof header.peerID) {
        return false;
    }
    const unsigned flags = (unsigned{datagram[0]} << 8) & ENET_PROTOCOL_HEADER_FLAG_MASK;
    std::size_t at =
        (flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0 ? sizeof header : sizeof header.peerID;
    while (at + sizeof(ENetProtocolCommandHeader) <= datagram.size()) {
        const std::uint8_t number = datagram[at] & ENET_PROTOCOL_COMMAND_MASK;
        const std::size_t fixed = enet_protocol_command_size(number);
        if (fixed == 0 || at + fixed > datagram.size()) {
            return false;
        }
        if (number == ENET_PROTOCOL_COMMAND_DISCONNECT) {
            return true;
        }
        ENetProtocol command;
        std::memcpy(&command, datagram.data() + at, fixed);
        at += fixed;
        switch (number) {
            case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
                at += ENET_NET_TO_HOST_16(command.sendReliable.dataLength);
                break;
            case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
                at += ENET_NET_TO_HOST_16(command.sendUnreliable.dataLength);
                break;
            case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
                at += ENET_NET_TO_HOST_16(command.sendUnsequenced.dataLength);
                break;
            case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
            case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT:
                at += ENET_NET_TO_HOST_16(command.sendFragment.dataLength);
                break;
            default: break;
        }
    }
    return false;
}

// A half-open peer's answer to the connect, once ENet has sent it.
ENetOutgoingCommand* SentAnswer(ENetPeer* peer) {
    if (enet_list_empty(&peer->sentReliableCommands)) {
        return nullptr;
    }
    return reinterpret_cast<ENetOutgoingCommand*>(enet_list_front(&peer->sentReliableCommands));
}

}  // namespace

EnetTransport::EnetTransport(ENetHost* host, bool listening, Millis gameTimeout)
    : host_(host),
      listening_(listening),
      slots_(host->peerCount),
      peerTimeout_(gameTimeout + TimeoutMargin) {
    stamps_ = StartArrivalStamps(Socket());
    if (stamps_) {
        arrivals_.reserve(ArrivalsPerRead);
    }
    // Every peer's data points here, so that the hook finds its transport.
    for (ENetPeer* peer = host_->peers; peer < host_->peers + host_->peerCount; ++peer) {
        peer->data = this;
    }
    host_->intercept = &EnetTransport::Intercept;
}

int EnetTransport::Intercept(ENetHost* host, ENetEvent*) {
    auto* transport = static_cast<EnetTransport*>(host->peers[0].data);
    for (ENetPeer* peer = host->peers; peer < host->peers + host->peerCount; ++peer) {
        if (peer->state != ENET_PEER_STATE_DISCONNECTED &&
            SameAddress(peer->address, host->receivedAddress)) {
            return transport->Screen(peer);
        }
    }
    return 0;  // ENet goes on to read the datagram's packets
}

int EnetTransport::Screen(ENetPeer* from) {
    if (from == peer_) {
        if (!trustClose_ && CarriesDisconnect({host_->receivedData, host_->receivedDataLength})) {
            return 1;
        }
        if (stamps_) {
            NoteArrival(enet_list_size(&peer_->dispatchedCommands));
        }
    } else if (from->state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT) {
        Slot& slot = slots_[static_cast<std::size_t>(from - host_->peers)];
        slot.datagrams = std::min(slot.datagrams + 1, AnswersPerConnect);
    }
    return 0;
}

void EnetTransport::Guard() {
    if (!listening_) {
        return;
    }
    const Time now = Clock::now();
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        ENetPeer* peer = &host_->peers[i];
        Slot& slot = slots_[i];
        if (peer->state == ENET_PEER_STATE_DISCONNECTED || peer == peer_) {
            slot = Slot{};
            continue;
        }
        if (slot.connection != peer->connectID || slot.since == Time{}) {
            slot = Slot{peer->connectID, 1, now};  // the connect that made it
        }
        const bool halfOpen = peer->state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT;
        if (now - slot.since >= (halfOpen ? HalfOpenLongest : StrangerLongest)) {
            if (halfOpen || peer->state != ENET_PEER_STATE_CONNECTED) {
                enet_peer_reset(peer);
            } else {
                enet_peer_disconnect_now(peer, static_cast<enet_uint32>(CloseCode::None));
            }
            peer->data = this;
            slot = Slot{};
        } else if (ENetOutgoingCommand* answer = halfOpen ? SentAnswer(peer) : nullptr) {
            // The answer goes again only for a datagram more from its source, and then at once,
            // so that a forged source draws no more than was sent in its name. Until then its
            // resend is never due: it was sent, as ENet's timer counts, just now.
            const bool paid = answer->sendAttempts < slot.datagrams;
            answer->sentTime = enet_time_get() - (paid ? answer->roundTripTimeout : 0);
        }
    }
}

int EnetTransport::Service(ENetEvent* event, Millis longest) {
    Guard();
    return enet_host_service(host_, event,
                             static_cast<enet_uint32>(std::max<long long>(longest.count(), 0)));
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
    ENetHost* host = CreateHost(&address, HostSlots);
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
    ENetHost* host = CreateHost(nullptr, 1);
    if (host == nullptr) {
        enet_deinitialize();
        throw TransportError("cannot open a UDP socket");
    }
    std::unique_ptr<EnetTransport> transport(new EnetTransport(host, false, gameTimeout));
    transport->peer_ = enet_host_connect(host, &address, ChannelCount, 0);
    if (transport->peer_ == nullptr) {
        throw TransportError("cannot connect to " + name);
    }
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
            if (listening_ && peer_ != nullptr && event.peer != peer_) {
                enet_peer_disconnect(event.peer, static_cast<enet_uint32>(CloseCode::Busy));
                out.kind = TransportEvent::Kind::Turned;
                return out;
            }
            Configure(event.peer);
            out.kind = TransportEvent::Kind::Connected;
            out.from = event.peer->connectID;
            return out;
        case ENET_EVENT_TYPE_RECEIVE: {
            ENetPacket* packet = event.packet;
            // Strangers are heard until one is chosen. The game never sends unsequenced.
            const bool heard = event.peer == peer_ || (listening_ && peer_ == nullptr);
            if (!heard || (packet->flags & ENET_PACKET_FLAG_UNSEQUENCED) != 0) {
                enet_packet_destroy(packet);
                return std::nullopt;
            }
            out.kind = TransportEvent::Kind::Received;
            out.from = event.peer->connectID;
            if (stamps_ && event.peer == peer_) {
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
                return std::nullopt;  // a stranger, or one that was turned away, now gone
            }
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

std::optional<TransportEvent> EnetTransport::Poll() {
    if (events_.empty()) {
        ENetEvent event;
        while (events_.empty() && Service(&event, Millis(0)) > 0) {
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

void EnetTransport::Wait(Millis longest) {
    if (!events_.empty()) {
        return;
    }
    ENetEvent event;
    if (Service(&event, longest) > 0) {
        if (auto out = Translate(event)) {
            events_.push_back(std::move(*out));
        }
    }
}

void EnetTransport::Choose(std::uint32_t from) {
    if (!listening_ || peer_ != nullptr) {
        return;
    }
    for (ENetPeer* peer = host_->peers; peer < host_->peers + host_->peerCount; ++peer) {
        if (peer->state != ENET_PEER_STATE_CONNECTED) {
            continue;
        }
        if (peer->connectID == from && peer_ == nullptr) {
            peer_ = peer;
        } else {
            enet_peer_disconnect(peer, static_cast<enet_uint32>(CloseCode::Busy));
        }
    }
    enet_host_flush(host_);
}

void EnetTransport::Disconnect(CloseCode code) {
    if (peer_ != nullptr) {
        enet_peer_disconnect_later(peer_, static_cast<enet_uint32>(code));
        enet_host_flush(host_);
    }
}

void EnetTransport::Drain(Millis longest) {
    const auto until = Clock::now() + longest;
    while (peer_ != nullptr && Clock::now() < until) {
        ENetEvent event;
        const auto left = std::chrono::duration_cast<Millis>(until - Clock::now()).count();
        if (Service(&event, Millis(std::max<long long>(left, 1))) > 0) {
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
