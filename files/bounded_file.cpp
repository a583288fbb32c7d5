#include "files/bounded_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <filesystem>
#include <memory>
#endif

namespace vandrel {

namespace {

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

BoundedFile Failed(Status status, int error = 0) {
    BoundedFile file;
    file.status = status;
    file.error = error;
    return file;
}

}  // namespace

#if defined(__unix__) || defined(__APPLE__)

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

#else

// Elsewhere there are no pipes to take a file's place between the look and the open.
BoundedFile ReadBoundedFile(const std::string& path, std::size_t limit, Oversize oversize) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        return Failed(Status::Missing, ENOENT);
    }
    if (status.type() == std::filesystem::file_type::directory) {
        return Failed(Status::Directory);
    }
    if (error || status.type() != std::filesystem::file_type::regular) {
        return Failed(error ? Status::CannotOpen : Status::NotRegular, error.value());
    }
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(std::fopen(path.c_str(), "rb"),
                                                                 &std::fclose);
    if (stream == nullptr) {
        return Failed(Status::CannotOpen, errno);
    }
    const auto readSome = [&stream](char* to, std::size_t size) -> long long {
        const std::size_t n = std::fread(to, 1, size, stream.get());
        return n == 0 && std::ferror(stream.get()) != 0 ? -1 : static_cast<long long>(n);
    };
    return ReadOpened(readSome, static_cast<std::size_t>(std::filesystem::file_size(path, error)),
                      limit, oversize);
}

#endif

}  // namespace vandrel
