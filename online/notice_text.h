#pragma once

#include <string>

#include "online/notice.h"
#include "online/port_mapping.h"

namespace vandrel::online {

// The line a player reads for a notice, on the banner and on standard error.
std::string NoticeText(const Notice& notice);

// What a host tells of the router's answer for its port: the public address to give, or why
// there is none.
std::string MappingText(const MappingReport& report, std::uint16_t port);

// One of a host's addresses with its port and what it reaches: "this network" or "public".
std::string HostAddressText(const std::string& address, std::uint16_t port, bool isPublic);

}  // namespace vandrel::online
