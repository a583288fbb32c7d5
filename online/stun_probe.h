#pragma once

#include <string>

#include "online/port_mapping.h"

namespace vandrel::online {

// The IPv4 address a STUN server saw a binding request come from, on a UDP socket of its own;
// empty when it gave no answer within the wait.
std::string AddressTheWorldSees(const StunServer& server, Millis wait);

}  // namespace vandrel::online
