#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "online/transport.h"

namespace vandrel::online {

// The candidate pair a connection through NATs settled on.
struct LinkPath {
    bool relayed = false;  // through a TURN server, on either side
    bool ipv6 = false;
    Millis connecting{0};  // from the first description to the connection standing
};

// The connection a driver plays on, ENet to an address or WebRTC met by a code, with what the
// programs' loops do with it beside the session's Transport.
class Link {
  public:
    virtual ~Link() = default;
    virtual Transport& Carrier() = 0;
    // Waits until something waits to be polled or `longest` has passed.
    virtual void Wait(Millis longest) = 0;
    // Gives a closing connection the time to tell the other side.
    virtual void Drain(Millis longest) = 0;
    // A descriptor that a loop may poll for reading beside its own, -1 for none.
    virtual int Socket() const = 0;
    // The UDP port a host waits on, 0 where it waits on none of its own.
    virtual std::uint16_t Port() const { return 0; }
    // The code an opponent joins with, where the link was met by one.
    virtual std::optional<std::string> Code() const { return std::nullopt; }
    // The path the connection settled on, where the link tells.
    virtual std::optional<LinkPath> Path() const { return std::nullopt; }
};

}  // namespace vandrel::online
