#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/audio/sound_format.h"

namespace vandrel {

// The bytes of a regular file of at most MaxCueFileBytes; empty for anything else. What is opened
// is checked, not the name before it: a pipe or a device put in the file's place between a look
// and the open would otherwise hold the game in open() or in read().
std::vector<std::uint8_t> ReadCueFile(const std::string& path);

// The program's own directory, without a trailing separator ("" for the root); nothing where it
// cannot be found (on Linux without /proc), for no other directory is where the game was put.
std::optional<std::string> ProgramDirectory();

}  // namespace vandrel
