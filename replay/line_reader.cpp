/*
 * Cuts a stream of bytes into numbered lines, reading a chunk at a time from a ByteSource. Next
 * searches what buffer_ holds and reads more only when no end of line is left in it. A source
 * signals its end by returning 0 bytes.
 */
#include "replay/line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vandrel::replay {

namespace {

constexpr std::size_t ReadChunk = 64 * 1024;

}  // namespace

std::size_t StreamSource::Read(char* buffer, std::size_t size) {
    const std::size_t got = std::fread(buffer, 1, size, stream_);
    // fread gives 0 both at the end and on failure; ferror tells them apart.
    if (got == 0 && std::ferror(stream_)) {
        throw ReadError(std::strerror(errno));
    }
    return got;
}

std::size_t TextSource::Read(char* buffer, std::size_t size) {
    const std::size_t count = std::min(size, text_.size());
    std::memcpy(buffer, text_.data(), count);
    text_.remove_prefix(count);
    return count;
}

std::optional<std::string_view> LineReader::Next() {
    for (;;) {
        const std::size_t end = buffer_.find('\n', scanned_);
        if (end != std::string::npos) {
            ++number_;
            const std::string_view line(buffer_.data() + start_, end - start_);
            start_ = scanned_ = end + 1;
            if (line.size() > MaxLineLength) {
                throw ScriptError("line too long");
            }
            return line;
        }
        scanned_ = buffer_.size();
        // Checked before reading more, so buffer_ holds at most MaxLineLength plus one ReadChunk.
        if (scanned_ - start_ > MaxLineLength) {
            ++number_;
            throw ScriptError("line too long");
        }
        if (ended_) {
            if (start_ == buffer_.size()) {
                return std::nullopt;
            }
            ++number_;
            start_ = buffer_.size();
            throw ScriptError("truncated line (no end of line)");
        }
        // Keep only the line being read, then read more behind it.
        buffer_.erase(0, start_);
        scanned_ -= start_;
        start_ = 0;
        const std::size_t held = buffer_.size();
        buffer_.resize(held + ReadChunk);
        const std::size_t got = source_.Read(buffer_.data() + held, ReadChunk);
        buffer_.resize(held + got);
        ended_ = got == 0;
    }
}

}  // namespace vandrel::replay
