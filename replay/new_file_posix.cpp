/*
 * Opens the file in one fopen call, where x refuses an existing one.
 */
#include <cstdio>

#include "replay/new_file.h"

namespace vandrel::replay {

std::FILE* OpenNewFile(const std::filesystem::path& path, bool replace) {
    return std::fopen(path.c_str(), replace ? "wb" : "wbx");
}

}  // namespace vandrel::replay
