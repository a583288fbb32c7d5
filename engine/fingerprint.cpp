#include "engine/fingerprint.h"

#include <array>
#include <string_view>

#include "engine/match.h"
#include "engine/match_state.h"

namespace vandrel {

namespace {

constexpr long long FingerprintTicks = 3000;
// Blue and Red press on different beats, so that pushes, walls and crashes all come up, and a
// steady Enter starts each next game soon after one is decided.
constexpr std::array<KeyCode, 8> BlueKeys = {key::Right, key::Down, key::Right, key::Up,
                                             key::Left,  key::Down, key::Left,  key::Up};
constexpr std::array<KeyCode, 8> RedKeys = {key::A, key::W, key::A, key::S,
                                            key::D, key::S, key::D, key::W};
constexpr long long BlueBeat = 3;
constexpr long long RedBeat = 5;
constexpr long long EnterBeat = 40;

// The platform of the run: the design playfield, draws from a fixed linear congruential
// sequence, and every picture change and cue fed into the hash as it happens.
class FingerprintPlatform final : public Platform {
  public:
    explicit FingerprintPlatform(StateHash& hash) : hash_(hash) {}
    void SetTimerInterval(int milliseconds) override {
        hash_.Add(static_cast<std::uint64_t>(milliseconds), 4);
    }
    float ScaleWidth() const override { return DesignWidth; }
    float ScaleHeight() const override { return DesignHeight; }
    void Randomize() override {}
    float Rnd() override {
        seed_ = seed_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<float>(seed_ >> 40U) * (1.0F / 16777216.0F);  // 24 bits, below 1
    }
    void SetVisible(Picture picture, bool visible) override {
        hash_.Add(picture == Picture::BlueWins);
        hash_.Add(visible);
    }
    void PlayCue(Cue cue) override {
        for (const char c : CueName(cue)) {
            hash_.Add(static_cast<std::uint8_t>(c), 1);
        }
    }

  private:
    StateHash& hash_;
    std::uint64_t seed_ = 0x5eed;
};

}  // namespace

std::uint64_t EngineFingerprint() {
    StateHash hash;
    FingerprintPlatform platform(hash);
    Match match(platform);
    match.Load();
    for (long long tick = 0; tick < FingerprintTicks; ++tick) {
        if (tick % BlueBeat == 0) {
            match.KeyDown(BlueKeys[(tick / BlueBeat) % BlueKeys.size()]);
        }
        if (tick % RedBeat == 0) {
            match.KeyDown(RedKeys[(tick / RedBeat) % RedKeys.size()]);
        }
        if (tick % EnterBeat == 0) {
            match.KeyDown(key::Return);
        }
        match.Tick();
        hash.Add(match.Save());
    }
    return hash.Value();
}

}  // namespace vandrel
