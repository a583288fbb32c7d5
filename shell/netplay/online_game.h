#pragma once

#include <SDL.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "online/driver.h"
#include "online/peer.h"
#include "shell/audio/sound_cues.h"
#include "shell/demo/recording_series.h"
#include "shell/input/input.h"
#include "shell/input/tick_jolts.h"
#include "shell/loop/event_wait.h"
#include "shell/netplay/banner.h"
#include "shell/netplay/banner_words.h"
#include "shell/netplay/online_start.h"
#include "shell/netplay/shown_picture.h"
#include "shell/video/game_window.h"
#include "shell/video/video_session.h"

namespace vandrel {

// The game online (--host, --join): the window shows the match of the session in online/,
// every press goes through the one input path to the session, and the session's cues play. A
// host waits for an opponent, and after each leave waits again; a joiner plays one match.
class OnlineGame final : public online::CueSink,
                         public replay::MatchListener,
                         public online::FrameLog {
  public:
    // Opens the window and the UDP port or the connection. Throws StartupError or
    // online::TransportError. Each match's confirmed stream goes into a recording of the series.
    explicit OnlineGame(const OnlineStart& start);
    ~OnlineGame() override;
    OnlineGame(const OnlineGame&) = delete;
    OnlineGame& operator=(const OnlineGame&) = delete;

    // Until the window closes and the leave is agreed, or Escape cancels the waiting; when a
    // joiner's match ends otherwise, the banner says why until the window is closed. Returns
    // the exit status of the driver's table (online::ExitOf).
    int Run();

    void Play(Cue cue, long long tick) override;
    void Drawn(float r) override;
    void Loaded(float width, float height) override;
    void KeyTaken(KeyCode code) override;
    void Ticked(const replay::Snapshot& after) override;
    // The probe copy hears the local frames, to time a press to the first frame that shows it.
    void Sent(long long tick, std::size_t presses, online::Time when) override;
    void Arrived(long long, std::size_t, online::Time) override {}

  private:
    using Time = online::Time;
    void NewSession();
    // The recording of the session's match, begun as its stream does; nullptr if none.
    replay::MatchListener* Recorder();
    // When the loop woke, and whether the window's events and the pads are to be read now.
    struct Wake {
        Time now;
        bool pumping = false;
    };
    // Sleeps until `next`, the window's events or a packet.
    Wake WaitForWork(const EventWait& events, Time next);
    // The window's events so far; the exit status once the game is to end.
    std::optional<int> TakeEvents(Time now);
    // The session's notices, on standard error and the banner.
    void TellNotices(Time now);
    // The session has ended: the exit status if the game ends with it.
    std::optional<int> AfterEnding();
    // Returns false once the window asks to close.
    bool HandleEvent(const SDL_Event& event, Time now);
    void Show(Time now);
    // The pads feel the local block's jolts in the shown match, as offline.
    void Jolt(const MatchState& shown);
    void Present();
    // What the banner says while the session waits for the other side.
    std::vector<std::string> WaitingLines() const;

    const OnlineOptions& options_;
    RecordingSeries* recordings_;
    replay::MatchListener* recorder_ = nullptr;
    bool matchBegun_ = false;  // the session's stream has begun: recorder_ is its recording
    VideoSession video_;
    GameWindow window_;
    std::optional<SoundCues> sound_;
    std::optional<online::Driver> driver_;
    std::unique_ptr<online::Peer> peer_;
    Input input_;
    BannerWords words_;
    std::optional<ShownPicture> drawn_;  // what the frame shows now
    std::vector<std::string> banner_;    // as shown now
    Banner bannerOverlay_;               // draws banner_ over the window's frame
    // For the rumble: the healths last shown, and whether a crash was shown since.
    std::optional<BeforeTick> shownBefore_;
    bool crashShown_ = false;
    Time nextTitle_{};
    std::string title_ = "Vandrel";
    bool displayTalkedTo_ = true;       // since the loop last pumped its events
    std::deque<long long> pressTicks_;  // local frames with presses not yet shown (probe copy)
    Time pumped_{};                     // when the window's events were last read
    int status_ = 0;                    // of the session that ended last
    bool leaving_ = false;
    bool over_ = false;  // a joiner's match ended: only the banner is left to show
};

}  // namespace vandrel
