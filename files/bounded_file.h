#pragma once

#include <cstddef>
#include <string>

namespace vandrel {

// A file the game reads whole, read so that nothing put at its path can hold the game up or
// make it read without bound: it is opened first, without blocking and without becoming a
// terminal's, then what was opened is checked, a regular file only, and read within a bound.
struct BoundedFile {
    enum class Status {
        Read,        // bytes holds the whole file
        Missing,     // nothing at the path
        CannotOpen,  // error says why
        Directory,   // a directory, not a file
        NotRegular,  // a pipe, a device or a socket: never read
        TooLarge,    // longer than the bound; bytes holds its beginning if it was asked for
        CannotRead,  // error says why
        CutShort,    // it ended before its size while being read
    };
    Status status = Status::Read;
    std::string bytes;
    int error = 0;  // the errno of CannotOpen and CannotRead
};

// What a file longer than the bound gives: nothing, unread, or its beginning.
enum class Oversize { Refuse, KeepBeginning };

// Reads the file at path, at most limit bytes of it.
BoundedFile ReadBoundedFile(const std::string& path, std::size_t limit,
                            Oversize oversize = Oversize::Refuse);

}  // namespace vandrel
