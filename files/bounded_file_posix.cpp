// Reading a bounded file on POSIX systems: the file is opened first, without blocking, and the
// descriptor, not the path, tells what was opened.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/bounded_file.h"
#include "files/bounded_file_read.h"

namespace vandrel {

using bounded_file::Failed;
using bounded_file::ReadOpened;
using Status = BoundedFile::Status;

BoundedFile ReadBoundedFile(const std::string& path, std::size_t limit, Oversize oversize) {
    // Without O_NONBLOCK, opening a pipe waits for a writer that may never come.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd == -1) {
        return Failed(errno == ENOENT || errno == ENOTDIR ? Status::Missing : Status::CannotOpen,
                      errno);
    }
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        return Failed(Status::CannotOpen, errno);
    }
    if (S_ISDIR(status.st_mode)) {
        return Failed(Status::Directory);
    }
    if (!S_ISREG(status.st_mode)) {
        return Failed(Status::NotRegular);
    }
    const auto readSome = [fd](char* to, std::size_t size) {
        for (;;) {
            const ssize_t n = read(fd, to, size);
            if (n >= 0 || errno != EINTR) {
                return n;
            }
        }
    };
    return ReadOpened(readSome, static_cast<std::size_t>(status.st_size), limit, oversize);
}

}  // namespace vandrel
