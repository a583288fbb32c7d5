// The online game, which alone uses ENet and SDL2_ttf with FreeType and HarfBuzz, lives in a
// module of its own in a folder beside the program (in the build tree and in the installed game's
// directory alike), loaded when the game first goes online: offline the game maps none of those
// libraries, whose pages would be about a tenth of its memory. The module stays loaded until the
// process ends, as its sound device's thread may run its code to the last.
#include <SDL.h>

#include <optional>
#include <string>

#include "shell/audio/cue_file.h"
#include "shell/netplay/online_entry.h"
#include "shell/netplay/online_start.h"
#include "shell/video/video_session.h"

namespace vandrel {

namespace {

using Entry = decltype(&VandrelPlayOnline);

// The module's entry point; throws StartupError, in one line, when there is none to load.
Entry LoadEntry() {
    const std::string missing = "online play is not installed: ";
    const std::optional<std::string> folder = ProgramDirectory();
    if (!folder) {
        throw StartupError(missing + "the game's own directory cannot be found");
    }
    const std::string path = *folder + "/" + VANDREL_ONLINE_MODULE;
    void* module = SDL_LoadObject(path.c_str());
    void* entry = module != nullptr ? SDL_LoadFunction(module, OnlineEntryName) : nullptr;
    if (entry == nullptr) {
        throw StartupError(missing + SDL_GetError());
    }
    return reinterpret_cast<Entry>(entry);
}

}  // namespace

int PlayOnline(const OnlineStart& start) {
    OnlineCall call;
    call.start = &start;
    LoadEntry()(&call);
    if (!call.failure.empty()) {
        throw StartupError(call.failure);
    }
    return call.status;
}

}  // namespace vandrel
