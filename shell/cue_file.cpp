#include "shell/cue_file.h"

#include <SDL.h>

#include <memory>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace vandrel {

#if defined(__unix__) || defined(__APPLE__)

std::vector<std::uint8_t> ReadCueFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    // Without O_NONBLOCK, opening a pipe waits for a writer that may never come.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd == -1) {
        return bytes;
    }
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
        static_cast<std::uint64_t>(status.st_size) <= MaxCueFileBytes) {
        bytes.resize(static_cast<std::size_t>(status.st_size));
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            if (n > 0) {
                got += static_cast<std::size_t>(n);
            } else if (n == 0 || errno != EINTR) {
                break;
            }
        }
        if (got != bytes.size()) {
            bytes.clear();  // cut short while being read: a broken file
        }
    }
    close(fd);
    return bytes;
}

#else

// Elsewhere there are no pipes to take a cue file's place.
std::vector<std::uint8_t> ReadCueFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
    if (file == nullptr) {
        return bytes;
    }
    const Sint64 size = SDL_RWsize(file);
    if (size > 0 && static_cast<std::uint64_t>(size) <= MaxCueFileBytes) {
        bytes.resize(static_cast<std::size_t>(size));
        if (SDL_RWread(file, bytes.data(), 1, bytes.size()) != bytes.size()) {
            bytes.clear();
        }
    }
    SDL_RWclose(file);
    return bytes;
}

#endif

std::optional<std::string> ProgramDirectory() {
    SDL_ClearError();  // what SDL says on failure is about this, not about anything before
    std::unique_ptr<char, decltype(&SDL_free)> base(SDL_GetBasePath(), &SDL_free);
    if (base == nullptr) {
        return std::nullopt;
    }
    std::string path(base.get());
    while (!path.empty() && (path.back() == '/' || path.back() == '\\')) {
        path.pop_back();
    }
    return path;
}

}  // namespace vandrel
