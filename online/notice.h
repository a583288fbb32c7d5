#pragma once

#include <cstdint>
#include <string>

#include "engine/keys.h"
#include "online/transport.h"

namespace vandrel::online {

// What a build advertises in its greeting: another build has another protocol or engine.
struct Build {
    std::uint32_t protocol = 0;
    std::uint64_t engine = 0;
};

// Something the player is told of, as it happens; the words are the shell's and the tool's to
// choose (online/notice_text.h), so the session carries only what happened and its numbers.
struct Notice {
    enum class What : std::uint8_t {
        Starting,          // the opponent is here: roundTrip, delay and startsIn
        Interrupted,       // nothing came for `silence`
        HeldUp,            // the match has waited on the opponent for `silence`
        Resumed,           // packets come again, or the match can: in play, after startsIn
        OpponentLeft,      // the opponent left, or closed the connection
        LeftEarly,         // this side left before the match began
        ConnectionLost,    // nothing came for `silence`, the timeout
        HeldTooLong,       // the match waited on the opponent for `silence`, the timeout
        NotReady,          // the opponent did not get to the start within `silence`
        ClosedUnsaid,      // the opponent's connection closed without a farewell
        NoAnswer,          // nothing ever came back from the host called, for `silence`
        NoPath,            // the opponent was found by its code, but no path opened in `silence`
        LostWhileLeaving,  // the leave went unanswered for the timeout
        TurnedAway,        // a further opponent tried this host
        Busy,              // the host already has an opponent
        DifferentBuild,    // the opponent runs `theirs`, this side `ours`
        Desync,            // the confirmed states differ after `tick`
    };
    What what = What::Resumed;
    Seat opponent = Seat::Red;
    Millis silence{0};
    Millis roundTrip{0};
    int delay = 0;
    Millis startsIn{0};
    long long tick = 0;
    Build theirs;
    Build ours;
    // The host called and its port, as the player named them: the session knows no names, so
    // whoever called fills them in for the words.
    std::string host;
    std::uint16_t port = 0;
};

}  // namespace vandrel::online
