#include "shell/audio/sound_device.h"

#include <mutex>

#include "shell/audio/sound_format.h"

namespace vandrel {

namespace {

enum class Stage { Opening, Open, Failed, Abandoned };

}  // namespace

// What the opening thread hands over. Whoever of the two comes to it last under the lock, the
// thread with its result or the owner letting go, is the one that closes the device.
struct SoundDevice::Opening {
    std::mutex mutex;
    Stage stage = Stage::Opening;
    SDL_AudioDeviceID id = 0;
    SDL_AudioSpec spec{};
};

// Runs on the opening thread: this is where a hung sound server waits.
void SoundDevice::Open(Opening& opening) {
    SDL_AudioDeviceID id = 0;
    SDL_AudioSpec spec{};
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        const SDL_AudioSpec wanted = SoundDeviceSpec();
        // No changes allowed: SDL converts to the card, so the cues are mixed in this format.
        id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &spec, 0);
        if (id != 0) {
            SDL_PauseAudioDevice(id, 0);
        } else {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    const std::lock_guard lock(opening.mutex);
    if (opening.stage == Stage::Abandoned) {
        if (id != 0) {
            SDL_CloseAudioDevice(id);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        return;
    }
    opening.stage = id != 0 ? Stage::Open : Stage::Failed;
    opening.id = id;
    opening.spec = spec;
}

SoundDevice::SoundDevice() : opening_(std::make_shared<Opening>()) {
    if (!StartOpening(opening_)) {
        opening_.reset();  // no thread to be had: a silent game
    }
}

SoundDevice::~SoundDevice() {
    Close();
}

SDL_AudioDeviceID SoundDevice::Id() {
    if (opening_ != nullptr) {
        {
            const std::lock_guard lock(opening_->mutex);
            if (opening_->stage == Stage::Opening) {
                return 0;
            }
            id_ = opening_->id;
            spec_ = opening_->spec;
        }
        // Settled: the thread is done with it. Let go only once the lock is given back, as the
        // thread may have let go already and this may free the mutex, and unlocking a freed
        // mutex crashes where a mutex is a pointer (Windows).
        opening_.reset();
    }
    return id_;
}

bool SoundDevice::Close() {
    if (opening_ != nullptr) {
        const std::lock_guard lock(opening_->mutex);
        if (opening_->stage == Stage::Opening) {
            opening_->stage = Stage::Abandoned;
            sdlInUse_ = true;
        }
    }
    if (!sdlInUse_) {
        Id();
        if (id_ != 0) {
            SDL_CloseAudioDevice(id_);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            id_ = 0;
        }
    }
    opening_.reset();
    return !sdlInUse_;
}

}  // namespace vandrel
