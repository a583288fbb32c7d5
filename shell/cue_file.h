#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vandrel {

// A cue is read and decoded on the game's thread at the tick that asks for it, so a big file
// beside the game must not stall the ticks: 2 MiB is twelve seconds of CD sound, far beyond the
// game's own cues of under half a second.
inline constexpr std::size_t MaxCueFileBytes = 2U << 20U;

// The bytes of a regular file of at most MaxCueFileBytes; empty for anything else. What is opened
// is checked, not the name before it: a pipe or a device put in the file's place between a look
// and the open would otherwise hold the game in open() or in read().
std::vector<std::uint8_t> ReadCueFile(const std::string& path);

// The program's own directory, without a trailing separator ("" for the root); nothing where it
// cannot be found (on Linux without /proc), for no other directory is where the game was put.
std::optional<std::string> ProgramDirectory();

}  // namespace vandrel
