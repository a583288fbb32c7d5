// Windows lists its addresses by adapter; ENet has started Winsock before a host asks.
#include <winsock2.h>
#include <ws2tcpip.h>
// After the sockets' headers, which it needs.
#include <iphlpapi.h>

#include <string_view>
#include <vector>

#include "online/local_addresses.h"

namespace vandrel::online {

namespace {

// What GetAdaptersAddresses asks for first; it says when a larger list is needed.
constexpr ULONG FirstListBytes = 16 * 1024;
constexpr int ListTries = 3;

}  // namespace

std::vector<std::string> LocalAddresses() {
    std::vector<std::string> addresses;
    constexpr ULONG Flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                            GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_SKIP_FRIENDLY_NAME;
    std::vector<unsigned char> list(FirstListBytes);
    ULONG size = FirstListBytes;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    for (int i = 0; i < ListTries && result == ERROR_BUFFER_OVERFLOW; ++i) {
        list.resize(size);
        result = GetAdaptersAddresses(AF_INET, Flags, nullptr,
                                      reinterpret_cast<IP_ADAPTER_ADDRESSES*>(list.data()), &size);
    }
    if (result != NO_ERROR) {
        return addresses;
    }
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(list.data());
         adapter != nullptr; adapter = adapter->Next) {
        if (adapter->OperStatus != IfOperStatusUp) {
            continue;
        }
        for (const IP_ADAPTER_UNICAST_ADDRESS* it = adapter->FirstUnicastAddress; it != nullptr;
             it = it->Next) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(it->Address.lpSockaddr);
            char text[INET_ADDRSTRLEN];
            if (in->sin_family == AF_INET &&
                inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr &&
                std::string_view(text).substr(0, 4) != "127.") {
                addresses.emplace_back(text);
            }
        }
    }
    return addresses;
}

}  // namespace vandrel::online
