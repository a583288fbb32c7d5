// Windows has no named pipes in the file system to wait on, and a write to a file goes through
// at once; what is left to get right is creating only where there is none, and removing the
// open file rather than whatever has its name.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <system_error>

#include "files/nonblocking_file.h"

namespace vandrel {

namespace {

// The few errors the demo writer tells apart, as the C library numbers them.
[[noreturn]] void ThrowWindowsError(DWORD error, const std::filesystem::path& path) {
    int code = EIO;
    switch (error) {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: code = EEXIST; break;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: code = ENOENT; break;
        case ERROR_ACCESS_DENIED:
            code = std::filesystem::is_directory(path) ? EISDIR : EACCES;
            break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: code = ENOSPC; break;
        default: break;
    }
    throw std::system_error(code, std::generic_category());
}

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

}  // namespace

NonBlockingFile::NonBlockingFile(const std::filesystem::path& path, Existing existing) {
    // CREATE_NEW creates the file only where there is none, in the one call. Sharing the right
    // to delete lets a reader open the file while it is written, and the writer remove it.
    const HANDLE handle = CreateFileW(
        path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, existing == Existing::Refuse ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
        nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        ThrowWindowsError(GetLastError(), path);
    }
    fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd_ == -1) {
        const int error = errno;
        CloseHandle(handle);
        throw std::system_error(error, std::generic_category());
    }
}

NonBlockingFile::~NonBlockingFile() {
    _close(fd_);
}

std::size_t NonBlockingFile::Write(std::string_view data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const int n = _write(fd_, data.data() + done, static_cast<unsigned>(data.size() - done));
        if (n <= 0) {
            throw std::system_error(n == 0 ? EIO : errno, std::generic_category());
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool NonBlockingFile::WaitForRoom(std::chrono::milliseconds) const {
    return true;  // every write took all it was given
}

bool NonBlockingFile::CutTo(std::uintmax_t size) const {
    return GetFileType(HandleOf(fd_)) == FILE_TYPE_DISK &&
           _chsize_s(fd_, static_cast<long long>(size)) == 0;
}

void NonBlockingFile::RemoveIfStillNamed(const std::filesystem::path& path) const {
    const HANDLE open = HandleOf(fd_);
    if (GetFileType(open) != FILE_TYPE_DISK) {
        return;
    }
    // The name may belong to another file by now: it goes only if it is the same file, by its
    // volume and index, as a stat's device and inode say on POSIX.
    const HANDLE named = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (named == INVALID_HANDLE_VALUE) {
        return;
    }
    BY_HANDLE_FILE_INFORMATION openInfo{};
    BY_HANDLE_FILE_INFORMATION namedInfo{};
    const bool same = GetFileInformationByHandle(open, &openInfo) &&
                      GetFileInformationByHandle(named, &namedInfo) &&
                      openInfo.dwVolumeSerialNumber == namedInfo.dwVolumeSerialNumber &&
                      openInfo.nFileIndexHigh == namedInfo.nFileIndexHigh &&
                      openInfo.nFileIndexLow == namedInfo.nFileIndexLow;
    CloseHandle(named);
    if (same) {
        DeleteFileW(path.c_str());  // the name goes at once, the file once closed
    }
}

}  // namespace vandrel
