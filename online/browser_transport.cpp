#include "online/browser_transport.h"

#include <array>

// The script's side is browser_transport.js, which emcc links with --js-library.
extern "C" {
int vandrel_link_open(const char* meetUrl, const char* code, int maxBytes);
void vandrel_link_send(int link, int channel, const std::uint8_t* bytes, int size);
// The next event into bytes (at most capacity of them), its channel, size, whether more
// arrived than fits and the other side's close code into facts; returns its kind, or -1 with
// none waiting.
int vandrel_link_next(int link, std::uint8_t* bytes, int capacity, int* facts);
void vandrel_link_close(int link, int code);
void vandrel_link_counts(int link, double* counts);
void vandrel_link_forget(int link);
}

namespace vandrel::online {

namespace {

// The script's numbers for an event's kind, as browser_transport.js writes them.
enum class LinkEventKind : int { Connected = 0, Received = 1, Disconnected = 2 };
enum Fact : std::size_t { FactChannel, FactSize, FactOversized, FactCloseCode, FactCount };
enum Count : std::size_t { PacketsSent, PacketsReceived, BytesSent, BytesReceived, CountCount };

// Only the codes the session knows; any other is a close without a reason.
CloseCode CloseCodeOf(int code) {
    switch (code) {
        case static_cast<int>(CloseCode::Busy): return CloseCode::Busy;
        case static_cast<int>(CloseCode::Leaving): return CloseCode::Leaving;
        default: return CloseCode::None;
    }
}

}  // namespace

BrowserTransport::BrowserTransport(const std::string& meetUrl, const std::string& code)
    : link_(vandrel_link_open(meetUrl.c_str(), code.c_str(), static_cast<int>(MaxPacketBytes))) {}

BrowserTransport::~BrowserTransport() {
    vandrel_link_forget(link_);
}

void BrowserTransport::Send(Channel channel, std::span<const std::uint8_t> bytes) {
    vandrel_link_send(link_, static_cast<int>(channel), bytes.data(),
                      static_cast<int>(bytes.size()));
}

std::optional<TransportEvent> BrowserTransport::Poll() {
    TransportEvent event;
    std::array<int, FactCount> facts{};
    const int kind = vandrel_link_next(link_, event.bytes.data.data(),
                                       static_cast<int>(MaxPacketBytes), facts.data());
    switch (static_cast<LinkEventKind>(kind)) {
        case LinkEventKind::Connected: event.kind = TransportEvent::Kind::Connected; break;
        case LinkEventKind::Received:
            event.kind = TransportEvent::Kind::Received;
            event.channel = facts[FactChannel] == static_cast<int>(Channel::Reliable)
                                ? Channel::Reliable
                                : Channel::Unreliable;
            event.oversized = facts[FactOversized] != 0;
            event.bytes.size = event.oversized ? 0 : static_cast<std::size_t>(facts[FactSize]);
            break;
        case LinkEventKind::Disconnected:
            event.kind = TransportEvent::Kind::Disconnected;
            event.code = CloseCodeOf(facts[FactCloseCode]);
            break;
        default: return std::nullopt;
    }
    return event;
}

void BrowserTransport::Disconnect(CloseCode code) {
    // Said on the control channel as the desktop's library says it, before the channels close.
    vandrel_link_close(link_, static_cast<int>(code));
}

TransportCounts BrowserTransport::Counts() const {
    std::array<double, CountCount> counts{};
    vandrel_link_counts(link_, counts.data());
    return {.packetsSent = static_cast<long long>(counts[PacketsSent]),
            .packetsReceived = static_cast<long long>(counts[PacketsReceived]),
            .bytesSent = static_cast<long long>(counts[BytesSent]),
            .bytesReceived = static_cast<long long>(counts[BytesReceived])};
}

}  // namespace vandrel::online
