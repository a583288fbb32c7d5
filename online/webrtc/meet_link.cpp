/*
 * Wraps a WebRTC transport that meets its peer by a code as the link the driver works with. The
 * role decides how the meeting is made: a joiner brings its code, a host receives one. The link
 * owns the transport, forwards the waiting to it and keeps the code to show.
 */
#include "online/webrtc/meet_link.h"

#include <string>
#include <utility>

#include "online/webrtc/webrtc_transport.h"

namespace vandrel::online {

namespace {

class MeetLink final : public Link {
  public:
    MeetLink(std::unique_ptr<WebrtcTransport> transport, std::string code)
        : transport_(std::move(transport)), code_(std::move(code)) {}
    Transport& Carrier() override { return *transport_; }
    void Wait(Millis longest) override { transport_->Wait(longest); }
    void Drain(Millis longest) override { transport_->Drain(longest); }
    int Socket() const override { return static_cast<int>(transport_->WakeHandle()); }
    std::optional<std::string> Code() const override { return code_; }
    std::optional<LinkPath> Path() const override {
        const auto path = transport_->Path();
        if (!path) {
            return std::nullopt;
        }
        return LinkPath{path->relayed, path->ipv6, path->connecting};
    }

  private:
    std::unique_ptr<WebrtcTransport> transport_;
    std::string code_;
};

std::unique_ptr<Link> Meet(const DriverOptions& options,
                           std::shared_ptr<const WebrtcLibrary> library) {
    if (options.role == Role::Join) {
        return std::make_unique<MeetLink>(
            WebrtcTransport::MeetAsGuest(std::move(library), options.meet, options.code, {}),
            options.code);
    }
    // The code is filled in while the transport is made, so it may be moved into the link only
    // after that call.
    std::string code;
    auto transport = WebrtcTransport::MeetAsHost(std::move(library), options.meet, {}, code);
    return std::make_unique<MeetLink>(std::move(transport), std::move(code));
}

}  // namespace

std::unique_ptr<Link> MeetByCode(const DriverOptions& options) {
    return Meet(options, WebrtcLibrary::Load());
}

MeetingFactory MeetingThrough(std::string library) {
    // The library is loaded at each meeting, not when the factory is made, so a load failure
    // throws from the factory's call.
    return [library = std::move(library)](const DriverOptions& options) {
        return Meet(options, WebrtcLibrary::Load(library));
    };
}

}  // namespace vandrel::online
