#pragma once

#include <cstdio>
#include <filesystem>

namespace vandrel::replay {

// Opens a file for writing in binary, emptied: made anew, or when replace is set, the file there
// replaced. Creating only where there is none happens in the one call, so nothing can come
// between a check and the creation. Returns nullptr with errno set (EEXIST: it exists already).
// One source for each kind of system: new_file_posix.cpp and new_file_windows.cpp.
std::FILE* OpenNewFile(const std::filesystem::path& path, bool replace);

}  // namespace vandrel::replay
