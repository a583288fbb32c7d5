/*
 * Chooses the words of the banner and the title from the session's phase and its latest notice.
 * Take stores a notice's words and the time until which they show; Lines then prefers them to the
 * phase's own lines, except during a countdown or an interruption. It changes nothing, so it can
 * be called at each redraw.
 */
#include "shell/netplay/banner_words.h"

#include <algorithm>
#include <chrono>

#include "online/frame.h"
#include "shell/netplay/countdown_lines.h"

namespace vandrel {

namespace {

using namespace std::chrono_literals;

// How long a notice stays on the banner while the session goes on.
constexpr auto NoticeShown = 3s;
// Play goes on under the banner once the link is back: it clears soon.
constexpr auto ResumedShown = 1s;

std::string SeatName(Seat seat) {
    return seat == Seat::Blue ? "Blue" : "Red";
}

}  // namespace

std::string BannerLine(std::string line) {
    // Compares with plain ASCII letters, so a digit, a capital or a byte of a longer UTF-8
    // character stays as it is; "waiting" becomes "Waiting".
    if (!line.empty() && line.front() >= 'a' && line.front() <= 'z') {
        line.front() = static_cast<char>(line.front() - 'a' + 'A');
    }
    return line;
}

void BannerWords::Take(const online::Notice& notice, std::string words, Time now) {
    using What = online::Notice::What;
    if (notice.what == What::Interrupted || notice.what == What::HeldUp) {
        // Copied, not moved, as last_ takes the same words below. Kept apart from last_, so that a
        // later notice does not replace the text shown while the link is interrupted.
        interruption_ = words;
    }
    // A notice that begins a countdown lasts as long as the countdown, so it does not reappear
    // under it; others get one second if play resumed, else three.
    until_ = now + ShownFor(notice, notice.what == What::Resumed ? ResumedShown : NoticeShown);
    last_ = std::move(words);
}

std::vector<std::string> BannerWords::Lines(const online::Peer& peer, Time now,
                                            const Waiting& waiting) const {
    using online::Phase;
    // The countdown counts over the notice that began it, and an interruption reads the same
    // from its first moment to its last.
    const bool ownLines =
        peer.GetPhase() == Phase::Countdown ||
        (peer.GetPhase() == Phase::Playing && (peer.Interrupted() || peer.ResumesAt()));
    if (!last_.empty() && now < until_ && !ownLines) {
        return {BannerLine(last_)};
    }
    switch (peer.GetPhase()) {
        case Phase::Waiting:
        case Phase::Handshake: return waiting();
        case Phase::Measuring: return {OpponentName(peer) + " is here"};
        case Phase::Countdown: return CountdownLines(peer, now);
        case Phase::Playing:
            if (peer.Interrupted()) {
                // Shown without regard to until_, for as long as the peer reports the
                // interruption.
                return {BannerLine(interruption_)};
            }
            return CountdownLines(peer, now);
        case Phase::Leaving:
        case Phase::Reporting: return {};
        case Phase::Ended:
            // The last notice stays here even after until_ has passed; with none taken there is no
            // banner.
            return last_.empty() ? std::vector<std::string>{}
                                 : std::vector<std::string>{BannerLine(last_)};
    }
    return {};
}

std::string OnlineTitle(const online::Peer& peer, const std::string& code) {
    std::string title = "Vandrel - you play " + SeatName(peer.LocalSeat());
    if (!code.empty()) {
        title += " - code " + code;
    }
    if (peer.GetPhase() == online::Phase::Playing) {
        // Reads 0 ms until a round trip has been measured.
        const auto trip = peer.RoundTrip().value_or(online::Millis(0));
        title += " - online, round trip " + std::to_string(trip.count()) + " ms, delay " +
                 std::to_string(peer.Delay());
    }
    return title;
}

std::string OpponentName(const online::Peer& peer) {
    return SeatName(online::Other(peer.LocalSeat()));
}

}  // namespace vandrel
