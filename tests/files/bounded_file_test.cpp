/*
 * Checks the status, the bytes and the error code that come back from reading a file under a size
 * bound. The first tests call ReadBoundedFile on real paths: regular files around the bound, then
 * links, a pipe, a socket and devices. The last one drives the inner loop,
 * bounded_file::ReadOpened, with ScriptedRead in place of the system, because short reads, a wrong
 * size or a failure midway cannot be had from a real file on demand. Most cases are table rows,
 * and SCOPED_TRACE names the row in a failure.
 */
#include "files/bounded_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "files/bounded_file_read.h"
#include "tests/files/scratch_dir.h"

namespace vandrel {
namespace {

using Status = BoundedFile::Status;
namespace fs = std::filesystem;

using BoundedFileTest = ScratchDir;

TEST_F(BoundedFileTest, AFileIsReadWholeUpToItsBoundAndNotBeyond) {
    constexpr std::size_t Limit = 10;
    struct Case {
        const char* what;
        std::size_t size;
        // Decides only what happens to the bytes of a file beyond the bound: dropped, or the first
        // Limit of them kept. The status is TooLarge either way.
        Oversize oversize;
        Status status;
        std::size_t kept;  // how many of its first bytes come back
    };
    const Case cases[] = {
        {"empty", 0, Oversize::Refuse, Status::Read, 0},
        {"one byte short of the bound", Limit - 1, Oversize::Refuse, Status::Read, Limit - 1},
        {"exactly the bound", Limit, Oversize::Refuse, Status::Read, Limit},
        {"one byte beyond", Limit + 1, Oversize::Refuse, Status::TooLarge, 0},
        {"one byte beyond, its beginning kept", Limit + 1, Oversize::KeepBeginning,
         Status::TooLarge, Limit},
        {"far beyond, its beginning kept", 100000, Oversize::KeepBeginning, Status::TooLarge,
         Limit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes(c.size, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // At most ten bytes are kept, and the first 26 all differ, so a lost, doubled or
            // swapped byte shows in the comparison.
            bytes[i] = static_cast<char>('a' + i % 26);
        }
        const BoundedFile file = ReadBoundedFile(Write("file", bytes), Limit, c.oversize);
        EXPECT_EQ(file.status, c.status);
        EXPECT_EQ(file.bytes, bytes.substr(0, c.kept));
    }
}

// Each would hold the game up if it were read or, for a named pipe, opened for reading the usual
// way: it is told apart from a regular file and left unread.
TEST_F(BoundedFileTest, WhatIsNotARegularFileIsNeverRead) {
    const std::string regular = Write("regular", "bytes");
    const fs::path fifo = dir_ / "fifo";
    // Nothing ever opens this pipe for writing, so a blocking open for reading would never return:
    // the test would hang instead of failing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path socketPath = dir_ / "socket";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_NE(listener, -1);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a small fixed array and strcpy also writes the closing zero, so the path must be
    // strictly shorter. A scratch directory with too long a name stops the test here.
    ASSERT_LT(socketPath.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    // Binding is what creates the socket's file. Nothing needs to listen or connect, as only the
    // file is looked at.
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    fs::create_symlink(regular, dir_ / "to-regular");
    fs::create_symlink("/dev/zero", dir_ / "to-zero");
    // A relative target is looked up from the link's own directory, so this link leads back to
    // itself.
    fs::create_symlink("loop", dir_ / "loop");
    struct Case {
        const char* what;
        fs::path path;
        Status status;
        // The errno of a failed open; 0 where the file is turned down for its type or is read.
        // ENXIO is what Linux gives for opening a socket.
        int error;
    };
    const Case cases[] = {
        {"nothing there", dir_ / "missing", Status::Missing, ENOENT},
        {"a path through a regular file", fs::path(regular) / "inside", Status::Missing, ENOTDIR},
        {"a directory", dir_, Status::Directory, 0},
        {"a named pipe without a writer", fifo, Status::NotRegular, 0},
        {"an endless device", "/dev/zero", Status::NotRegular, 0},
        {"an empty device", "/dev/null", Status::NotRegular, 0},
        {"a socket, which cannot be opened", socketPath, Status::CannotOpen, ENXIO},
        {"a link to itself", dir_ / "loop", Status::CannotOpen, ELOOP},
        {"a link to an endless device", dir_ / "to-zero", Status::NotRegular, 0},
        {"a link to a regular file", dir_ / "to-regular", Status::Read, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A bound far above the five bytes of the regular file, so size plays no part there. An
        // endless device that was read after all would run past it and not come back as
        // NotRegular.
        const BoundedFile file = ReadBoundedFile(c.path.string(), 1 << 20);
        EXPECT_EQ(file.status, c.status);
        if (c.status == Status::Read) {
            EXPECT_EQ(file.bytes, "bytes");
        } else {
            EXPECT_EQ(file.bytes, "");
        }
        EXPECT_EQ(file.error, c.error) << std::strerror(file.error);
    }
    close(listener);
}

#ifdef __linux__
// The files of /proc say they are empty and still hold bytes.
TEST(BoundedFile, AFileThatSaysItIsEmptyIsReadToItsEnd) {
    const BoundedFile file = ReadBoundedFile("/proc/self/status", 1 << 20);
    EXPECT_EQ(file.status, Status::Read);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix. A mismatch gives npos and prints the first 80 bytes.
    EXPECT_EQ(file.bytes.rfind("Name:", 0), 0U) << file.bytes.substr(0, 80);
    EXPECT_EQ(file.bytes.back(), '\n');
}
#endif

// A read of an opened file as a system may do it: fewer bytes than asked for, a file that ends
// before or after the size it said, a failure part of the way.
struct ScriptedRead {
    std::string content;
    std::size_t chunk;                       // the most one read gives
    std::size_t failAt = std::string::npos;  // a read from here on fails
    // Counts the bytes handed out so far. It lives outside the object so that the test can read it
    // after the call, even if the reader was copied; it must be set before the first read.
    std::size_t* given = nullptr;

    // Follows the convention of the system's read: a count of bytes, 0 at the end, or -1 with
    // errno set.
    long operator()(char* to, std::size_t size) {
        // Looks at what was given before this read: with failAt 2000 and chunks of 1000, two reads
        // succeed and the third fails. With 0 the very first one fails.
        if (*given >= failAt) {
            errno = EIO;
            return -1;
        }
        // The counter never passes the content's size, so the subtraction cannot wrap. For 3000
        // bytes in chunks of 700, four full reads are followed by one of 200 and then by 0, the
        // end.
        const std::size_t n = std::min({size, chunk, content.size() - *given});
        std::copy_n(content.data() + *given, n, to);
        *given += n;
        return static_cast<long>(n);
    }
};

TEST(BoundedFileRead, ShortReadsAndFilesThatChangeWhileRead) {
    constexpr std::size_t Limit = 10000;
    // Counting numbers do not repeat with a short period, so a chunk put in the wrong place shows.
    // The text has at least 12000 bytes, enough for the longest row.
    const std::string text = [] {
        std::string bytes;
        for (int i = 0; bytes.size() < 12000; ++i) {
            bytes += std::to_string(i) + ' ';
        }
        return bytes;
    }();
    struct Case {
        const char* what;
        std::size_t length;  // of what the reads give
        // Only a claim: a file that ends before it is CutShort, while one that goes on past it is
        // still read up to the bound.
        std::size_t size;    // what the file said it holds
        std::size_t chunk;
        std::size_t failAt;
        Oversize oversize;
        Status status;
        std::size_t kept;
    };
    constexpr std::size_t Never = std::string::npos;
    // In the last row the first read would fail, so TooLarge instead of CannotRead proves that the
    // size alone was enough to refuse the file.
    const Case cases[] = {
        {"a byte a read", 3000, 3000, 1, Never, Oversize::Refuse, Status::Read, 3000},
        {"ends before its size", 3000, 5000, 700, Never, Oversize::Refuse, Status::CutShort, 0},
        {"says empty, holds more than a buffer", 9000, 0, 333, Never, Oversize::Refuse,
         Status::Read, 9000},
        {"grows past its size, within the bound", 6000, 2000, 4096, Never, Oversize::Refuse,
         Status::Read, 6000},
        {"grows past the bound", 12000, 2000, 4096, Never, Oversize::Refuse, Status::TooLarge, 0},
        {"grows past the bound, its beginning kept", 12000, 2000, 4096, Never,
         Oversize::KeepBeginning, Status::TooLarge, Limit},
        {"fails part of the way", 3000, 3000, 1000, 2000, Oversize::Refuse, Status::CannotRead, 0},
        {"too large by its size: never read", 12000, 12000, 4096, 0, Oversize::Refuse,
         Status::TooLarge, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t given = 0;
        const BoundedFile file = bounded_file::ReadOpened(
            ScriptedRead{text.substr(0, c.length), c.chunk, c.failAt, &given}, c.size, Limit,
            c.oversize);
        EXPECT_EQ(file.status, c.status);
        EXPECT_EQ(file.bytes, text.substr(0, c.kept));
        // errno may still hold EIO from an earlier row, so a result without a failed read must
        // report 0 of its own.
        EXPECT_EQ(file.error, c.status == Status::CannotRead ? EIO : 0);
        // Never more than one byte beyond the bound is asked for.
        EXPECT_LE(given, Limit + 1);
    }
}

}  // namespace
}  // namespace vandrel
