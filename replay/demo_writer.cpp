/*
 * Passes recorded lines from the game's thread to a file through pending_, which mutex_ guards.
 * Loop, on the writer's own thread, takes all that is pending at each flush period and writes it
 * with the lock released. Close sets closing_ and a deadline, wakes that thread and joins it.
 * After a failure, failed_ makes both sides drop what comes.
 */
#include "replay/demo_writer.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include "replay/demo.h"

namespace vandrel::replay {

namespace {

// How often a writer waiting for a pipe's room looks whether it is closing.
constexpr std::chrono::milliseconds RoomCheck{50};

vandrel::NonBlockingFile Create(const std::filesystem::path& path, DemoWriter::Existing existing) {
    try {
        return vandrel::NonBlockingFile(path, existing);
    } catch (const std::system_error& error) {
        if (error.code() == std::errc::file_exists) {
            throw DemoFileExists();
        }
        if (error.code() == std::errc::is_a_directory) {
            throw DemoError(0, "it is a directory");
        }
        if (error.code() == std::errc::no_such_device_or_address) {
            throw DemoError(0, "it is a named pipe that nothing reads");
        }
        throw DemoError(0, "cannot create it: " + error.code().message());
    }
}

}  // namespace

DemoWriter::DemoWriter(std::filesystem::path path, Existing existing, Warn warn)
    : path_(std::move(path)), file_(Create(path_, existing)), warn_(std::move(warn)) {
    thread_ = std::thread(&DemoWriter::Loop, this);
}

DemoWriter::~DemoWriter() {
    Close();
}

void DemoWriter::Close() {
    // A second call, such as the destructor's after an explicit Close, finds the thread joined and
    // does nothing.
    if (!thread_.joinable()) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
        closeDeadline_ = std::chrono::steady_clock::now() + DemoCloseDeadline;
    }
    wake_.notify_one();
    thread_.join();
    if (written_ == 0) {
        file_.RemoveIfStillNamed(path_);  // it would only stand in the way of the next one
    }
}

void DemoWriter::Write(std::string_view lines) {
    if (failed_) {
        return;
    }
    const std::lock_guard lock(mutex_);
    pending_ += lines;
}

void DemoWriter::RemoveIfUnwritten() {
    const std::lock_guard lock(mutex_);
    if (written_ == 0 && pending_.empty()) {
        file_.RemoveIfStillNamed(path_);
    }
}

void DemoWriter::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait_for(lock, DemoFlushPeriod, [this] { return closing_; });
        std::string chunk;
        // Swapping under the lock empties pending_ at once, so Write waits for the swap and not
        // for the file.
        chunk.swap(pending_);
        const bool closing = closing_;
        lock.unlock();
        if (!chunk.empty() && !failed_ && WriteOut(chunk)) {
            // Counted only when the whole chunk is in: with 300 bytes counted, a 120-byte chunk
            // that fails after 50 leaves 300, the length Fail cuts to.
            written_ += chunk.size();
        }
        lock.lock();
        // closing was read together with the chunk; if Close came during the write, it is still
        // false here and one more pass takes the rest.
        if (closing && (pending_.empty() || failed_)) {
            return;
        }
    }
}

bool DemoWriter::WriteOut(std::string_view chunk) {
    try {
        for (;;) {
            chunk.remove_prefix(file_.Write(chunk));
            if (chunk.empty()) {
                return true;
            }
            // A pipe without room: its reader is slow, or has stopped reading.
            std::unique_lock lock(mutex_);
            // The deadline counts only while closing; before that, a slow reader is waited for
            // without limit, in steps of RoomCheck so that a close is noticed.
            if (closing_ && std::chrono::steady_clock::now() >= closeDeadline_) {
                lock.unlock();
                Fail("its reader stopped reading; the rest is lost");
                return false;
            }
            lock.unlock();
            file_.WaitForRoom(RoomCheck);
        }
    } catch (const std::system_error& error) {
        Fail(error.code().message());
        return false;
    }
}

// Runs on the writer's thread, so warn_ is called there and not on the game's thread.
void DemoWriter::Fail(const std::string& reason) {
    failed_ = true;
    // A write cut short leaves part of a line; the file goes back to its last whole one.
    file_.CutTo(written_);
    warn_(reason);
}

}  // namespace vandrel::replay
