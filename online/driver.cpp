#include "online/driver.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/fingerprint.h"
#include "files/nonblocking_file.h"
#include "online/desync_report.h"
#include "online/notice_text.h"
#include "online/target.h"
#include "replay/text.h"

namespace vandrel::online {

namespace {

// How long a closing connection is given to tell the other side.
constexpr Millis DrainTime{1000};
// The longest a desync file's name is shown.
constexpr std::size_t ShownNameLength = 200;

// Each session's own, so that a packet of an earlier session is told from this one's.
std::uint64_t FreshNonce() {
    std::random_device random;
    return (std::uint64_t{random()} << 32U) | random();
}

// The most the router and the STUN server are given to answer, off the game's thread.
constexpr Millis MappingDeadline{3000};
// The tests set it to "off" wherever no router of their own is there to ask.
constexpr char MappingSwitch[] = "VANDREL_PORT_MAPPING";

bool MappingWanted() {
    const char* value = std::getenv(MappingSwitch);
    return value == nullptr || std::string_view(value) != "off";
}

// ENet as Debian builds it speaks IPv4 alone.
std::unique_ptr<EnetTransport> OpenEnet(const DriverOptions& options) {
    if (options.role == Role::Host) {
        return EnetTransport::Listen(options.port, options.timeout);
    }
    if (IsIpv6(options.host)) {
        throw TransportError("cannot join " + TargetText(options.host, options.port) +
                             ": direct play reaches IPv4 addresses only; use --online");
    }
    return EnetTransport::Connect(options.host, options.port, options.timeout);
}

// ENet to an address: a host waits on a UDP port of its own.
class EnetLink final : public Link {
  public:
    explicit EnetLink(const DriverOptions& options) : transport_(OpenEnet(options)) {}
    Transport& Carrier() override { return *transport_; }
    void Wait(Millis longest) override { transport_->Wait(longest); }
    void Drain(Millis longest) override { transport_->Drain(longest); }
    int Socket() const override { return transport_->Socket(); }
    std::uint16_t Port() const override { return transport_->Port(); }

  private:
    std::unique_ptr<EnetTransport> transport_;
};

std::unique_ptr<Link> OpenLink(const DriverOptions& options, const MeetingFactory& meeting) {
    if (!options.byCode) {
        return std::make_unique<EnetLink>(options);
    }
    if (!meeting) {
        throw TransportError("this build cannot meet by a code (it has no WebRTC)");
    }
    return meeting(options);
}

}  // namespace

Exit ExitOf(Ending ending) {
    switch (ending) {
        case Ending::None:
        case Ending::Left:
        case Ending::OpponentLeft: return Exit::Played;
        case Ending::DifferentBuild:
        case Ending::Busy: return Exit::Refused;
        case Ending::ConnectionLost: return Exit::NoLink;
        case Ending::Desync: return Exit::Desync;
    }
    return Exit::NoLink;
}

Driver::Driver(DriverOptions options, std::string program, const MeetingFactory& meeting)
    : options_(std::move(options)),
      program_(std::move(program)),
      link_(OpenLink(options_, meeting)) {
    // A link met by a code needs no port of its own on the router.
    if (options_.role == Role::Host && !options_.byCode && MappingWanted()) {
        mapping_ = std::make_unique<PortMapping>(link_->Port(), options_.stun, MappingDeadline);
    }
}

std::optional<std::string> Driver::MappingAdvice() const {
    if (!mapped_ || (!mapped_->via.empty() && !mapped_->behindAnotherNat())) {
        return std::nullopt;
    }
    return MappingText(*mapped_, link_->Port());
}

std::optional<std::string> Driver::TakeMappingNews() {
    if (!mapping_) {
        return std::nullopt;
    }
    std::optional<MappingReport> report = mapping_->Take();
    if (!report) {
        return std::nullopt;
    }
    mapped_ = report;
    return MappingText(*report, link_->Port());
}

void Driver::Say(const std::string& line) const {
    std::fprintf(stderr, "%s: %s\n", program_.c_str(), line.c_str());
}

std::string Driver::Greeting() const {
    if (const auto code = link_->Code()) {
        // The code on a line of its own, for a player to read out and a program to find.
        return options_.role == Role::Host ? "code " + *code : "joining " + *code;
    }
    if (options_.role == Role::Join) {
        return "joining " + Target();
    }
    std::string line = "waiting for Red on UDP port " + std::to_string(link_->Port());
    for (const std::string& address : HostAddresses()) {
        line += " " + address;
    }
    return line;
}

std::vector<std::string> Driver::HostAddresses() const {
    std::vector<std::string> addresses;
    for (const std::string& address : LocalAddresses()) {
        addresses.push_back(HostAddressText(address, link_->Port(), false));
    }
    if (mapped_ && !mapped_->via.empty() && !mapped_->routerOutside.empty() &&
        !mapped_->behindAnotherNat()) {
        addresses.push_back(HostAddressText(mapped_->routerOutside, mapped_->publicPort, true));
    }
    return addresses;
}

std::string Driver::Target() const {
    return TargetText(options_.host, options_.port);
}

std::string Driver::Words(Notice notice) const {
    notice.host = options_.host;
    notice.port = options_.port;
    return NoticeText(notice);
}

std::unique_ptr<Peer> Driver::NewSession(replay::MatchListener* confirmed, CueSink* cues,
                                         FrameLog* log) const {
    PeerOptions peer;
    peer.role = options_.role;
    peer.delay = options_.delay;
    peer.window = options_.window;
    peer.timeout = options_.timeout;
    peer.version = options_.version;
    peer.fingerprint = EngineFingerprint();
    peer.nonce = FreshNonce();
    peer.understate = options_.understate;
    peer.alterSent = options_.alterSent;
    return std::make_unique<Peer>(link_->Carrier(), peer, confirmed, cues, log);
}

void Driver::Drain() {
    link_->Drain(DrainTime);
}

void Driver::ReportDesync(const DesyncDump& dump, const std::string& recordingPath) const {
    const std::string report = DesyncReport(dump);
    for (std::size_t start = 0; start < report.size();) {
        const std::size_t end = report.find('\n', start);
        Say(report.substr(start, end - start));
        start = end == std::string::npos ? report.size() : end + 1;
    }
    if (recordingPath.empty()) {
        return;
    }
    const std::string path = recordingPath + ".desync";
    const std::string name = replay::Excerpt(path, ShownNameLength);
    try {
        NonBlockingFile file(path, NonBlockingFile::Existing::Replace);
        if (file.Write(report) == report.size()) {
            Say("both states are in " + name);
            return;
        }
        Say(name + ": cannot write both states whole");
    } catch (const std::system_error& error) {
        Say(name + ": cannot write both states: " + error.code().message());
    }
}

}  // namespace vandrel::online
