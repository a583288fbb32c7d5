#include "shell/audio/sound_device.h"

namespace vandrel {

bool SoundDevice::StartOpening(const std::shared_ptr<Opening>& opening) {
    // An SDL thread, not a std::thread: SDL frees what it keeps for a thread (its error text)
    // only when the thread is one of its own.
    auto* handed = new std::shared_ptr<Opening>(opening);
    SDL_Thread* thread = SDL_CreateThread(
        [](void* data) {
            const std::unique_ptr<std::shared_ptr<Opening>> opening(
                static_cast<std::shared_ptr<Opening>*>(data));
            Open(**opening);
            return 0;
        },
        "sound opening", handed);
    if (thread == nullptr) {
        delete handed;
        return false;
    }
    SDL_DetachThread(thread);
    return true;
}

}  // namespace vandrel
