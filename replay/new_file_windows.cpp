#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cstdio>

#include "replay/new_file.h"

namespace vandrel::replay {

// Windows' C library knows no "x" in fopen's mode, and would overwrite the file; _O_EXCL is its
// way to create a file only where there is none. The wide name keeps any path Windows can hold.
std::FILE* OpenNewFile(const std::filesystem::path& path, bool replace) {
    const int creation = _O_CREAT | (replace ? _O_TRUNC : _O_EXCL);
    int descriptor = -1;
    if (_wsopen_s(&descriptor, path.c_str(), _O_WRONLY | _O_BINARY | creation, _SH_DENYNO,
                  _S_IREAD | _S_IWRITE) != 0) {
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "wb");
    if (file == nullptr) {
        _close(descriptor);
    }
    return file;
}

}  // namespace vandrel::replay
