#pragma once

#include <cstddef>
#include <string>

namespace vandrel {

// A mapping database of SDL's format holds about 2,000 lines for all platforms together, under
// 1 MiB; SDL takes mappings in time that grows with the square of their number, so a larger file
// could hold the start-up for seconds. Beyond either bound only the file's beginning is read.
inline constexpr std::size_t MaxMappingBytes = std::size_t{1} << 20;
inline constexpr int MaxMappings = 4000;  // lines for this platform

// Adds the controller mappings of the file at path, as SDL's AddMappingsFromFile would: the lines
// for this platform. The file is read as every file the game is handed, never blocking on what
// stands at the path. Says once on standard error, naming the file, what is wrong with it: that
// it cannot be read, that it is too large, or how many of its lines SDL refused. A missing file
// is silent.
void AddPadMappings(const std::string& path);

}  // namespace vandrel
