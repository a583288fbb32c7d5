#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "files/nonblocking_file.h"

namespace vandrel {

namespace {

[[noreturn]] void ThrowSystemError() {
    throw std::system_error(errno, std::generic_category());
}

}  // namespace

NonBlockingFile::NonBlockingFile(const std::filesystem::path& path, Existing existing) {
    // O_EXCL creates the file only if there is none, in the one call, so nothing can come
    // between a check and the creation. Without O_NONBLOCK, opening a named pipe waits for a
    // reader that may never come.
    const int flags = O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                      (existing == Existing::Refuse ? O_EXCL : O_TRUNC);
    constexpr mode_t ReadWriteForAll = 0666;  // less the umask, as any new file
    do {
        fd_ = open(path.c_str(), flags, ReadWriteForAll);
    } while (fd_ == -1 && errno == EINTR);
    if (fd_ == -1) {
        ThrowSystemError();
    }
}

NonBlockingFile::~NonBlockingFile() {
    close(fd_);
}

std::size_t NonBlockingFile::Write(std::string_view data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd_, data.data() + done, data.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n == -1 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else if (n == -1 && errno != EINTR) {
            ThrowSystemError();
        }
    }
    return done;
}

bool NonBlockingFile::WaitForRoom(std::chrono::milliseconds wait) const {
    pollfd target{fd_, POLLOUT, 0};
    return poll(&target, 1, static_cast<int>(wait.count())) > 0;
}

bool NonBlockingFile::CutTo(std::uintmax_t size) const {
    struct stat status {};
    return fstat(fd_, &status) == 0 && S_ISREG(status.st_mode) &&
           ftruncate(fd_, static_cast<off_t>(size)) == 0;
}

void NonBlockingFile::RemoveIfStillNamed(const std::filesystem::path& path) const {
    struct stat open {};
    struct stat named {};
    if (fstat(fd_, &open) == 0 && S_ISREG(open.st_mode) && stat(path.c_str(), &named) == 0 &&
        named.st_dev == open.st_dev && named.st_ino == open.st_ino) {
        unlink(path.c_str());
    }
}

}  // namespace vandrel
