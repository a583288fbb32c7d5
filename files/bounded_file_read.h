#pragma once

// What each system's ReadBoundedFile does once the file is open, shared by
// bounded_file_posix.cpp and bounded_file_windows.cpp, which CMake chooses between.
#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "files/bounded_file.h"

namespace vandrel::bounded_file {

using Status = BoundedFile::Status;

// Reads an opened regular file of the given size within the bound. read(to, size) fills at most
// size bytes and returns how many, 0 at the end, or -1 with errno set.
template <typename Read>
BoundedFile ReadOpened(Read read, std::size_t size, std::size_t limit, Oversize oversize) {
    BoundedFile file;
    if (size > limit && oversize == Oversize::Refuse) {
        file.status = Status::TooLarge;
        return file;
    }
    // The size is where the read should end, but some files (those of /proc) say 0 and still
    // hold bytes, so the read goes on to the end of the file or one byte beyond the bound.
    file.bytes.resize(std::min(size, limit) + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == file.bytes.size()) {
            if (got > limit) {
                break;
            }
            file.bytes.resize(std::min(limit + 1, 2 * got + 4096));
        }
        const auto n = read(file.bytes.data() + got, file.bytes.size() - got);
        if (n < 0) {
            file.error = errno;
            file.status = Status::CannotRead;
            file.bytes.clear();
            return file;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    if (got > limit) {
        file.bytes.resize(oversize == Oversize::KeepBeginning ? limit : 0);
        file.status = Status::TooLarge;
        return file;
    }
    file.bytes.resize(got);
    if (got < size) {
        file.bytes.clear();
        file.status = Status::CutShort;  // a file cut short while it was read is a broken one
    }
    return file;
}

inline BoundedFile Failed(Status status, int error = 0) {
    BoundedFile file;
    file.status = status;
    file.error = error;
    return file;
}

}  // namespace vandrel::bounded_file
