/*
 * Reads cue files through a size-bounded reader and gets the program's directory from SDL.
 */
#include "shell/audio/cue_file.h"

#include <SDL.h>

#include <memory>

#include "files/bounded_file.h"

namespace vandrel {

std::vector<std::uint8_t> ReadCueFile(const std::string& path) {
    const BoundedFile file = ReadBoundedFile(path, MaxCueFileBytes);
    if (file.status != BoundedFile::Status::Read) {
        return {};
    }
    return {file.bytes.begin(), file.bytes.end()};
}

std::optional<std::string> ProgramDirectory() {
    SDL_ClearError();  // what SDL says on failure is about this, not about anything before
    // SDL allocates this string, so SDL_free must release it.
    std::unique_ptr<char, decltype(&SDL_free)> base(SDL_GetBasePath(), &SDL_free);
    if (base == nullptr) {
        return std::nullopt;
    }
    std::string path(base.get());
    // "/opt/game/" becomes "/opt/game", ready for a cue name that begins with the separator.
    while (!path.empty() && (path.back() == '/' || path.back() == '\\')) {
        path.pop_back();
    }
    return path;
}

}  // namespace vandrel
