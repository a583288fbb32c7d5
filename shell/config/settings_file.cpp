/*
 * Turns a settings file into section, key and value entries in two independent steps.
 * ReadSettingsFile fetches the text and reports trouble with the file as a whole;
 * ParseSettingsText splits text from any source into lines and reports trouble line by line. Both
 * collect problems beside whatever could still be used, so one bad line costs only itself, or its
 * section when it is a header. Whether a section or key is known is not decided here.
 */
#include "shell/config/settings_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "files/bounded_file.h"

namespace vandrel {

namespace {

// No newline here, because lines are already split at it; the carriage return makes CRLF files
// read like LF ones.
constexpr std::string_view Whitespace = " \t\r\f\v";
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(Whitespace);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(Whitespace) - first + 1);
}

// A # or ; after whitespace starts a comment; one inside a word (a#b) is part of the value.
std::string_view WithoutTrailingComment(std::string_view value) {
    // Starts at 1 because a marker needs a character before it: "#fff" stays whole, while "red #x"
    // becomes "red " and is left for the caller to trim.
    for (std::size_t i = 1; i < value.size(); ++i) {
        if ((value[i] == '#' || value[i] == ';') &&
            Whitespace.find(value[i - 1]) != std::string_view::npos) {
            return value.substr(0, i);
        }
    }
    return value;
}

std::string SystemError(int error) {
    // An error of 0 means no system error was recorded, and strerror would then describe a
    // success.
    return error != 0 ? std::strerror(error) : "read error";
}

}  // namespace

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    // The explicit A to Z range keeps the result independent of the locale and leaves the bytes of
    // UTF-8 letters untouched.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    return lower;
}

SettingsText ParseSettingsText(std::string_view text) {
    SettingsText parsed;
    // Left in place, the mark would become part of the first line, and a header there would no
    // longer start with a bracket.
    if (text.starts_with(ByteOrderMark)) {
        text.remove_prefix(ByteOrderMark.size());
    }
    std::string section;
    bool brokenSection = false;  // the keys under a broken header are not guessed at
    int number = 0;
    while (!text.empty()) {
        // Both minimums serve a last line without a newline: for "b=2", find gives npos, end
        // becomes 3, and 3 rather than 4 characters are removed, since remove_prefix must not pass
        // the end.
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = Trim(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        ++number;
        if (line.empty() || line.front() == '#' || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            const std::string_view header = Trim(WithoutTrailingComment(line));
            if (header.size() < 3 || header.back() != ']') {
                parsed.problems.push_back({number, "a section header must be [name]"});
                brokenSection = true;
                continue;
            }
            brokenSection = false;
            section = AsciiLower(Trim(header.substr(1, header.size() - 2)));
            continue;
        }
        const std::size_t equals = line.find('=');
        const std::string_view key =
            equals == std::string_view::npos ? std::string_view{} : Trim(line.substr(0, equals));
        if (key.empty()) {
            parsed.problems.push_back({number, "expected key = value, [section] or a comment"});
            continue;
        }
        // Tested after the key, so malformed lines under a broken header are still reported, while
        // well-formed ones are dropped silently.
        if (brokenSection) {
            continue;
        }
        // The inner Trim puts the value's first character at index 0 for the comment search; the
        // outer one drops the space before a comment. "Name = a#B ; note" gives key "name" and
        // value "a#B". Repeated keys are all kept, in file order, and keys before any header get
        // an empty section.
        parsed.settings.push_back(
            {number, section, AsciiLower(key),
             std::string(Trim(WithoutTrailingComment(Trim(line.substr(equals + 1)))))});
    }
    return parsed;
}

SettingsFile ReadSettingsFile(const std::string& path) {
    SettingsFile file;
    BoundedFile read = ReadBoundedFile(path, MaxSettingsBytes, Oversize::KeepBeginning);
    switch (read.status) {
        case BoundedFile::Status::Read: file.text = std::move(read.bytes); break;
        case BoundedFile::Status::Missing: file.missing = true; break;
        case BoundedFile::Status::Directory:
            file.problems.push_back({0, "is a directory, not a settings file"});
            break;
        case BoundedFile::Status::NotRegular:
            file.problems.push_back({0, "is not a regular file"});
            break;
        case BoundedFile::Status::CannotOpen:
        case BoundedFile::Status::CannotRead:
            file.problems.push_back({0, "cannot be read: " + SystemError(read.error)});
            break;
        case BoundedFile::Status::CutShort:
            file.problems.push_back({0, "cannot be read: it was cut short while it was read"});
            break;
        case BoundedFile::Status::TooLarge:
            file.text = std::move(read.bytes);
            // Drops a last line that the size limit may have cut in half: "a=1\nb=" keeps its
            // first 4 characters.
            file.text.resize(file.text.rfind('\n') + 1);  // npos + 1 is 0: no whole line, nothing
            file.problems.push_back({0, "is longer than " +
                                            std::to_string(MaxSettingsBytes / 1024) +
                                            " KiB; only its beginning is read"});
            break;
    }
    return file;
}

}  // namespace vandrel
