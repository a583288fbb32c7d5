/*
 * Routes the match's random draws and cues to their listeners.
 */
#include "shell/app/game_platform.h"

namespace vandrel {

float GamePlatform::Rnd() {
    float r = random_.Next();
    if (playback_ != nullptr) {
        r = playback_->Draw(r);
    }
    // After the playback, so the observer hears the value returned.
    if (observer_ != nullptr) {
        observer_->Drawn(r);
    }
    return r;
}

void GamePlatform::PlayCue(Cue cue) {
    // Logged even without sound.
    log_.Played(cue);
    if (sound_) {
        sound_->PlayCue(CueName(cue));
    }
}

}  // namespace vandrel
