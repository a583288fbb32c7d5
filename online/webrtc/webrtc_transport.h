#pragma once

#include <memory>
#include <optional>
#include <string>

#include "online/transport.h"
#include "online/webrtc/webrtc_library.h"

namespace vandrel::online {

struct WebrtcOptions {
    // RTCIceServer's JSON array, as the meeting service hands it out; empty for none.
    std::string iceServersJson;
    // Host candidates on the loopback alone, without mDNS: the tests' traffic stays there.
    bool loopbackOnly = false;
    // Candidates through the TURN servers alone.
    bool relayOnly = false;
};

// The candidate pair a connection settled on.
struct WebrtcPath {
    bool relayed = false;  // through a TURN server, on either side
    bool ipv6 = false;
    std::string local;  // address:port
    std::string remote;
    Millis connecting{0};  // from the first description to both channels open
};

// WebRTC data channels under the session: the unreliable channel goes unordered without
// retransmission, the reliable one in order. ICE, DTLS and SCTP run inside the loaded library;
// the caller passes the descriptions and candidates to the other side by whatever way it
// meets it (the meeting service, or directly in the tests).
class WebrtcTransport final : public Transport {
  public:
    // Throws TransportError.
    WebrtcTransport(std::shared_ptr<const WebrtcLibrary> library, const WebrtcOptions& options);
    // Meets the peer through the meeting service at `url`, which carries the descriptions and
    // candidates and hands out the ICE servers (options' own are not used): as the host, with
    // a new code, set in `code`; or as the guest, joining the match waiting on `code`. Throws
    // TransportError, with the service's reason where it gave one.
    static std::unique_ptr<WebrtcTransport> MeetAsHost(std::shared_ptr<const WebrtcLibrary> library,
                                                       const std::string& url,
                                                       const WebrtcOptions& options,
                                                       std::string& code);
    static std::unique_ptr<WebrtcTransport> MeetAsGuest(
        std::shared_ptr<const WebrtcLibrary> library, const std::string& url,
        const std::string& code, const WebrtcOptions& options);
    ~WebrtcTransport() override;
    WebrtcTransport(const WebrtcTransport&) = delete;
    WebrtcTransport& operator=(const WebrtcTransport&) = delete;

    // The session descriptions (SDP); each throws TransportError when refused.
    std::string CreateOffer();
    std::string AcceptOffer(const std::string& offer);
    void AcceptAnswer(const std::string& answer);
    // Candidates as RTCIceCandidateInit's JSON; the last one taken ends them ("candidate":"").
    void AddCandidate(const std::string& candidate);
    std::optional<std::string> TakeCandidate();

    enum class Sent { Queued, NotConnected, TooLarge, Busy };
    Sent Queue(Channel channel, std::span<const std::uint8_t> bytes);
    void Send(Channel channel, std::span<const std::uint8_t> bytes) override;
    std::optional<TransportEvent> Poll() override;
    void Disconnect(CloseCode code) override;
    TransportCounts Counts() const override;
    bool StampsArrivals() const override { return true; }

    // Waits until something waits to be polled or `longest` has passed.
    void Wait(Millis longest);
    // The handle a loop may wait on with other things: an eventfd on Linux, an event on Windows,
    // raised while anything waits to be polled.
    long long WakeHandle() const;
    std::optional<WebrtcPath> Path() const;
    // Why the connection failed, where the library knows (a meeting that went wrong).
    std::string Failure() const;
    // Waits until the connection closed, at most `longest`.
    void Drain(Millis longest);

  private:
    WebrtcTransport(std::shared_ptr<const WebrtcLibrary> library, vw_handle handle);
    [[noreturn]] void Refused(const char* what) const;
    std::optional<TransportEvent> Received();
    std::string Description(int size, const std::string& buffer, const char* what) const;
    bool NothingToTell() const;

    std::shared_ptr<const WebrtcLibrary> library_;
    const WebrtcLibrary::Functions& call_;
    vw_handle handle_;
    // The handle's wake-up, the same for its life: asked once, since each call into the
    // library wakes its runtime.
    long long wake_ = 0;
    int lastState_ = VW_CONNECTING;
    bool toldPaired_ = false;
    bool toldConnected_ = false;
    bool toldDisconnected_ = false;
};

}  // namespace vandrel::online
