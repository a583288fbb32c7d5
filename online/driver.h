#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "online/enet_transport.h"
#include "online/link.h"
#include "online/peer.h"
#include "online/port_mapping.h"

namespace vandrel::online {

// How a program that plays online ends: the same status for the same ending in the game and in
// vandrel-trace, as both manual pages list them.
enum class Exit : int {
    Played = 0,   // either side left, or the player ended the program before any match
    Usage = 2,    // a bad command line, script or recording file, before any link
    Refused = 3,  // another build, or a host that has an opponent already
    NoLink = 4,   // the port or the connection could not be opened, or the link went silent
    Desync = 5,   // the two sides' confirmed states differed
};

constexpr int StatusOf(Exit exit) {
    return static_cast<int>(exit);
}

// The one table from a session's ending to the program's exit. Ending::None is a program that
// ended before any session did (Escape on the waiting, a script without ticks): no failure.
Exit ExitOf(Ending ending);

// What a command line asks of online play, in either program.
struct DriverOptions {
    Role role = Role::Host;
    std::string host;  // joining: the host's name or address
    std::uint16_t port = DefaultPort;
    // Meeting by a code through the meeting service at `meet`: the host asks for a code, the
    // joiner gives it.
    bool byCode = false;
    std::string code;
    std::string meet;
    std::optional<int> delay;  // ticks of local input delay; none: from the round trip
    long long window = MaxWindow;
    Millis timeout = DefaultTimeout;
    std::uint32_t version = ProtocolVersion;  // another only to test refusals
    // For the tests alone: ticks to claim behind, and a change to each input packet sent.
    long long understate = 0;
    std::function<void(InputPacket&)> alterSent;
    // Hosting: whom to ask which address the world sees; none: nobody is asked.
    std::optional<StunServer> stun;
};

// Makes the link that meets by a code: the program's own, since it needs the WebRTC library,
// which not every build has. Throws TransportError.
using MeetingFactory = std::function<std::unique_ptr<Link>(const DriverOptions&)>;

// What the game and vandrel-trace do alike around their sessions: the link, the lines that say
// where a host waits or what a joiner joins, each session's options with a nonce of its own, the
// drain at the end and a desync's report. The loops stay each program's own.
class Driver {
  public:
    // Opens the UDP port or the connection, or meets by a code through `meeting` (none: this
    // build cannot); throws TransportError. Lines are said on standard error after the
    // program's name.
    Driver(DriverOptions options, std::string program, const MeetingFactory& meeting = {});

    online::Link& Link() { return *link_; }
    const online::Link& Link() const { return *link_; }
    const DriverOptions& Options() const { return options_; }
    // One line on standard error.
    void Say(const std::string& line) const;
    // What the program says as each session begins: where the host waits, or whom it joins.
    std::string Greeting() const;
    // Where an opponent finds this host: each of the machine's addresses with the port, and
    // the public one once the router mapped it, each labelled.
    std::vector<std::string> HostAddresses() const;
    // Hosting: what the router answered, once, when it has; the program says it.
    std::optional<std::string> TakeMappingNews();
    // Hosting: what the player needs to do since the router mapped nothing the world reaches;
    // none before the router answered, or once it mapped the port.
    std::optional<std::string> MappingAdvice() const;
    // What a joiner joins: the host and the port.
    std::string Target() const;
    // The line a player reads for a notice of this link's session, with the host it called.
    std::string Words(Notice notice) const;
    // A new session on the link. Any of the listeners may be null.
    std::unique_ptr<Peer> NewSession(replay::MatchListener* confirmed, CueSink* cues,
                                     FrameLog* log) const;
    // Gives a closing connection the time to tell the other side.
    void Drain();
    // Says the report, and keeps it beside the recording at recordingPath (none: empty) as
    // recordingPath.desync, so that both sides' files can be compared.
    void ReportDesync(const DesyncDump& dump, const std::string& recordingPath) const;

  private:
    DriverOptions options_;
    std::string program_;
    std::unique_ptr<online::Link> link_;
    std::unique_ptr<PortMapping> mapping_;  // hosting, unless the environment turned it off
    std::optional<MappingReport> mapped_;
};

}  // namespace vandrel::online
