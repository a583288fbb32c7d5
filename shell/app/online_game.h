#pragma once

#include <SDL.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "online/enet_transport.h"
#include "online/peer.h"
#include "shell/audio/sound_cues.h"
#include "shell/config/options.h"
#include "shell/demo/recording_series.h"
#include "shell/input/input.h"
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
    OnlineGame(const Options& options, RecordingSeries* recordings);
    ~OnlineGame() override;
    OnlineGame(const OnlineGame&) = delete;
    OnlineGame& operator=(const OnlineGame&) = delete;

    // Until the window closes and the leave is agreed, or Escape cancels the waiting; when a
    // joiner's match ends otherwise, the banner says why until the window is closed. Returns
    // the exit status: 0, or 3 refused, 4 connection lost, 5 desync.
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
    void Say(const std::string& line);
    // The recording of the session's match, begun as its stream does; nullptr if none.
    replay::MatchListener* Recorder();
    void ReportDesync(const online::DesyncDump& dump);
    // Returns false once the window asks to close.
    bool HandleEvent(const SDL_Event& event, Time now);
    void Show(Time now);
    void Present();
    std::vector<std::string> BannerLines(Time now) const;

    const Options& options_;
    RecordingSeries* recordings_;
    replay::MatchListener* recorder_ = nullptr;
    bool matchBegun_ = false;  // the session's stream has begun: recorder_ is its recording
    VideoSession video_;
    GameWindow window_;
    std::optional<SoundCues> sound_;
    std::unique_ptr<online::EnetTransport> transport_;
    std::unique_ptr<online::Peer> peer_;
    Input input_;
    std::string lastNotice_;
    Time noticeUntil_{};
    // What the frame shows: a redraw is due only when it changes.
    struct ShownPicture {
        MatchState match;
        bool blueWins = false;
        bool redWins = false;
        friend bool operator==(const ShownPicture&, const ShownPicture&) = default;
    };
    std::optional<ShownPicture> drawn_;
    std::vector<std::string> banner_;       // as shown now
    std::array<std::int16_t, 2> health_{};  // of the frame drawn last, for the rumble
    Time nextTitle_{};
    std::string title_ = "Vandrel";
    bool displayTalkedTo_ = true;       // since the loop last pumped its events
    std::deque<long long> pressTicks_;  // local frames with presses not yet shown (probe copy)
    bool leaving_ = false;
    bool over_ = false;  // a joiner's match ended: only the banner is left to show
};

}  // namespace vandrel
