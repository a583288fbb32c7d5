#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "online/browser_transport.h"
#include "online/peer.h"
#include "replay/demo_recorder.h"
#include "replay/output.h"
#include "shell/audio/sound_cues.h"
#include "shell/input/input.h"
#include "shell/netplay/banner_words.h"
#include "shell/netplay/online_start.h"
#include "shell/netplay/shown_picture.h"
#include "shell/video/game_window.h"
#include "shell/video/video_session.h"

namespace vandrel {

// Where the page asked to play online: the meeting service and, for a guest, the code.
struct PageMeeting {
    std::string meetUrl;
    std::string code;  // empty: ask for one, as the host
};

// The game online in a page: the session of online/ on the browser's WebRTC, met through the
// meeting service. One match a page: the host asks for a code, the guest joins with it. The
// match is recorded in memory, for the page's "Save this game" once it is over; the
// banners are the page's to draw, as HTML over the canvas, from the words handed to it.
class PageOnlineGame final : public online::CueSink {
  public:
    PageOnlineGame(const OnlineStart& start, const PageMeeting& meeting);
    ~PageOnlineGame() override;
    PageOnlineGame(const PageOnlineGame&) = delete;
    PageOnlineGame& operator=(const PageOnlineGame&) = delete;

    // Hands the loop to the browser, which never comes back here.
    void Run();
    // One turn of the loop, which the page's timer calls: the window's events, the session,
    // the picture.
    void Turn();

    void Play(Cue cue, long long tick) override;

  private:
    using Time = online::Time;
    // The next turn at due, or sooner (at most LongestSleep from now).
    void WakeBy(Time now, Time due);
    // Meets the other side, at the player's first click or tap: that gesture lets the page's
    // sound start too.
    void Meet();
    void TellNotices(Time now);
    void AfterEnding();
    void Show(Time now);
    // What the banner says while the session waits for the other side.
    std::vector<std::string> WaitingLines() const;

    VideoSession video_;
    GameWindow window_;
    std::optional<SoundCues> sound_;
    // The demo as it is written: a page has no thread to write a file with, and keeps no file.
    struct DemoText final : replay::Output {
        std::string text;
        void Write(std::string_view lines) override { text.append(lines); }
    };
    DemoText demo_;
    replay::DemoRecorder recorder_{demo_};
    PageMeeting meeting_;
    std::optional<online::BrowserTransport> transport_;
    online::PeerOptions peerOptions_;
    std::unique_ptr<online::Peer> peer_;
    Input input_;
    BannerWords words_;
    std::optional<ShownPicture> drawn_;  // what the frame shows now
    std::vector<std::string> banner_;
    Time nextTitle_{};
    std::string title_ = "Vandrel";
    bool over_ = false;
};

// The page's meeting, when it asked to play online.
std::optional<PageMeeting> PageAsksOnline();

}  // namespace vandrel
