#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "online/transport.h"

namespace vandrel::online {

// A STUN server that tells which address the world sees this machine's datagrams come from.
struct StunServer {
    std::string host;
    std::uint16_t port = 3478;
};

// What the router and the STUN server said of a host's port. The words are
// online/notice_text.h's.
struct MappingReport {
    std::string via;            // "UPnP" or "NAT-PMP"; empty: no router mapped the port
    std::string routerOutside;  // the router's own outside address; empty: unknown
    std::string worldSees;      // the STUN server's answer; empty: none asked, or no answer
    std::uint16_t publicPort = 0;
    // Where the world sees another address than the router's outside one, a mapping on this
    // router opens nothing the world can reach: a carrier NAT, or a second router.
    bool behindAnotherNat() const {
        return !routerOutside.empty() && !worldSees.empty() && routerOutside != worldSees;
    }
};

// Asks the router for a UDP port mapping (UPnP IGD, then NAT-PMP) and a STUN server for the
// address the world sees, on a thread of its own within a deadline, so that nothing waits on
// the router. The mapping is removed when this ends. Builds without a mapping library
// (port_mapping_none.cpp) report at once that no router mapped the port.
class PortMapping {
  public:
    PortMapping(std::uint16_t port, std::optional<StunServer> stun, Millis deadline);
    ~PortMapping();
    PortMapping(const PortMapping&) = delete;
    PortMapping& operator=(const PortMapping&) = delete;

    // The report once the asking is over, the first time only.
    std::optional<MappingReport> Take();

  private:
    struct Work;
    std::unique_ptr<Work> work_;
    bool taken_ = false;
};

}  // namespace vandrel::online
