/*
 * Walks the system's interface list and returns its IPv4 addresses as text, leaving out those that
 * begin with 127; a failed query gives an empty vector.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <string_view>

#include "online/local_addresses.h"

namespace vandrel::online {

std::vector<std::string> LocalAddresses() {
    std::vector<std::string> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return addresses;
    }
    for (const ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        // An entry may have no address, so null is tested before the family is read.
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        const auto* in = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
        char text[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr &&
            std::string_view(text).substr(0, 4) != "127.") {
            addresses.emplace_back(text);
        }
    }
    freeifaddrs(list);
    return addresses;
}

}  // namespace vandrel::online
