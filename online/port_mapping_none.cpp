#include "online/port_mapping.h"

// Windows' build has no mapping library: its host says that no router mapped the port, and
// the player forwards it by hand or plays through --online.
namespace vandrel::online {

struct PortMapping::Work {};

PortMapping::PortMapping(std::uint16_t, std::optional<StunServer>, Millis) {}

PortMapping::~PortMapping() = default;

std::optional<MappingReport> PortMapping::Take() {
    if (taken_) {
        return std::nullopt;
    }
    taken_ = true;
    return MappingReport{};
}

}  // namespace vandrel::online
