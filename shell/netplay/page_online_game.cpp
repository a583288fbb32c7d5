#include "shell/netplay/page_online_game.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "engine/fingerprint.h"
#include "online/desync_report.h"
#include "online/notice_text.h"

namespace vandrel {

namespace {

using namespace std::chrono_literals;

// The loop runs when something is due, not on a clock of its own: at the session's next
// wake, at once for whatever the link or the player brings (browser_transport.js and the
// listeners below call Module.onlineWake), and at the latest after a tick; with a pad plugged
// in, which the browser announces no press of, often enough to read it as it changes.
constexpr auto LongestSleep = online::TickInterval;
constexpr auto PadSleep = 10ms;
constexpr auto TitleEvery = 1s;

std::uint64_t FreshNonce() {
    std::random_device random;
    return (std::uint64_t{random()} << 32U) | random();
}

// The page's own answers, from its script (page.html); each string is malloc'd, or null.
EM_JS(char*, PageMeetingField, (const char* name), {
    const value = Module.online && Module.online[UTF8ToString(name)];
    return typeof value == "string" ? allocateUTF8(value) : 0;
});

EM_JS(void, PageBanner, (const char* lines), {
    if (Module.onBanner)
        Module.onBanner(UTF8ToString(lines));
});

// What standard error says on the desktop, in the page's console.
EM_JS(void, PageSays, (const char* line), { console.log("vandrel: " + UTF8ToString(line)); });

// One timer at a time, at the earliest turn asked for; the player's keys, touches and clicks
// ask for one at once, after the browser's handlers (SDL's among them) have taken them.
// clang-format off
EM_JS(void, PageLoopStart, (void* game), {
    let timer = 0;
    let at = Infinity;
    const turn = () => {
        clearTimeout(timer);
        timer = 0;
        at = Infinity;
        Module._vandrel_online_turn(game);
    };
    Module.onlineWake = (ms) => {
        const when = performance.now() + ms;
        if (timer && at <= when)
            return;
        clearTimeout(timer);
        at = when;
        timer = setTimeout(turn, ms);
    };
    // At once, for a page on its way out, which may run no timer again.
    Module.onlineTurn = turn;
    for (const type of ["keydown", "keyup", "pointerdown", "pointerup", "touchstart",
                        "touchmove", "touchend", "touchcancel"]) {
        addEventListener(type, () => Module.onlineWake(0), {capture: true, passive: true});
    }
});
// clang-format on

EM_JS(void, PageWakeIn, (double ms), { Module.onlineWake(ms); });

// The browser's sound rests after a while with nothing to be heard (page.html's soundTick), as
// offline: mixing silence costs it as much as sound.
EM_JS(void, PageSoundTick, (bool sounding), {
    if (Module.soundTick)
        Module.soundTick(sounding);
});

// The page keeps the shown tick, for whoever measures, as its offline match counts its ticks.
EM_JS(void, PageShownTick, (double tick), { Module.ticks = tick; });

// The match is over and its demo whole, if one began: the page may offer it.
EM_JS(void, PageDemoReady, (const char* text, int size), {
    if (Module.onOnline)
        Module.onOnline({what : "demo", bytes : HEAPU8.slice(text, text + size)});
});

std::string PageString(const char* name) {
    char* value = PageMeetingField(name);
    std::string text = value != nullptr ? value : "";
    std::free(value);
    return text;
}

// Whether the page is to be left: it was closed, or hidden (page.html's Module.leaving).
bool PageLeaving() {
    return EM_ASM_INT({ return Module.leaving ? 1 : 0; }) != 0;
}

// Before the player's first click or tap (page.html's Module.waiting).
bool PageWaiting() {
    return EM_ASM_INT({ return Module.waiting ? 1 : 0; }) != 0;
}

// Online this device steers one block, whose stick the whole touch screen is.
Seat SeatOf(online::Role role) {
    return role == online::Role::Host ? Seat::Blue : Seat::Red;
}

// The code met by: the one the service gave the host, or the one the guest joins.
std::string MeetingCode(online::Role role) {
    return PageString(role == online::Role::Host ? "shownCode" : "code");
}

}  // namespace

std::optional<PageMeeting> PageAsksOnline() {
    const std::string meet = PageString("meet");
    if (meet.empty()) {
        return std::nullopt;
    }
    return PageMeeting{meet, PageString("code")};
}

PageOnlineGame::PageOnlineGame(const OnlineStart& start, const PageMeeting& meeting)
    : video_(start.window.driver),
      window_(start.window),
      meeting_(meeting),
      input_(
          [this](KeyCode code) {
              if (const auto push = online::PushOfKey(code); push && peer_) {
                  peer_->Press(*push);
              }
          },
          Keymap(start.keys)) {
    peerOptions_.role = meeting.code.empty() ? online::Role::Host : online::Role::Join;
    peerOptions_.delay = start.online.delay;
    peerOptions_.timeout = std::chrono::seconds(start.online.timeoutSeconds);
    peerOptions_.fingerprint = EngineFingerprint();
    input_.OpenTouch(start.gamepad, SeatOf(peerOptions_.role));
    window_.SetTitle(title_);
    Show(online::Clock::now());
    window_.Show();
    window_.Present();
    input_.OpenPads(start.gamepad);
    sound_.emplace();
}

PageOnlineGame::~PageOnlineGame() = default;

void PageOnlineGame::Play(Cue cue, long long) {
    if (sound_) {
        sound_->PlayCue(CueName(cue));
    }
}

void PageOnlineGame::Meet() {
    transport_.emplace(meeting_.meetUrl, meeting_.code);
    peerOptions_.nonce = FreshNonce();
    peer_ = std::make_unique<online::Peer>(*transport_, peerOptions_, &recorder_, this);
}

void PageOnlineGame::Run() {
    EM_ASM(if (Module.gameReady) Module.gameReady(););
    PageLoopStart(this);
    PageWakeIn(0);
    // The frames below hold what the game draws with: they stay, as the browser's loop does.
    emscripten_exit_with_live_runtime();
}

void PageOnlineGame::Turn() {
    const Time now = online::Clock::now();
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        input_.HandleEvent(event, now);
    }
    if (!peer_ && !PageWaiting()) {
        Meet();
    }
    PageSoundTick(sound_ && sound_->Sounding());
    if (!peer_ || over_) {
        Show(now);
        WakeBy(now, now + LongestSleep);
        return;
    }
    // A closed or hidden page leaves as a closed window does; the page never waits for the focus.
    if (PageLeaving()) {
        peer_->Leave(now);
    }
    input_.Poll(now);
    const Time due = peer_->Poll(now);
    PageShownTick(static_cast<double>(peer_->ShownTick()));
    TellNotices(now);
    if (peer_->GetPhase() == online::Phase::Ended) {
        AfterEnding();
    }
    Show(now);
    WakeBy(now, std::min(due, input_.NextDeadline()));
}

void PageOnlineGame::WakeBy(Time now, Time due) {
    const auto sleep =
        SDL_NumJoysticks() > 0 ? Time::duration(PadSleep) : Time::duration(LongestSleep);
    const std::chrono::duration<double, std::milli> wait =
        std::clamp(due - now, Time::duration::zero(), sleep);
    PageWakeIn(wait.count());
}

void PageOnlineGame::TellNotices(Time now) {
    while (const auto notice = peer_->TakeNotice()) {
        std::string words = online::NoticeText(*notice);
        PageSays(words.c_str());
        words_.Take(*notice, std::move(words), now);
    }
}

void PageOnlineGame::AfterEnding() {
    over_ = true;
    words_.Hold();
    if (const auto& dump = peer_->Desync()) {
        // Both sides' states, for whoever compares them, as the desktop says them.
        const std::string report = online::DesyncReport(*dump);
        for (std::size_t start = 0; start < report.size();) {
            const std::size_t end = std::min(report.find('\n', start), report.size());
            PageSays(report.substr(start, end - start).c_str());
            start = end + 1;
        }
    }
    recorder_.Finish();
    if (!demo_.text.empty()) {
        PageDemoReady(demo_.text.data(), static_cast<int>(demo_.text.size()));
    }
}

std::vector<std::string> PageOnlineGame::WaitingLines() const {
    const std::string code = MeetingCode(peer_->GetRole());
    if (peer_->GetRole() == online::Role::Join) {
        return {"Joining " + code + "\u2026"};
    }
    if (code.empty()) {
        return {"Asking for a code\u2026"};
    }
    return {"Code " + code, "Waiting for " + OpponentName(*peer_)};
}

void PageOnlineGame::Show(Time now) {
    std::vector<std::string> banner;
    if (peer_) {
        banner = words_.Lines(*peer_, now, [this] { return WaitingLines(); });
    }
    if (banner != banner_) {
        std::string joined;
        for (const std::string& line : banner) {
            joined += line + "\n";
        }
        PageBanner(joined.c_str());
        banner_ = std::move(banner);
    }
    bool changed = false;
    if (!peer_) {
        return;
    }
    if (const online::Rollback* match = peer_->Match()) {
        const online::WorldState state = match->ShownWorld().Save();
        changed = TakeShown(window_, state, drawn_) || changed;
    }
    if (now >= nextTitle_) {
        nextTitle_ = now + TitleEvery;
        std::string title = OnlineTitle(*peer_, MeetingCode(peer_->GetRole()));
        if (title != title_) {
            window_.SetTitle(title);
            title_ = std::move(title);
        }
    }
    if (changed) {
        window_.Present();
    }
}

}  // namespace vandrel

// The page's timer runs the loop here (PageLoopStart).
extern "C" EMSCRIPTEN_KEEPALIVE void vandrel_online_turn(void* game) {
    static_cast<vandrel::PageOnlineGame*>(game)->Turn();
}
