#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <system_error>

#include "files/nonblocking_file.h"

namespace vandrel {

namespace {

// Windows has no named pipes in the file system to wait on, and a write to a file goes through
// at once; what is left to get right is creating only where there is none, and removing the
// open file rather than whatever has its name.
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
    // CREATE_NEW creates the file only where there is none, in the one call. Without sharing
    // the right to delete, nothing renames or removes the file while it is open, and DELETE
    // lets the writer remove it itself through its handle.
    const HANDLE handle = CreateFileW(
        path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        existing == Existing::Refuse ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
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

void NonBlockingFile::RemoveIfStillNamed(const std::filesystem::path&) const {
    // The name is the open file's as long as it is open: it goes when the file is closed.
    FILE_DISPOSITION_INFO remove{};
    remove.DeleteFile = TRUE;
    if (GetFileType(HandleOf(fd_)) == FILE_TYPE_DISK) {
        SetFileInformationByHandle(HandleOf(fd_), FileDispositionInfo, &remove, sizeof remove);
    }
}

}  // namespace vandrel
