// Reading a bounded file on Windows, through the C++ and C libraries.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "files/bounded_file.h"
#include "files/bounded_file_read.h"

namespace vandrel {

using bounded_file::Failed;
using bounded_file::ReadOpened;
using Status = BoundedFile::Status;

// Windows keeps pipes and devices out of the file system's folders, so nothing can take a
// regular file's place between the look and the open.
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

}  // namespace vandrel
