#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "replay/text.h"

namespace vandrel::replay {

// The longest line a script may hold, without its end of line. A longer one is an error, found
// before it is read whole, so memory stays bounded by this and not by the input.
inline constexpr std::size_t MaxLineLength = std::size_t{1} << 20;  // 1 MiB

// Where a script's bytes come from. Read fills at most `size` bytes and returns how many, 0 at
// the end; a failure to read throws ReadError.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual std::size_t Read(char* buffer, std::size_t size) = 0;
};

// A C stream, such as standard input; a read error (a directory, say) is an error, not the end.
class StreamSource final : public ByteSource {
  public:
    explicit StreamSource(std::FILE* stream) : stream_(stream) {}
    std::size_t Read(char* buffer, std::size_t size) override;

  private:
    std::FILE* stream_;
};

// Text already in memory.
class TextSource final : public ByteSource {
  public:
    explicit TextSource(std::string_view text) : text_(text) {}
    std::size_t Read(char* buffer, std::size_t size) override;

  private:
    std::string_view text_;
};

// Splits a source into lines, counting every line from 1. A line longer than MaxLineLength and
// a last line without its end of line (a file cut short) are errors.
class LineReader {
  public:
    explicit LineReader(ByteSource& source) : source_(source) {}
    // The next line, without its end of line; nothing at the end. Throws ScriptError. The view
    // lasts until the next call.
    std::optional<std::string_view> Next();
    // The number of the line last returned, or of the one that could not be read.
    long long Number() const { return number_; }

  private:
    ByteSource& source_;
    std::string buffer_;
    std::size_t start_ = 0;    // where the next line begins in buffer_
    std::size_t scanned_ = 0;  // how far buffer_ is known to hold no end of line
    bool ended_ = false;
    long long number_ = 0;
};

}  // namespace vandrel::replay
