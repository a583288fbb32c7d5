#include "shell/app/online_game.h"

#include <cstdio>
#include <random>
#include <system_error>

#include "engine/constants.h"
#include "engine/fingerprint.h"
#include "files/nonblocking_file.h"
#include "online/desync_report.h"
#include "online/notice_text.h"
#include "replay/text.h"
#include "shell/input/reserved_keys.h"
#include "shell/loop/event_wait.h"
#include "shell/probe/probe.h"

namespace vandrel {

namespace {

using namespace std::chrono_literals;

// How long the host shows why the last match ended before it waits again.
constexpr auto EndingShown = 3s;
// The longest the loop sleeps with nothing due; packets and the window's events wake it.
constexpr online::Millis LongestWait{100};
constexpr auto TitleEvery = 1s;

std::uint64_t FreshNonce() {
    std::random_device random;
    return (std::uint64_t{random()} << 32U) | random();
}

std::string Opponent(const online::Peer& peer) {
    return peer.LocalSeat() == Seat::Blue ? "Red" : "Blue";
}

}  // namespace

OnlineGame::OnlineGame(const Options& options, RecordingSeries* recordings)
    : options_(options),
      recordings_(recordings),
      video_(options.window.driver),
      window_(options.window),
      input_(
          [this](KeyCode code) {
              if (const auto push = online::PushOfKey(code); push && peer_) {
                  peer_->Press(*push);
              }
          },
          Keymap(options.keys)) {
    const online::Millis timeout(options.online.timeoutSeconds * 1000LL);
    transport_ =
        options.online.role == online::Role::Host
            ? online::EnetTransport::Listen(options.online.port, timeout)
            : online::EnetTransport::Connect(options.online.host, options.online.port, timeout);
    input_.RepeatKeysItself(options.gamepad);
    window_.SetTitle(title_);
    NewSession();
    Show(online::Clock::now());
    window_.Show();
    window_.Present();
    input_.OpenPads(options.gamepad);
    sound_.emplace();
}

OnlineGame::~OnlineGame() {
    if (sound_ && !sound_->Close()) {
        video_.LeaveRunning();
    }
}

void OnlineGame::NewSession() {
    online::PeerOptions peer;
    peer.role = options_.online.role.value_or(online::Role::Join);
    peer.delay = options_.online.delay;
    peer.timeout = online::Millis(options_.online.timeoutSeconds * 1000LL);
    peer.fingerprint = EngineFingerprint();
    peer.nonce = FreshNonce();
    if (matchBegun_ && recordings_ != nullptr) {
        recordings_->EndMatch();
    }
    matchBegun_ = false;
    recorder_ = nullptr;
    peer_ =
        std::make_unique<online::Peer>(*transport_, peer, this, this, probe::On ? this : nullptr);
    drawn_.reset();
    pressTicks_.clear();
    if (peer.role == online::Role::Host) {
        std::string line = "waiting for Red on UDP port " + std::to_string(transport_->Port());
        for (const std::string& address : online::LocalAddresses()) {
            line += " " + address + ":" + std::to_string(transport_->Port());
        }
        Say(line);
    } else {
        Say("joining " + options_.online.host + ":" + std::to_string(options_.online.port));
    }
}

void OnlineGame::Say(const std::string& line) {
    std::fprintf(stderr, "vandrel: %s\n", line.c_str());
}

void OnlineGame::Play(Cue cue, long long) {
    if (sound_) {
        sound_->PlayCue(CueName(cue));
    }
    // Every pad here steers the local block: each feels its crash.
    if (cue == Cue::Crash) {
        input_.Rumble(Seat::Blue);
        input_.Rumble(Seat::Red);
    }
}

void OnlineGame::ReportDesync(const online::DesyncDump& dump) {
    const std::string report = online::DesyncReport(dump);
    for (std::size_t start = 0; start < report.size();) {
        const std::size_t end = report.find('\n', start);
        Say(report.substr(start, end - start));
        start = end + 1;
    }
    if (recordings_ == nullptr || recordings_->CurrentPath().empty()) {
        return;
    }
    // Beside the demo, as the headless peer keeps it, so that both sides' files can be compared.
    const std::string path = recordings_->CurrentPath() + ".desync";
    const std::string name = replay::Excerpt(path, 200);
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
    switch (event.type) {
        case SDL_QUIT: return false;
        case SDL_KEYDOWN:
            probe::KeyDown(event.key.timestamp);
            if (IsFullscreenToggle(event.key.keysym)) {
                if (event.key.repeat == 0) {
                    window_.ToggleFullscreen();
                    Present();
                }
                return true;
            }
            // Escape cancels the waiting, or closes a match that is over or ending.
            if (event.key.keysym.sym == SDLK_ESCAPE &&
                peer_->GetPhase() != online::Phase::Playing) {
                return false;
            }
            input_.HandleEvent(event, now);
            return true;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                Present();
            }
            return true;
        default: input_.HandleEvent(event, now); return true;
    }
}

std::vector<std::string> OnlineGame::BannerLines(Time now) const {
    using online::Phase;
    const online::Peer& peer = *peer_;
    const std::string other = Opponent(peer);
    if (!lastNotice_.empty() && now < noticeUntil_) {
        return {lastNotice_};
    }
    switch (peer.GetPhase()) {
        case Phase::Waiting:
        case Phase::Handshake:
            if (peer.GetRole() == online::Role::Host) {
                std::vector<std::string> lines{"Waiting for Red on UDP port " +
                                               std::to_string(transport_->Port())};
                for (const std::string& address : online::LocalAddresses()) {
                    lines.push_back(address + ":" + std::to_string(transport_->Port()));
                }
                lines.emplace_back("Esc cancels");
                return lines;
            }
            return {"Joining " + options_.online.host + ":" + std::to_string(options_.online.port) +
                        "\u2026",
                    "Esc cancels"};
        case Phase::Measuring: return {other + " is here"};
        case Phase::Countdown: {
            const auto left = std::chrono::ceil<std::chrono::seconds>(peer.StartsAt() - now);
            return {"You are " + std::string(other == "Red" ? "Blue" : "Red"),
                    "Starting in " + std::to_string(std::max<long long>(left.count(), 1))};
        }
        case Phase::Playing:
            if (peer.Interrupted()) {
                return {"Interrupted: nothing from " + other};
            }
            return {};
        case Phase::Leaving:
        case Phase::Reporting: return {};
        case Phase::Ended:
            return lastNotice_.empty() ? std::vector<std::string>{}
                                       : std::vector<std::string>{lastNotice_};
    }
    return {};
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
        window_.SetBanner(std::move(banner));
    }
    if (const online::Rollback* match = peer_->Match()) {
        const online::WorldState state = match->ShownWorld().Save();
        const ShownPicture picture{state.match, state.blueWins, state.redWins};
        if (!drawn_ || !(*drawn_ == picture)) {
            window_.TakeFrame(state.match.Blue, state.match.Red);
            window_.SetVisible(Picture::BlueWins, state.blueWins);
            window_.SetVisible(Picture::RedWins, state.redWins);
            // A wall hit shows as health lost: the local pads feel their block's.
            const Player& local =
                peer_->LocalSeat() == Seat::Blue ? state.match.Blue : state.match.Red;
            const auto seat = static_cast<std::size_t>(peer_->LocalSeat());
            if (drawn_ && local.Health < health_[seat]) {
                input_.Rumble(Seat::Blue);
                input_.Rumble(Seat::Red);
            }
            health_[seat] = local.Health;
            drawn_ = picture;
            changed = true;
        }
    }
    if (now >= nextTitle_) {
        nextTitle_ = now + TitleEvery;
        std::string title = "Vandrel";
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

int OnlineGame::Run() {
    int status = 0;
    const EventWait events(window_.Window());
    Time next = online::Clock::now();
    Time pumped{};
    for (;;) {
        // Sleeps on the window's events until the next deadline; a packet ends the sleep too.
        const WaitPlan plan = PlanWait(online::Clock::now(),
                                       {next, online::Clock::now() + LongestWait}, events.Timing());
        bool eventsWaiting = true;
        if (plan.step == WaitPlan::Step::WaitForEvents) {
            // Once a joiner's match is over nothing reads the socket, which must not end the
            // wait again and again. While playing on time, packets wait for the next send or
            // tick: their arrival stamps time the link, and each wake costs as much as a tick.
            const bool watch = !over_ && peer_->WantsPacketsAsTheyCome();
            eventsWaiting = events.Wait(plan, watch ? transport_->Socket() : -1, displayTalkedTo_);
        } else if (plan.step == WaitPlan::Step::SleepToDeadline) {
            SleepUntil(plan.deadline);
        }
        const Time now = online::Clock::now();
        // Most wakes are a packet's or a send's, up to four a tick: those leave the display and
        // the pads alone. Both are still read once a tick for what has no descriptor to wake
        // the wait (pads, events other threads push).
        const bool pumping = eventsWaiting || now - pumped >= online::TickInterval;
        if (pumping) {
            SDL_PumpEvents();
            pumped = now;
            displayTalkedTo_ = false;
        }
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
            if (!HandleEvent(event, now)) {
                if (over_) {
                    return status;  // the player has read why the match ended
                }
                if (peer_->GetPhase() < online::Phase::Playing) {
                    return 0;
                }
                leaving_ = true;
            }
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
        if (pumping || now >= input_.NextDeadline()) {
            input_.Poll(now);
        }
        next = std::min<Time>(peer_->Poll(now), input_.NextDeadline());
        while (const auto notice = peer_->TakeNotice()) {
            lastNotice_ = online::NoticeText(*notice);
            Say(lastNotice_);
            noticeUntil_ = now + EndingShown;
        }
        if (peer_->GetPhase() == online::Phase::Ended) {
            using online::Ending;
            const Ending ending = peer_->GetEnding();
            status = ending == Ending::DifferentBuild || ending == Ending::Busy ? 3
                     : ending == Ending::ConnectionLost                         ? 4
                     : ending == Ending::Desync                                 ? 5
                                                                                : 0;
            if (const auto& dump = peer_->Desync()) {
                ReportDesync(*dump);
            }
            if (leaving_) {
                transport_->Drain(online::Millis(1000));
                return status;
            }
            if (options_.online.role == online::Role::Join || ending == Ending::Desync) {
                // The banner says why until the window is closed or Escape pressed.
                transport_->Drain(online::Millis(1000));
                over_ = true;
                noticeUntil_ = Time::max();
                continue;
            }
            NewSession();  // the host waits for the next opponent
        }
        Show(now);
    }
}

}  // namespace vandrel
