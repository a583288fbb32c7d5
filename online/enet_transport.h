#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "online/local_addresses.h"
#include "online/transport.h"

struct _ENetHost;
struct _ENetPeer;
struct _ENetEvent;

namespace vandrel::online {

// ENet under the session: channel 0 unreliable, channel 1 reliable. A host hears every stranger
// that connects until the session chooses the one that greeted, and then turns any further one
// away at once. Nothing is held open for strangers: a connect that is never completed keeps its
// slot for moments, is answered with no more bytes than it sent, and one that connects but never
// greets is dropped soon after. ENet's throttle is off, since it drops unreliable packets on a
// jittery link that loses none, and its timeout lies beyond the game's own, so that the game
// decides when a silent opponent is gone.
class EnetTransport final : public Transport {
  public:
    // Waits for an opponent on the port of every address; throws TransportError.
    static std::unique_ptr<EnetTransport> Listen(std::uint16_t port, Millis gameTimeout);
    // Connects to a host by name or address; throws TransportError.
    static std::unique_ptr<EnetTransport> Connect(const std::string& host, std::uint16_t port,
                                                  Millis gameTimeout);
    ~EnetTransport() override;
    EnetTransport(const EnetTransport&) = delete;
    EnetTransport& operator=(const EnetTransport&) = delete;

    void Send(Channel channel, std::span<const std::uint8_t> bytes) override;
    std::optional<TransportEvent> Poll() override;
    void Disconnect(CloseCode code) override;
    TransportCounts Counts() const override;
    bool StampsArrivals() const override { return stamps_; }
    void Choose(std::uint32_t from) override;
    void TrustClose(bool trust) override { trustClose_ = trust; }

    // Waits until something arrives or `longest` has passed.
    void Wait(Millis longest);
    // Lets a closing connection finish for at most `longest`, so the other side hears of it.
    void Drain(Millis longest);
    std::uint16_t Port() const;
    // The UDP socket, for a loop that waits on it together with other things.
    int Socket() const;

  private:
    EnetTransport(_ENetHost* host, bool listening, Millis gameTimeout);
    std::optional<TransportEvent> Translate(const _ENetEvent& event);
    void SetTimeout(_ENetPeer* peer) const;
    void Configure(_ENetPeer* peer) const;
    // ENet's hook for each datagram it reads: 1 drops it unread.
    static int Intercept(_ENetHost* host, _ENetEvent* event);
    int Screen(_ENetPeer* from);
    // Before each service of the host: strangers past their time go, and a half-open connect
    // is answered again only when its source sent more.
    void Guard();
    int Service(_ENetEvent* event, Millis longest);
    // A datagram from the opponent was just read, before ENet takes its packets.
    void NoteArrival(std::size_t packetsBefore);
    std::optional<Time> ArrivalOfNextPacket();

    _ENetHost* host_;
    _ENetPeer* peer_ = nullptr;  // the one opponent
    bool listening_;
    bool trustClose_ = true;
    // What the host knows of each of its peer slots, by ENet's connection id.
    struct Slot {
        std::uint32_t connection = 0;
        int datagrams = 0;  // heard from its source while half-open, the connect included
        Time since{};
    };
    std::vector<Slot> slots_;
    Millis peerTimeout_;
    std::deque<TransportEvent> events_;
    bool stamps_ = false;
    // The datagrams of one read of the socket: how many of the opponent's packets ENet held
    // before each, and when it came. The packets reach Poll in the order they were read.
    struct Arrival {
        std::size_t packetsBefore;
        Time at;
    };
    std::vector<Arrival> arrivals_;
    std::size_t delivered_ = 0;  // packets handed on since the read
};

}  // namespace vandrel::online
