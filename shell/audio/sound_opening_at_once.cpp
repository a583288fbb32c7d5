#include "shell/audio/sound_device.h"

namespace vandrel {

// A browser's audio answers at once (it starts playing at the first key press), and the page
// has no threads to spare.
bool SoundDevice::StartOpening(const std::shared_ptr<Opening>& opening) {
    Open(*opening);
    return true;
}

}  // namespace vandrel
