// The recorder, the checker and the player against a live match run like the window runs it:
// random draws from a generator, key presses between ticks, cues and pictures as they happen.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "engine/match.h"
#include "replay/demo.h"
#include "replay/demo_player.h"
#include "replay/demo_recorder.h"
#include "replay/script_platform.h"

namespace vandrel::replay {
namespace {

// Keeps the recorder's output in memory, appended in the order it is written, so a test can read
// the demo as one string.
class TextOutput final : public Output {
  public:
    void Write(std::string_view lines) override { text += lines; }
    std::string text;
};

// The window's side of a match: draws come from a generator or, in playback, from a queue.
class LivePlatform final : public Platform {
  public:
    // No timer runs here: LiveGame::Tick steps the match directly.
    void SetTimerInterval(int) override {}
    float ScaleWidth() const override { return static_cast<float>(DesignWidth); }
    float ScaleHeight() const override { return static_cast<float>(DesignHeight); }
    // Does nothing, so the generator keeps its fixed seed and a recording comes out the same on
    // each run.
    void Randomize() override {}
    float Rnd() override {
        float r = 0;
        if (queued.empty()) {
            // The shift leaves 24 bits, which a float holds exactly, and the factor is 1 / 2^24.
            // The largest result is 16777215 / 16777216, so a draw is never rounded up to 1.
            r = static_cast<float>(generator() >> 8) * (1.0F / 16777216.0F);
        } else {
            r = queued.front();
            queued.pop_front();
        }
        if (recorder != nullptr) {
            recorder->Drawn(r);
        }
        return r;
    }
    // The conditional picks which flag is assigned: a picture other than BlueWins sets redWins.
    void SetVisible(Picture picture, bool visible) override {
        (picture == Picture::BlueWins ? blueWins : redWins) = visible;
    }
    void PlayCue(Cue cue) override { cues.emplace_back(CueName(cue)); }

    std::mt19937 generator{7};
    std::deque<float> queued;
    // Not owned, and null in playback; where set, it must outlive the match's draws.
    DemoRecorder* recorder = nullptr;
    bool blueWins = false;
    bool redWins = false;
    std::vector<std::string> cues;
};

// The platform is declared before the match because the match is constructed from it.
struct LiveGame final : PlaybackTarget {
    LivePlatform platform;
    Match match{platform};

    void Queue(float r) override { platform.queued.push_back(r); }
    void Press(KeyCode code) override { match.KeyDown(code); }
    Snapshot Now() const override {
        return Snapshot{match.Blue, match.Red, platform.blueWins, platform.redWins, platform.cues};
    }
    void Tick() {
        // Cleared before the tick, so Now() afterwards holds this tick's cues and none left from
        // Load or from keys pressed before it.
        platform.cues.clear();
        match.Tick();
    }
};

constexpr KeyCode Keys[] = {key::Left, key::Right, key::Up, key::Down,   key::A,
                            key::D,    key::W,     key::S,  key::Return, 88};

// Plays `ticks` ticks with random keys, recording them; returns the demo and the live states.
std::string RecordGame(long long ticks, std::vector<std::string>* states) {
    TextOutput output;
    DemoRecorder recorder(output);
    LiveGame game;
    // Attached before Load, so draws made while loading are recorded too.
    game.platform.recorder = &recorder;
    game.match.Load();
    recorder.Loaded(static_cast<float>(DesignWidth), static_cast<float>(DesignHeight));
    std::mt19937 player(3);
    for (long long t = 1; t <= ticks; ++t) {
        // Bursts of keys, often held on one wall, so games are decided and Enter restarts them.
        const int presses = static_cast<int>(player() % 4);
        for (int i = 0; i < presses; ++i) {
            const KeyCode code = Keys[player() % std::size(Keys)];
            // The match takes the key first, so draws it causes reach the recorder ahead of the
            // key itself. The test of the expect lines relies on that order to recognise a new
            // game.
            game.match.KeyDown(code);
            recorder.KeyTaken(code);
        }
        game.Tick();
        recorder.Ticked(game.Now());
        states->push_back(FormatState(t, game.Now()));
    }
    recorder.Finish();
    return output.text;
}

TEST(Demo, RecordingReplaysTickForTick) {
    std::vector<std::string> recorded;
    const std::string demo = RecordGame(20000, &recorded);
    ASSERT_NO_THROW(CheckDemo(demo));
    EXPECT_EQ(demo.rfind("# vandrel demo 1\nsize 434 386\nrnd ", 0), 0U) << demo.substr(0, 80);

    LiveGame game;
    DemoPlayer player(demo);
    // Comes before Load, so that draws it queues are waiting when Load asks for them.
    player.Prelude(game);
    game.match.Load();
    std::vector<std::string> played;
    while (player.BeforeTick(game)) {
        game.Tick();
        played.push_back(FormatState(player.Ticks(), game.Now()));
    }
    // Compares the state after each tick, not just those the demo has an expect line for.
    EXPECT_EQ(played, recorded);
}

TEST(Demo, RecorderChecksEachDecidedGameAndEvery250Ticks) {
    std::vector<std::string> recorded;
    const std::string demo = RecordGame(20000, &recorded);
    std::vector<long long> expects;
    int decided = 0;
    int enters = 0;
    std::size_t start = 0;
    std::string previous;
    // The walk ends because the demo's last line has its newline: end + 1 is then demo.size().
    while (start < demo.size()) {
        const std::size_t end = demo.find('\n', start);
        const std::string line = demo.substr(start, end - start);
        if (line.rfind("expect ", 0) == 0) {
            // Skips the 7 characters of "expect "; stoll stops after the tick number that follows.
            expects.push_back(std::stoll(line.substr(7)));
        }
        if (line.rfind("key 13", 0) == 0 && previous.rfind("rnd ", 0) == 0) {
            ++enters;  // a new game: its four draws come before its Enter
            EXPECT_EQ(SplitWords(previous).size(), 5U) << previous;
        }
        previous = line;
        start = end + 1;
    }
    // recorded[t] is the state after tick t + 1, so recorded[249] belongs to tick 250.
    for (std::size_t t = 1; t < recorded.size(); ++t) {
        const auto words = SplitWords(recorded[t]);
        const auto before = SplitWords(recorded[t - 1]);
        const auto dead = [](const std::vector<std::string_view>& w) {
            return std::stoi(std::string(w[5])) <= 0 || std::stoi(std::string(w[10])) <= 0;
        };
        // Counts just the tick on which a game becomes decided, not the later ones that still show
        // a dead player.
        if (dead(words) && !dead(before)) {
            ++decided;
            EXPECT_NE(std::find(expects.begin(), expects.end(), static_cast<long long>(t + 1)),
                      expects.end())
                << "no expect after the deciding tick " << t + 1;
        }
    }
    // Guards against a run in which the checks above had nothing to check.
    EXPECT_GT(decided, 2);
    EXPECT_GT(enters, 2);
    long long last = 0;
    // Starting from 0 covers the stretch before the first expect, and the check that the last one
    // is at 20000 covers the end.
    for (const long long t : expects) {
        EXPECT_LE(t - last, ExpectEvery);
        last = t;
    }
    EXPECT_EQ(last, 20000);
}

TEST(Demo, PlayerStopsAtAStateThatDiffers) {
    std::vector<std::string> recorded;
    std::string demo = RecordGame(600, &recorded);
    // The live game is pushed aside once: the next expect line no longer holds.
    LiveGame game;
    DemoPlayer player(demo);
    player.Prelude(game);
    game.match.Load();
    ASSERT_TRUE(player.BeforeTick(game));
    game.Tick();
    // Changed after a tick, so the difference carries over into later states until BeforeTick
    // compares one with an expect line and throws.
    game.match.Blue.Health -= 1;
    try {
        while (player.BeforeTick(game)) {
            game.Tick();
        }
        FAIL() << "the difference went unnoticed";
    } catch (const DemoError& error) {
        EXPECT_GT(error.line, 0);
        EXPECT_EQ(std::string(error.what()).rfind("expected ", 0), 0U) << error.what();
    }
}

}  // namespace
}  // namespace vandrel::replay
