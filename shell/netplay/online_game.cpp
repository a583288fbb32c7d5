#include "shell/netplay/online_game.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include "engine/constants.h"
#ifdef VANDREL_WEBRTC_LIBRARY
#include "online/webrtc/meet_link.h"
#include "shell/audio/cue_file.h"
#endif
#include "shell/loop/event_wait.h"
#include "shell/netplay/countdown_lines.h"
#include "shell/probe/probe.h"
#include "shell/video/window_events.h"

namespace vandrel {

namespace {

using namespace std::chrono_literals;

// How long the host shows why the last match ended before it waits again, and any notice
// stays on the banner.
constexpr auto EndingShown = 3s;
// Play goes on under the banner once the link is back: it clears soon.
constexpr auto ResumedShown = 1s;
// The longest the loop sleeps with nothing due; packets and the window's events wake it.
constexpr online::Millis LongestWait{100};
constexpr auto TitleEvery = 1s;

// The game's online options as the driver takes them.
online::DriverOptions DriverOptionsOf(const OnlineOptions& options) {
    online::DriverOptions driver;
    driver.role = options.role.value_or(online::Role::Join);
    driver.host = options.host;
    driver.port = options.port;
    driver.byCode = options.byCode;
    driver.code = options.code;
    driver.meet = options.meet;
    driver.delay = options.delay;
    driver.timeout = std::chrono::seconds(options.timeoutSeconds);
    if (options.stun) {
        driver.stun = online::StunServer{options.stun->host};
        driver.stun->port = options.stun->port.value_or(driver.stun->port);
    }
    return driver;
}

// Meeting by a code, with the WebRTC library that ships beside this module; none where the
// build has no WebRTC.
online::MeetingFactory Meeting() {
#ifdef VANDREL_WEBRTC_LIBRARY
    if (const std::optional<std::string> folder = ProgramDirectory()) {
        return online::MeetingThrough(*folder + "/" + VANDREL_WEBRTC_LIBRARY);
    }
#endif
    return {};
}

std::string SeatName(Seat seat) {
    return seat == Seat::Blue ? "Blue" : "Red";
}

std::string Opponent(const online::Peer& peer) {
    return SeatName(peer.LocalSeat() == Seat::Blue ? Seat::Red : Seat::Blue);
}

// The banner's lines begin with a capital, as its own do; standard error's stay as said.
std::string BannerLine(std::string line) {
    if (!line.empty() && line.front() >= 'a' && line.front() <= 'z') {
        line.front() = static_cast<char>(line.front() - 'a' + 'A');
    }
    return line;
}

}  // namespace

OnlineGame::OnlineGame(const OnlineStart& start)
    : options_(start.online),
      recordings_(start.recordings),
      video_(start.window.driver),
      window_(start.window),
      input_(
          [this](KeyCode code) {
              if (const auto push = online::PushOfKey(code); push && peer_) {
                  peer_->Press(*push);
              }
          },
          Keymap(start.keys)) {
    if (options_.byCode) {
        // The service may take a while to answer, and the window shows only once it has.
        const std::string asked = options_.code.empty() ? "a code" : options_.code;
        std::fprintf(stderr, "vandrel: asking %s for %s\n", options_.meet.c_str(), asked.c_str());
    }
    driver_.emplace(DriverOptionsOf(options_), "vandrel", Meeting());
    input_.RepeatKeysItself(start.gamepad);
    window_.SetOverlay(&bannerOverlay_);
    window_.SetTitle(title_);
    NewSession();
    Show(online::Clock::now());
    window_.Show();
    window_.Present();
    input_.OpenPads(start.gamepad);
    probe::Pads();
    sound_.emplace();
}

OnlineGame::~OnlineGame() {
    if (sound_ && !sound_->Close()) {
        video_.LeaveRunning();
    }
}

void OnlineGame::NewSession() {
    if (matchBegun_ && recordings_ != nullptr) {
        recordings_->EndMatch();
    }
    matchBegun_ = false;
    recorder_ = nullptr;
    peer_ = driver_->NewSession(this, this, probe::On ? this : nullptr);
    drawn_.reset();
    shownBefore_.reset();
    crashShown_ = false;
    pressTicks_.clear();
    driver_->Say(driver_->Greeting());
}

void OnlineGame::Play(Cue cue, long long) {
    if (sound_) {
        sound_->PlayCue(CueName(cue));
    }
    crashShown_ = crashShown_ || cue == Cue::Crash;
}

replay::MatchListener* OnlineGame::Recorder() {
    if (!matchBegun_) {
        matchBegun_ = true;
        recorder_ = recordings_ != nullptr ? recordings_->BeginMatch() : nullptr;
    }
    return recorder_;
}

void OnlineGame::Drawn(float r) {
    if (replay::MatchListener* recorder = Recorder()) {
        recorder->Drawn(r);
    }
}

void OnlineGame::Loaded(float width, float height) {
    if (replay::MatchListener* recorder = Recorder()) {
        recorder->Loaded(width, height);
    }
}

void OnlineGame::KeyTaken(KeyCode code) {
    if (replay::MatchListener* recorder = Recorder()) {
        recorder->KeyTaken(code);
    }
}

void OnlineGame::Ticked(const replay::Snapshot& after) {
    if (replay::MatchListener* recorder = Recorder()) {
        recorder->Ticked(after);
    }
}

void OnlineGame::Sent(long long tick, std::size_t presses, online::Time) {
    if (presses > 0) {
        pressTicks_.push_back(tick);
    }
}

bool OnlineGame::HandleEvent(const SDL_Event& event, Time now) {
    if (event.type == SDL_KEYDOWN) {
        probe::KeyDown(event.key.timestamp);
    }
    // In a window Escape cancels the waiting, or closes a match that is over or ending.
    const WindowCalls calls{[this] { Present(); },
                            [this] { return peer_->GetPhase() == online::Phase::Playing; }};
    if (const std::optional<bool> goesOn = TakeWindowEvent(window_, event, calls)) {
        return *goesOn;
    }
    input_.HandleEvent(event, now);
    return true;
}

std::vector<std::string> OnlineGame::BannerLines(Time now) const {
    using online::Phase;
    const online::Peer& peer = *peer_;
    const std::string other = Opponent(peer);
    // A countdown counts over the notice that began it, and an interruption reads the same
    // from its first moment to its last.
    const bool ownLines =
        peer.GetPhase() == Phase::Countdown ||
        (peer.GetPhase() == Phase::Playing && (peer.Interrupted() || peer.ResumesAt()));
    if (!lastNotice_.empty() && now < noticeUntil_ && !ownLines) {
        return {BannerLine(lastNotice_)};
    }
    switch (peer.GetPhase()) {
        case Phase::Waiting:
        case Phase::Handshake:
            if (const std::optional<std::string> code = driver_->Link().Code()) {
                if (peer.GetRole() == online::Role::Host) {
                    return {"Code " + *code, "Waiting for Red", "Esc cancels"};
                }
                return {"Joining " + *code + "\u2026", "Esc cancels"};
            }
            if (peer.GetRole() == online::Role::Host) {
                std::vector<std::string> lines{"Waiting for Red on UDP port " +
                                               std::to_string(driver_->Link().Port())};
                for (std::string& address : driver_->HostAddresses()) {
                    lines.push_back(std::move(address));
                }
                if (std::optional<std::string> advice = driver_->MappingAdvice()) {
                    lines.push_back(BannerLine(std::move(*advice)));
                }
                lines.emplace_back("Esc cancels");
                return lines;
            }
            return {"Joining " + driver_->Target() + "\u2026", "Esc cancels"};
        case Phase::Measuring: return {other + " is here"};
        case Phase::Countdown: return CountdownLines(peer, now);
        case Phase::Playing:
            if (peer.Interrupted()) {
                return {BannerLine(interruption_)};
            }
            return CountdownLines(peer, now);
        case Phase::Leaving:
        case Phase::Reporting: return {};
        case Phase::Ended:
            return lastNotice_.empty() ? std::vector<std::string>{}
                                       : std::vector<std::string>{BannerLine(lastNotice_)};
    }
    return {};
}

void OnlineGame::Jolt(const MatchState& shown) {
    // The ticks shown since the last look count together: a hit that a re-simulation shows late
    // is felt late.
    const TickJolts jolts = JoltsOf(shownBefore_.value_or(Before(shown)), shown, crashShown_);
    shownBefore_ = Before(shown);
    crashShown_ = false;
    // Every pad here steers the local block: each feels its jolts.
    if (peer_->LocalSeat() == Seat::Blue ? jolts.blue : jolts.red) {
        probe::Jolts(true, true);
        input_.Rumble(Seat::Blue);
        input_.Rumble(Seat::Red);
    }
}

void OnlineGame::Present() {
    // The probe's frame that shows a press is the first drawn once the press's tick is shown.
    bool showsPresses = false;
    while (!pressTicks_.empty() && pressTicks_.front() <= peer_->ShownTick()) {
        pressTicks_.pop_front();
        showsPresses = true;
    }
    if (showsPresses) {
        probe::DrawStart();
    }
    window_.Present();
    probe::Presented();
    displayTalkedTo_ = true;
}

void OnlineGame::Show(Time now) {
    // The frame is drawn again only when something in it changed: the loop runs far more often
    // than the ticks, and a block at rest stays the same picture tick after tick.
    std::vector<std::string> banner = BannerLines(now);
    bool changed = banner != banner_;
    if (changed) {
        banner_ = banner;
        bannerOverlay_.Set(std::move(banner));
    }
    if (const online::Rollback* match = peer_->Match()) {
        const online::WorldState state = match->ShownWorld().Save();
        Jolt(state.match);
        changed = TakeShown(window_, state, drawn_) || changed;
    }
    if (now >= nextTitle_) {
        nextTitle_ = now + TitleEvery;
        std::string title = "Vandrel - you play " + SeatName(peer_->LocalSeat());
        if (const std::optional<std::string> code = driver_->Link().Code()) {
            title += " - code " + *code;
        }
        if (peer_->GetPhase() == online::Phase::Playing) {
            const auto trip = peer_->RoundTrip().value_or(online::Millis(0));
            title += " - online, round trip " + std::to_string(trip.count()) + " ms, delay " +
                     std::to_string(peer_->Delay());
        }
        if (title != title_) {
            window_.SetTitle(title);
            title_ = std::move(title);
            displayTalkedTo_ = true;
        }
    }
    if (changed) {
        Present();
    }
}

OnlineGame::Wake OnlineGame::WaitForWork(const EventWait& events, Time next) {
    // Sleeps on the window's events until the next deadline; a packet ends the sleep too.
    const WaitPlan plan =
        PlanWait(online::Clock::now(), {next, online::Clock::now() + LongestWait}, events.Timing());
    bool eventsWaiting = true;
    if (plan.step == WaitPlan::Step::WaitForEvents) {
        // Once a joiner's match is over nothing reads the socket, which must not end the wait
        // again and again. While playing on time, packets wait for the next send or tick: their
        // arrival stamps time the link, and each wake costs as much as a tick.
        const bool watch = !over_ && peer_->WantsPacketsAsTheyCome();
        eventsWaiting = events.Wait(plan, watch ? driver_->Link().Socket() : -1, displayTalkedTo_);
    } else if (plan.step == WaitPlan::Step::SleepToDeadline) {
        SleepUntil(plan.deadline);
    }
    const Time now = online::Clock::now();
    // Most wakes are a packet's or a send's, up to four a tick: those leave the display and the
    // pads alone. Both are still read once a tick for what has no descriptor to wake the wait
    // (pads, events other threads push).
    const bool pumping = eventsWaiting || now - pumped_ >= online::TickInterval;
    if (pumping) {
        SDL_PumpEvents();
        pumped_ = now;
        displayTalkedTo_ = false;
    }
    return {now, pumping};
}

std::optional<int> OnlineGame::TakeEvents(Time now) {
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        if (!HandleEvent(event, now)) {
            if (over_) {
                return status_;  // the player has read why the match ended
            }
            if (peer_->GetPhase() < online::Phase::Playing) {
                return online::StatusOf(online::ExitOf(peer_->GetEnding()));
            }
            leaving_ = true;
        }
    }
    return std::nullopt;
}

void OnlineGame::TellNotices(Time now) {
    while (const auto notice = peer_->TakeNotice()) {
        lastNotice_ = driver_->Words(*notice);
        driver_->Say(lastNotice_);
        if (notice->what == online::Notice::What::Interrupted ||
            notice->what == online::Notice::What::HeldUp) {
            interruption_ = lastNotice_;
        }
        noticeUntil_ =
            now + ShownFor(*notice, notice->what == online::Notice::What::Resumed ? ResumedShown
                                                                                  : EndingShown);
    }
}

std::optional<int> OnlineGame::AfterEnding() {
    const online::Ending ending = peer_->GetEnding();
    status_ = online::StatusOf(online::ExitOf(ending));
    if (const auto& dump = peer_->Desync()) {
        // Beside the demo, as vandrel-trace keeps it, so that both sides' can be compared.
        driver_->ReportDesync(*dump,
                              recordings_ != nullptr ? recordings_->CurrentPath() : std::string());
    }
    if (leaving_) {
        driver_->Drain();
        return status_;
    }
    // A link met by a code joins one opponent: its code is spent, and a host shows why the
    // match ended as a joiner does.
    if (options_.role == online::Role::Join || options_.byCode ||
        ending == online::Ending::Desync) {
        // The banner says why until the window is closed or Escape pressed.
        driver_->Drain();
        over_ = true;
        noticeUntil_ = Time::max();
        return std::nullopt;
    }
    NewSession();  // the host waits for the next opponent
    return std::nullopt;
}

int OnlineGame::Run() {
    const EventWait events(window_.Window());
    Time next = online::Clock::now();
    for (;;) {
        const Wake wake = WaitForWork(events, next);
        const Time now = wake.now;
        if (const std::optional<int> status = TakeEvents(now)) {
            return *status;
        }
        if (over_) {
            Show(now);
            next = now + TitleEvery;
            continue;
        }
        if (leaving_) {
            peer_->Leave(now);
        }
        // The pads are read with the events, and the held keys when a repeat falls due.
        if (wake.pumping || now >= input_.NextDeadline()) {
            input_.Poll(now);
        }
        next = std::min<Time>(peer_->Poll(now), input_.NextDeadline());
        TellNotices(now);
        if (const auto news = driver_->TakeMappingNews()) {
            driver_->Say(*news);
        }
        if (peer_->GetPhase() == online::Phase::Ended) {
            if (const std::optional<int> status = AfterEnding()) {
                return *status;
            }
        }
        Show(now);
    }
}

}  // namespace vandrel
