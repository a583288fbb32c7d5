#pragma once

#include <string>
#include <vector>

namespace vandrel::online {

// This machine's IPv4 addresses to give an opponent, loopback left out; none where unknown.
// One source for POSIX systems (local_addresses_posix.cpp), one for Windows.
std::vector<std::string> LocalAddresses();

}  // namespace vandrel::online
