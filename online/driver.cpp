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
std::unique_ptr<EnetTransport> OpenLink(const DriverOptions& options) {
    if (options.role == Role::Host) {
        return EnetTransport::Listen(options.port, options.timeout);
    }
    if (IsIpv6(options.host)) {
        throw TransportError("cannot join " + TargetText(options.host, options.port) +
                             ": direct play reaches IPv4 addresses only; use --online");
    }
    return EnetTransport::Connect(options.host, options.port, options.timeout);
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

Driver::Driver(DriverOptions options, std::string program)
    : options_(std::move(options)), program_(std::move(program)), transport_(OpenLink(options_)) {
    if (options_.role == Role::Host && MappingWanted()) {
        mapping_ =
            std::make_unique<PortMapping>(transport_->Port(), options_.stun, MappingDeadline);
    }
}

std::optional<std::string> Driver::MappingAdvice() const {
    if (!mapped_ || (!mapped_->via.empty() && !mapped_->behindAnotherNat())) {
        return std::nullopt;
    }
    return MappingText(*mapped_, transport_->Port());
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
    return MappingText(*report, transport_->Port());
}

void Driver::Say(const std::string& line) const {
    std::fprintf(stderr, "%s: %s\n", program_.c_str(), line.c_str());
}

std::string Driver::Greeting() const {
    if (options_.role == Role::Join) {
        return "joining " + Target();
    }
    std::string line = "waiting for Red on UDP port " + std::to_string(transport_->Port());
    for (const std::string& address : HostAddresses()) {
        line += " " + address;
    }
    return line;
}

std::vector<std::string> Driver::HostAddresses() const {
    std::vector<std::string> addresses;
    for (const std::string& address : LocalAddresses()) {
        addresses.push_back(HostAddressText(address, transport_->Port(), false));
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
    return std::make_unique<Peer>(*transport_, peer, confirmed, cues, log);
}

void Driver::Drain() {
    transport_->Drain(DrainTime);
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
