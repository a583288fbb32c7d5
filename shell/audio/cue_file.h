#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/audio/sound_format.h"

namespace vandrel {

struct CueFile {
    std::vector<std::uint8_t> bytes;
    std::string problem;  // what is wrong with the file, when nothing could be read
};

// The bytes of a regular file of at most MaxCueFileBytes; for anything else none, and why. What
// is opened is checked, not the name before it: a pipe or a device put in the file's place
// between a look and the open would otherwise hold the game in open() or in read().
CueFile ReadCueFile(const std::string& path);

// The program's own directory, without a trailing separator ("" for the root); nothing where it
// cannot be found (on Linux without /proc), for no other directory is where the game was put.
std::optional<std::string> ProgramDirectory();

}  // namespace vandrel
