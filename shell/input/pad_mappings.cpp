/*
 * Reads a mapping file up to a size bound, walks it line by line and gives SDL the lines for the
 * running platform. Unread turns the read's status into a reason to stop, where an empty reason
 * means go on. A refused line does not end the walk: refusals are counted, and one message at the
 * end gives their number with the first one's line and reason.
 */
#include "shell/input/pad_mappings.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "files/bounded_file.h"
#include "files/printable.h"

namespace vandrel {

namespace {

constexpr std::string_view PlatformField = "platform:";

// Whether a mapping line is for this platform: SDL takes those alone from a file.
bool ForThisPlatform(std::string_view line) {
    const std::size_t field = line.find(PlatformField);
    if (field == std::string_view::npos) {
        return false;
    }
    const std::string_view rest = line.substr(field + PlatformField.size());
    const std::string_view platform = SDL_GetPlatform();
    // The size test comes first so that the index is in range. On Linux "Linux," passes, while a
    // name that only begins with "Linux" fails for want of the comma.
    return rest.size() > platform.size() && rest[platform.size()] == ',' &&
           SDL_strncasecmp(rest.data(), platform.data(), platform.size()) == 0;
}

// Why the file is not read, or nothing where it is, even in part.
std::string Unread(const BoundedFile& file) {
    using Status = BoundedFile::Status;
    switch (file.status) {
        case Status::Read:
        case Status::Missing:
        case Status::TooLarge: return {};
        case Status::Directory: return "is a directory, not a mapping file";
        case Status::NotRegular: return "is not a regular file";
        case Status::CutShort: return "was cut short while it was read";
        case Status::CannotOpen:
        case Status::CannotRead: return std::string("cannot be read: ") + std::strerror(file.error);
    }
    return {};
}

}  // namespace

void AddPadMappings(const std::string& path) {
    BoundedFile file = ReadBoundedFile(path, MaxMappingBytes, Oversize::KeepBeginning);
    const std::string shown = Printable(path);
    if (const std::string unread = Unread(file); !unread.empty()) {
        std::fprintf(stderr, "vandrel: %s: %s\n", shown.c_str(), unread.c_str());
        return;
    }
    const auto tooLarge = [&shown] {
        std::fprintf(stderr,
                     "vandrel: %s: larger than a mapping database (%zu MiB, %d mappings for this "
                     "platform); only its beginning is read\n",
                     shown.c_str(), MaxMappingBytes >> 20U, MaxMappings);
    };
    if (file.status == BoundedFile::Status::TooLarge) {
        // The size bound can fall in the middle of a line, so the partial last line is dropped
        // before SDL could see it.
        file.bytes.resize(file.bytes.rfind('\n') + 1);  // npos + 1 is 0: no whole line, nothing
        tooLarge();
    }
    int taken = 0;
    int refused = 0;
    int firstRefused = 0;
    std::string firstReason;
    std::string_view rest = file.bytes;
    for (int number = 1; !rest.empty(); ++number) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        std::string line(rest.substr(0, end));
        // A last line without a newline has end at the full size, and removing one more character
        // than is left would be undefined.
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // An empty line already fails the platform test, so front() is never called on one.
        if (!ForThisPlatform(line) || line.front() == '#') {
            continue;  // a comment, or another platform's line: SDL passes it by as well
        }
        // Refused lines count too. Exactly MaxMappings lines pass without a message; one more for
        // this platform stops the walk.
        if (taken++ == MaxMappings) {
            if (file.status != BoundedFile::Status::TooLarge) {
                tooLarge();
            }
            break;
        }
        if (SDL_GameControllerAddMapping(line.c_str()) < 0) {
            // The reason is copied at once, since a later SDL error would overwrite it.
            if (refused++ == 0) {
                firstRefused = number;
                firstReason = Printable(SDL_GetError(), QuotedBytes);
            }
        }
    }
    if (refused > 0) {
        std::fprintf(stderr, "vandrel: %s: SDL refused %d of its lines (line %d: %s)\n",
                     shown.c_str(), refused, firstRefused, firstReason.c_str());
    }
}

}  // namespace vandrel
