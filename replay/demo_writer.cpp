#include "replay/demo_writer.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "replay/demo.h"

namespace vandrel::replay {

DemoWriter::DemoWriter(std::filesystem::path path, Existing existing, Warn warn)
    : path_(std::move(path)), warn_(std::move(warn)) {
    // "x" creates the file only if there is none, in the one call, so nothing can come between
    // a check and the creation.
    file_ = std::fopen(path_.string().c_str(), existing == Existing::Refuse ? "wbx" : "wb");
    if (file_ == nullptr) {
        if (errno == EEXIST) {
            throw DemoFileExists();
        }
        throw DemoError(0, std::string("cannot create it: ") + std::strerror(errno));
    }
    // Unbuffered: each chunk goes to the file at once, so nothing is left behind a failure.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    thread_ = std::thread(&DemoWriter::Loop, this);
}

DemoWriter::~DemoWriter() {
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_one();
    thread_.join();
    std::fclose(file_);
}

void DemoWriter::Write(std::string_view lines) {
    if (failed_) {
        return;
    }
    const std::lock_guard lock(mutex_);
    pending_ += lines;
}

void DemoWriter::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait_for(lock, DemoFlushPeriod, [this] { return closing_; });
        std::string chunk;
        chunk.swap(pending_);
        const bool closing = closing_;
        lock.unlock();
        if (!chunk.empty() && !failed_) {
            WriteOut(chunk);
        }
        lock.lock();
        if (closing && pending_.empty()) {
            return;
        }
    }
}

void DemoWriter::WriteOut(const std::string& chunk) {
    if (std::fwrite(chunk.data(), 1, chunk.size(), file_) == chunk.size() &&
        std::fflush(file_) == 0) {
        written_ += chunk.size();
        return;
    }
    const std::string reason = std::strerror(errno);
    failed_ = true;
    // A write cut short leaves part of a line; the file goes back to its last whole one.
    std::error_code ignored;
    std::filesystem::resize_file(path_, written_, ignored);
    warn_(reason);
}

}  // namespace vandrel::replay
