#pragma once

// A file's name and a spare name trade places as fast as they can, one the file, the other a
// named pipe, while the game reads the file over and over. A game that looks at the name before
// it opens it sometimes opens the pipe after looking at the file, and then waits for a writer for
// good; a watchdog plays that writer, so a test ends either way and says what happened.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace vandrel::test {

class SwappedForAPipe {
  public:
    // How long the reads may stand still before the watchdog takes it for a wait on the pipe.
    static constexpr std::chrono::seconds Stalled{5};

    explicit SwappedForAPipe(std::filesystem::path file)
        : file_(std::move(file)), spare_(file_.string() + ".spare") {
        if (mkfifo(spare_.c_str(), 0600) != 0 || !Swap()) {
            why_ = std::string("this file system cannot swap two names at once: ") +
                   std::strerror(errno);
            std::filesystem::remove(spare_);
            return;
        }
        swapper_ = std::thread([this] {
            while (!done_) {
                Swap();
                ++swaps_;
            }
        });
        watchdog_ = std::thread([this] { Watch(); });
    }
    ~SwappedForAPipe() {
        done_ = true;
        if (swapper_.joinable()) {
            swapper_.join();
            watchdog_.join();
        }
        std::error_code ignored;
        std::filesystem::remove(spare_, ignored);
    }
    SwappedForAPipe(const SwappedForAPipe&) = delete;
    SwappedForAPipe& operator=(const SwappedForAPipe&) = delete;

    // Empty where the swapping can run; else why not, for a skip.
    const std::string& Unsupported() const { return why_; }
    // One more read of the file is over.
    void Read() { ++reads_; }
    // How often a read waited on the pipe until the watchdog let it go.
    int Rescued() const { return rescued_; }
    long Swaps() const { return swaps_; }
    int Reads() const { return reads_; }

  private:
    bool Swap() {
        return renameat2(AT_FDCWD, file_.c_str(), AT_FDCWD, spare_.c_str(), RENAME_EXCHANGE) == 0;
    }
    void Watch() {
        int seen = -1;
        auto since = std::chrono::steady_clock::now();
        while (!done_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (reads_ != seen) {
                seen = reads_;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > Stalled) {
                // A reader is waiting in open(): a writer's open lets it go.
                for (const std::filesystem::path& path : {file_, spare_}) {
                    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
                    if (fd != -1) {
                        close(fd);
                    }
                }
                ++rescued_;
                since = std::chrono::steady_clock::now();
            }
        }
    }

    std::filesystem::path file_;
    std::filesystem::path spare_;
    std::string why_;
    std::atomic<bool> done_ = false;
    std::atomic<long> swaps_ = 0;
    std::atomic<int> reads_ = 0;
    std::atomic<int> rescued_ = 0;
    std::thread swapper_;
    std::thread watchdog_;
};

}  // namespace vandrel::test
