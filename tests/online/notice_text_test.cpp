// Every notice's line as the player reads it, on the banner and on standard error; the
// end-to-end tests and scripts that watch a session match some of these words.
#include "online/notice_text.h"

#include <gtest/gtest.h>

namespace vandrel::online {
namespace {

using namespace std::chrono_literals;
using What = Notice::What;

// Only `what` and `opponent` are set here; every other field keeps Notice's own default, so a case
// fills in just the numbers it wants to see in its line, or wants to see left out. The opponent is
// Red unless Blue is passed.
Notice Of(What what, Seat opponent = Seat::Red) {
    Notice notice;
    notice.what = what;
    notice.opponent = opponent;
    return notice;
}

TEST(NoticeText, EachNoticeReadsAsThePlayerKnowsIt) {
    Notice starting = Of(What::Starting);
    starting.roundTrip = 61ms;
    starting.delay = 1;
    // The time to the start is not cut down to whole seconds as a silence is: 2999 ms must read as
    // 3 s, and the 1960 ms of `resumedInPlay` as 2 s, while a silence of 2500 ms reads as 2 s.
    starting.startsIn = 2999ms;
    Notice interrupted = Of(What::Interrupted, Seat::Blue);
    // The expected line has no duration in it, so this silence proves that it stays unprinted.
    interrupted.silence = 500ms;
    Notice lost = Of(What::ConnectionLost);
    lost.silence = 2500ms;  // whole seconds, rounded down
    Notice unanswered = Of(What::NoAnswer, Seat::Blue);
    unanswered.silence = 10s;
    unanswered.host = "203.0.113.7";
    unanswered.port = 7725;
    // Only the address and the port differ from the IPv4 case. An IPv6 host must come in brackets,
    // or its own colons would run into the one before the port; the port must change in both
    // places where the line names it.
    Notice unanswered6 = unanswered;
    unanswered6.host = "2001:db8::1";
    unanswered6.port = 7001;
    Notice build = Of(What::DifferentBuild, Seat::Blue);
    // A short fingerprint is padded to sixteen hex digits, 0xabcdef to 0000000000abcdef, so the
    // two builds in the line can be compared digit by digit. Theirs comes first, ours second.
    build.theirs = Build{2, 0xabcdef};
    build.ours = Build{1, 0x0123456789abcdefULL};
    Notice desync = Of(What::Desync);
    desync.tick = 1234;
    Notice heldUp = Of(What::HeldUp);
    heldUp.silence = 500ms;
    Notice heldTooLong = Of(What::HeldTooLong);
    heldTooLong.silence = 10s;
    Notice notReady = Of(What::NotReady, Seat::Blue);
    notReady.silence = 10s;
    Notice noPath = Of(What::NoPath, Seat::Blue);
    noPath.silence = 10s;
    // The same kind of notice has two lines. The plain Resumed case in the table leaves `startsIn`
    // at its default and reads just "resumed"; with time left on the countdown the line adds when
    // play begins.
    Notice resumedInPlay = Of(What::Resumed);
    resumedInPlay.startsIn = 1960ms;  // a countdown that began a moment ago
    const std::pair<Notice, const char*> cases[] = {
        {starting, "Red is here: round trip 61 ms, delay 1, starting in 3 s"},
        {interrupted, "interrupted: nothing from Blue"},
        {Of(What::Resumed), "resumed"},
        {resumedInPlay, "resumed: playing in 2 s"},
        {Of(What::OpponentLeft, Seat::Blue), "Blue left"},
        {Of(What::LeftEarly), "left before the match began"},
        {lost, "connection lost: nothing from Red for 2 s"},
        {unanswered,
         "no answer from 203.0.113.7:7725 in 10 s: check the address and the port; a host "
         "behind a router needs UDP 7725 forwarded, or use --online"},
        {unanswered6,
         "no answer from [2001:db8::1]:7001 in 10 s: check the address and the port; a host "
         "behind a router needs UDP 7001 forwarded, or use --online"},
        {Of(What::LostWhileLeaving), "connection lost while leaving"},
        {Of(What::TurnedAway), "turned away another opponent: this game already has one"},
        {Of(What::Busy), "refused: the host already has an opponent"},
        {build,
         "refused: Blue runs a different version of the game (protocol 2, engine "
         "0000000000abcdef; this one: protocol 1, engine 0123456789abcdef)"},
        {desync, "desync: the two machines' states differ after tick 1234; the match stops"},
        {heldUp, "interrupted: waiting on Red"},
        {heldTooLong, "connection lost: waiting on Red for 10 s"},
        {notReady, "connection lost: Blue was not ready to start in 10 s"},
        {Of(What::ClosedUnsaid), "connection lost: Red's connection closed without a farewell"},
        {noPath,
         "no path to Blue in 10 s: the code found Blue, but neither a direct connection nor the "
         "relay got through; a firewall may block UDP on either side: try again later or from "
         "another network"},
    };
    // The whole line is compared, so a change of wording in NoticeText needs the same change in
    // this table. EXPECT lets the loop go on, and one run shows every line that differs.
    for (const auto& [notice, line] : cases) {
        EXPECT_EQ(NoticeText(notice), line);
    }
}

TEST(NoticeText, AHostIsToldWhatItsRouterAndTheWorldSay) {
    // The router's outside address and the one the world sees are the same here, which is what
    // makes the mapped address worth giving to a player elsewhere.
    MappingReport mapped{"UPnP", "203.0.113.21", "203.0.113.21", 7725};
    MappingReport carrier{"UPnP", "100.64.1.2", "203.0.113.22", 7725};
    MappingReport refused{"", "", "203.0.113.22", 0};
    MappingReport nothing;
    const std::pair<MappingReport, const char*> cases[] = {
        {mapped,
         "public address 203.0.113.21:7725 (mapped by UPnP): give it to a player outside this "
         "network"},
        {carrier,
         "the router's outside address 100.64.1.2 is not the one the world sees (203.0.113.22): "
         "another NAT, such as a carrier's, is in the way, and no mapping here gets past it; use "
         "--online"},
        {refused,
         "the router mapped no port, and the world sees this network as 203.0.113.22: forward "
         "UDP 7001 to this machine on every router in the way, or use --online"},
        {nothing, "the router mapped no port: forward UDP 7001 to this machine, or use --online"},
    };
    // 7001 is the port the host listens on, the one to forward by hand when no mapping was made.
    // The mapped case must show the report's own port instead, 7725.
    for (const auto& [report, line] : cases) {
        EXPECT_EQ(MappingText(report, 7001), line);
    }
    // The last argument alone chooses between "(this network)" and "(public)"; the address is not
    // examined for it in these two cases.
    EXPECT_EQ(HostAddressText("192.168.1.2", 7725, false), "192.168.1.2:7725 (this network)");
    EXPECT_EQ(HostAddressText("203.0.113.21", 7725, true), "203.0.113.21:7725 (public)");
}

}  // namespace
}  // namespace vandrel::online
