/*
 * Turns the facts in a notice or a port-mapping report into the single line of English a player
 * reads. NoticeText picks the sentence by what happened and hands the longer ones to small
 * helpers, which share the wording of seats, builds and countdowns. MappingText instead tests the
 * report's fields in a fixed order, from the case that rules out a usable address down to the one
 * that can name it. Nothing is kept between calls: each result is a new string built from the
 * arguments alone.
 */
#include "online/notice_text.h"

#include <chrono>
#include <cstdio>

#include "online/target.h"

namespace vandrel::online {

namespace {

std::string Hex(std::uint64_t value) {
    // Sixteen digits and the terminating zero need 17 bytes, so the text is never cut. The padding
    // keeps both builds' values equally long: 255 gives 00000000000000ff.
    char text[19];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::string SeatName(Seat seat) {
    return seat == Seat::Blue ? "Blue" : "Red";
}

std::string BuildText(const Build& build) {
    return "protocol " + std::to_string(build.protocol) + ", engine " + Hex(build.engine);
}

// The whole seconds a countdown has left, as its banner counts them.
std::string InSeconds(Millis left) {
    // Rounds up, so a countdown reads 0 only once no time is left: 2001 ms gives 3 s, 2000 ms
    // gives 2 s.
    return "in " + std::to_string(std::chrono::ceil<std::chrono::seconds>(left).count()) + " s";
}

std::string Starting(const Notice& n) {
    return SeatName(n.opponent) + " is here: round trip " + std::to_string(n.roundTrip.count()) +
           " ms, delay " + std::to_string(n.delay) + ", starting " + InSeconds(n.startsIn);
}

// A match in play counts down before it moves again; before play or while leaving, nothing
// waits on it.
std::string Resumed(const Notice& n) {
    return n.startsIn > Millis(0) ? "resumed: playing " + InSeconds(n.startsIn) : "resumed";
}

std::string NoAnswer(const Notice& n) {
    const std::string port = std::to_string(n.port);
    // The host and port must be filled in before this runs, since the session leaves them empty
    // and 0. Silence is divided as a whole number and so rounds down, unlike a countdown: 10500 ms
    // reads as 10 s.
    return "no answer from " + TargetText(n.host, n.port) + " in " +
           std::to_string(n.silence.count() / 1000) +
           " s: check the address and the port; a host behind a router needs UDP " + port +
           " forwarded, or use --online";
}

std::string NoPath(const Notice& n) {
    const std::string opponent = SeatName(n.opponent);
    return "no path to " + opponent + " in " + std::to_string(n.silence.count() / 1000) +
           " s: the code found " + opponent +
           ", but neither a direct connection nor the relay got through; a firewall may block "
           "UDP on either side: try again later or from another network";
}

}  // namespace

std::string NoticeText(const Notice& n) {
    using What = Notice::What;
    const std::string opponent = SeatName(n.opponent);
    // Each kind returns from its own case and there is no default, so a compiler that warns of
    // unhandled enumerators can point out a new kind without words.
    switch (n.what) {
        case What::Starting: return Starting(n);
        case What::Interrupted: return "interrupted: nothing from " + opponent;
        case What::HeldUp: return "interrupted: waiting on " + opponent;
        case What::Resumed: return Resumed(n);
        case What::OpponentLeft: return opponent + " left";
        case What::LeftEarly: return "left before the match began";
        case What::ConnectionLost:
            return "connection lost: nothing from " + opponent + " for " +
                   std::to_string(n.silence.count() / 1000) + " s";
        case What::HeldTooLong:
            return "connection lost: waiting on " + opponent + " for " +
                   std::to_string(n.silence.count() / 1000) + " s";
        case What::NotReady:
            return "connection lost: " + opponent + " was not ready to start in " +
                   std::to_string(n.silence.count() / 1000) + " s";
        case What::ClosedUnsaid:
            return "connection lost: " + opponent + "'s connection closed without a farewell";
        case What::NoAnswer: return NoAnswer(n);
        case What::NoPath: return NoPath(n);
        case What::LostWhileLeaving: return "connection lost while leaving";
        case What::TurnedAway: return "turned away another opponent: this game already has one";
        case What::Busy: return "refused: the host already has an opponent";
        case What::DifferentBuild:
            return "refused: " + opponent + " runs a different version of the game (" +
                   BuildText(n.theirs) + "; this one: " + BuildText(n.ours) + ")";
        case What::Desync:
            return "desync: the two machines' states differ after tick " + std::to_string(n.tick) +
                   "; the match stops";
    }
    // Reached only by a value outside the enumerators, which gives an empty line.
    return {};
}

std::string MappingText(const MappingReport& report, std::uint16_t port) {
    const std::string udp = "UDP " + std::to_string(port);
    // Tested before the mapping itself: even a port the router did map must not be announced as
    // public when another NAT lies beyond it.
    if (report.behindAnotherNat()) {
        return "the router's outside address " + report.routerOutside +
               " is not the one the world sees (" + report.worldSees +
               "): another NAT, such as a carrier's, is in the way, and no mapping here gets "
               "past it; use --online";
    }
    if (report.via.empty() && !report.worldSees.empty()) {
        return "the router mapped no port, and the world sees this network as " + report.worldSees +
               ": forward " + udp + " to this machine on every router in the way, or use --online";
    }
    if (report.via.empty()) {
        return "the router mapped no port: forward " + udp + " to this machine, or use --online";
    }
    // The router's own answer comes first, and the address seen from outside stands in when the
    // router gives none. Both can be empty although a port was mapped.
    const std::string outside =
        report.routerOutside.empty() ? report.worldSees : report.routerOutside;
    if (outside.empty()) {
        return "the router mapped UDP " + std::to_string(report.publicPort) + " (" + report.via +
               "), but does not say its outside address";
    }
    // Gives the mapped port, not the one passed in, as the two may differ: with port 7000 mapped
    // to 7001 outside, a player must be told 7001.
    return "public address " + TargetText(outside, report.publicPort) + " (mapped by " +
           report.via + "): give it to a player outside this network";
}

// The caller decides whether the address is public; the address itself is not examined here.
std::string HostAddressText(const std::string& address, std::uint16_t port, bool isPublic) {
    return TargetText(address, port) + (isPublic ? " (public)" : " (this network)");
}

}  // namespace vandrel::online
