/*
 * Plays the platform for the engine's tests: while record is set, calls are logged as lines of
 * text in order, and the state they change is kept either way. Rnd answers from the queue a test
 * fills beforehand.
 */
#include "tests/engine/fake_platform.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <tuple>

namespace vandrel {

namespace {

// Nine digits tell every float apart.
std::string Text(float value) {
    std::ostringstream text;
    // The float just below 50 gives 49.9999962, where the default six digits would give 50.
    text << std::setprecision(9) << value;
    return text.str();
}

}  // namespace

// GoogleTest finds this by argument-dependent lookup, so it stays in Player's namespace.
void PrintTo(const Player& player, std::ostream* out) {
    *out << "{X " << Text(player.X) << ", Y " << Text(player.Y) << ", SpeedX "
         << Text(player.SpeedX) << ", SpeedY " << Text(player.SpeedY) << ", Health "
         << player.Health << "}";
}

namespace test {

void FakePlatform::SetTimerInterval(int milliseconds) {
    interval = milliseconds;
    Write("SetTimerInterval " + std::to_string(milliseconds));
}

void FakePlatform::Randomize() {
    ++randomizeCount;
    Write("Randomize");
}

float FakePlatform::Rnd() {
    // The size changes before the draw is logged; once the queue is empty, the last size stays.
    if (!sizeAtDraw.empty()) {
        std::tie(width, height) = sizeAtDraw.front();
        sizeAtDraw.pop_front();
    }
    if (randoms.empty()) {
        // ADD_FAILURE fails the test but lets it run on, so a value is still needed.
        ADD_FAILURE() << "Rnd drawn with no random number queued";
        return 0;
    }
    const float r = randoms.front();
    randoms.pop_front();
    Write("Rnd " + Text(r) + " at " + Text(width) + "x" + Text(height));
    return r;
}

void FakePlatform::SetVisible(Picture picture, bool visible) {
    (picture == Picture::BlueWins ? blueWins : redWins) = visible;
    if (!visible) {
        ++hideCount;
    }
    Write(std::string("SetVisible ") + (picture == Picture::BlueWins ? "BlueWins " : "RedWins ") +
          (visible ? "1" : "0"));
}

void FakePlatform::PlayCue(Cue cue) {
    // Runs before the cue is logged, so calls made inside it come first in the log.
    if (onCue) {
        onCue(cue);
    }
    Write("PlayCue " + std::string(CueName(cue)));
}

// Reads the log, so cues played with record off are missing.
std::vector<std::string> FakePlatform::Cues() const {
    std::vector<std::string> cues;
    constexpr std::string_view prefix = "PlayCue ";
    for (const std::string& call : calls) {
        if (call.starts_with(prefix)) {
            cues.push_back(call.substr(prefix.size()));
        }
    }
    return cues;
}

void FakePlatform::Write(std::string line) {
    if (record) {
        calls.push_back(std::move(line));
    }
}

}  // namespace test
}  // namespace vandrel
