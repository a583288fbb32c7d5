#pragma once

#include <string>

#include "online/transport.h"

namespace vandrel::online {

// The page's link to its opponent: the browser's RTCPeerConnection, met through the meeting
// service's WebSocket (browser_transport.js), with the desktop's two data channels: "frames"
// unordered without retransmission for Channel::Unreliable, "control" reliable and ordered for
// Channel::Reliable. Whatever arrives passes the same decoder as on the desktop, above this.
class BrowserTransport final : public Transport {
  public:
    // Asks the service at meetUrl for a code (code empty: the host) or joins the match waiting
    // on code (the guest). The page hears of the code, the pairing and a refusal itself.
    BrowserTransport(const std::string& meetUrl, const std::string& code);
    ~BrowserTransport() override;
    BrowserTransport(const BrowserTransport&) = delete;
    BrowserTransport& operator=(const BrowserTransport&) = delete;

    void Send(Channel channel, std::span<const std::uint8_t> bytes) override;
    std::optional<TransportEvent> Poll() override;
    void Disconnect(CloseCode code) override;
    TransportCounts Counts() const override;

  private:
    int link_;  // the script's number for this link
};

}  // namespace vandrel::online
