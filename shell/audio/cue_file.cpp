/*
 * Reads a cue's bytes or puts into words why it could not, and finds the directory that SoundCues
 * puts before each cue's name. SoundCues joins the two with nothing between, so the name has to
 * bring its own separator.
 */
#include "shell/audio/cue_file.h"

#include <SDL.h>

#include <cstring>
#include <memory>

#include "files/bounded_file.h"

namespace vandrel {

namespace {

std::string Problem(const BoundedFile& file) {
    using Status = BoundedFile::Status;
    switch (file.status) {
        case Status::Read: break;
        case Status::Missing: return "there is no such file";
        case Status::CannotOpen: return std::string("cannot open it: ") + std::strerror(file.error);
        case Status::Directory: return "it is a directory";
        case Status::NotRegular: return "it is not a regular file";
        case Status::TooLarge:
            return "it is larger than " + std::to_string(MaxCueFileBytes) + " bytes";
        case Status::CannotRead: return std::string("cannot read it: ") + std::strerror(file.error);
        case Status::CutShort: return "it was cut short while it was read";
    }
    // Reached for Read alone among the statuses named here.
    return {};
}

}  // namespace

CueFile ReadCueFile(const std::string& path) {
    const BoundedFile file = ReadBoundedFile(path, MaxCueFileBytes);
    if (file.status != BoundedFile::Status::Read) {
        return {{}, Problem(file)};
    }
    // The empty problem is what marks success: SoundCues::Ask tests the text, not whether there
    // are bytes.
    return {{file.bytes.begin(), file.bytes.end()}, {}};
}

std::optional<std::string> ProgramDirectory() {
    SDL_ClearError();  // what SDL says on failure is about this, not about anything before
    // SDL allocates the path and leaves freeing it to the caller. On failure its error text stays
    // set, for the SoundCues constructor to print.
    std::unique_ptr<char, decltype(&SDL_free)> base(SDL_GetBasePath(), &SDL_free);
    if (base == nullptr) {
        return std::nullopt;
    }
    std::string path(base.get());
    // "/opt/game/" becomes "/opt/game"; "/" becomes "", which still makes "/a.wav" of a name
    // "/a.wav".
    while (!path.empty() && (path.back() == '/' || path.back() == '\\')) {
        path.pop_back();
    }
    return path;
}

}  // namespace vandrel
