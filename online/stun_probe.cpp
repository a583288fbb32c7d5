/*
 * Sends one STUN binding request from a fresh UDP socket, waits for a single datagram and reads
 * from it the IPv4 address the server reports. The request carries random bytes that the parser
 * looks for in the answer, so a stray datagram gives no address. Lookup, sending, waiting and
 * parsing all fail the same way, with an empty string. Nothing is sent twice, so one lost datagram
 * ends the probe.
 */
#include "online/stun_probe.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <random>

namespace vandrel::online {

namespace {

constexpr std::uint16_t BindingRequest = 0x0001;
constexpr std::uint16_t BindingSuccess = 0x0101;
constexpr std::uint16_t MappedAddress = 0x0001;
constexpr std::uint16_t XorMappedAddress = 0x0020;
constexpr std::uint32_t MagicCookie = 0x2112A442;
constexpr std::size_t HeaderSize = 20;
constexpr std::uint8_t FamilyIpv4 = 0x01;

std::uint16_t Read16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>((at[0] << 8U) | at[1]);
}

std::uint32_t Read32(const std::uint8_t* at) {
    return (std::uint32_t{Read16(at)} << 16U) | Read16(at + 2);
}

class Socket {
  public:
    Socket() : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {}
    ~Socket() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int Fd() const { return fd_; }

  private:
    int fd_;
};

// The address in a binding success for this transaction; empty for anything else.
std::string MappedOf(const std::uint8_t* packet, std::size_t size,
                     const std::array<std::uint8_t, HeaderSize>& request) {
    // The size is checked first, since the reads after it need a whole header. The 16 bytes from
    // offset 4, the cookie and the random id, must come back as they were sent.
    if (size < HeaderSize || Read16(packet) != BindingSuccess ||
        !std::equal(request.begin() + 4, request.end(), packet + 4)) {
        return {};
    }
    for (std::size_t at = HeaderSize; at + 4 <= size;) {
        const std::uint16_t type = Read16(packet + at);
        const std::uint16_t length = Read16(packet + at + 2);
        const std::uint8_t* value = packet + at + 4;
        // The length comes from the packet, so it is held against what arrived before the value is
        // read.
        if (at + 4 + length > size) {
            return {};
        }
        // Eight bytes hold the family at 1, the port at 2 and the address at 4; a shorter or
        // non-IPv4 attribute is stepped over.
        if ((type == XorMappedAddress || type == MappedAddress) && length >= 8 &&
            value[1] == FamilyIpv4) {
            in_addr address{};
            const std::uint32_t raw = Read32(value + 4);
            // The XOR form undoes with the cookie: 0xE112A643 ^ 0x2112A442 is 0xC0000201, or
            // 192.0.2.1.
            address.s_addr = htonl(type == XorMappedAddress ? raw ^ MagicCookie : raw);
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &address, text, sizeof text);
            return text;
        }
        // A length of 5 takes 8 bytes after the 4 of type and length, so the next attribute starts
        // 12 on.
        at += 4 + ((length + 3U) & ~3U);  // attributes are padded to four bytes
    }
    return {};
}

}  // namespace

std::string AddressTheWorldSees(const StunServer& server, Millis wait) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(server.port);
    if (getaddrinfo(server.host.c_str(), port.c_str(), &hints, &found) != 0) {
        return {};
    }
    const Socket socket;
    // Bytes 2 and 3 stay zero: the message length, as no attributes follow the header.
    std::array<std::uint8_t, HeaderSize> request{};
    request[0] = BindingRequest >> 8U;
    request[1] = BindingRequest & 0xFFU;
    for (int i = 0; i < 4; ++i) {
        request[4 + i] = static_cast<std::uint8_t>(MagicCookie >> (24U - 8U * i));
    }
    std::random_device random;
    for (std::size_t i = 8; i < HeaderSize; ++i) {
        request[i] = static_cast<std::uint8_t>(random());
    }
    const bool sent = socket.Fd() >= 0 && sendto(socket.Fd(), request.data(), request.size(), 0,
                                                 found->ai_addr, found->ai_addrlen) >= 0;
    // Freed only now, because sendto reads the address out of this list.
    freeaddrinfo(found);
    pollfd readable{socket.Fd(), POLLIN, 0};
    std::array<std::uint8_t, 548> answer{};
    if (!sent || poll(&readable, 1, static_cast<int>(wait.count())) <= 0) {
        return {};
    }
    const ssize_t got = recv(socket.Fd(), answer.data(), answer.size(), 0);
    return got > 0 ? MappedOf(answer.data(), static_cast<std::size_t>(got), request)
                   : std::string();
}

}  // namespace vandrel::online
