#include "shell/settings_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/stat.h>

namespace vandrel {

namespace {

// Carriage return is in the set so that lines ending in CR LF parse like those ending in LF.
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
    // Starts at 1 because a marker needs whitespace before it: "#fff ; x" keeps its first # and
    // yields "#fff ", whose last space the caller trims.
    for (std::size_t i = 1; i < value.size(); ++i) {
        if ((value[i] == '#' || value[i] == ';') &&
            Whitespace.find(value[i - 1]) != std::string_view::npos) {
            return value.substr(0, i);
        }
    }
    return value;
}

std::string SystemError() {
    return errno != 0 ? std::strerror(errno) : "read error";
}

}  // namespace

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    // The explicit range leaves the locale out of it, so the bytes of UTF-8 letters pass through
    // unchanged.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    return lower;
}

std::string Printable(std::string_view text) {
    std::string shown(text);
    for (char& c : shown) {
        // Where char is signed, bytes from 0x80 up are negative and caught by the first test;
        // where it is unsigned, by the second.
        if (c < 0x20 || c > 0x7E) {
            c = '?';
        }
    }
    return shown;
}

SettingsText ParseSettingsText(std::string_view text) {
    SettingsText parsed;
    if (text.starts_with(ByteOrderMark)) {
        text.remove_prefix(ByteOrderMark.size());
    }
    std::string section;
    bool brokenSection = false;  // the keys under a broken header are not guessed at
    int number = 0;
    while (!text.empty()) {
        // A last line without a newline gives npos, cut here to the text's size; the min in
        // remove_prefix likewise stops end + 1 from running past the end.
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
        // Tested after the key, so a malformed line under a broken header is still reported, while
        // well-formed ones are dropped until the next good header.
        if (brokenSection) {
            continue;
        }
        // Only the first = splits the line, so "a = b=c # d" gives key "a" and value "b=c".
        // Repeated keys are all kept, in file order.
        parsed.settings.push_back(
            {number, section, AsciiLower(key),
             std::string(Trim(WithoutTrailingComment(Trim(line.substr(equals + 1)))))});
    }
    return parsed;
}

FileKind KindOfFile(const std::string& path) {
    struct stat status {};
    errno = 0;
    if (stat(path.c_str(), &status) != 0) {
        // A name under something that is no directory names nothing, as for a missing file.
        if (errno == ENOENT || errno == ENOTDIR) {
            return {FileKind::Missing, {}};
        }
        return {FileKind::Unknown, SystemError()};
    }
    switch (status.st_mode & S_IFMT) {
        case S_IFREG: return {FileKind::Regular, {}};
        case S_IFDIR: return {FileKind::Directory, {}};
        default: return {FileKind::Other, {}};
    }
}

SettingsFile ReadSettingsFile(const std::string& path) {
    SettingsFile file;
    const FileKind kind = KindOfFile(path);
    switch (kind.type) {
        case FileKind::Regular: break;
        case FileKind::Missing: file.missing = true; return file;
        case FileKind::Unknown:
            file.problems.push_back({0, "cannot be read: " + kind.reason});
            return file;
        case FileKind::Directory:
            file.problems.push_back({0, "is a directory, not a settings file"});
            return file;
        case FileKind::Other: file.problems.push_back({0, "is not a regular file"}); return file;
    }
    errno = 0;
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> stream(std::fopen(path.c_str(), "rb"),
                                                                    &std::fclose);
    if (stream == nullptr) {
        file.problems.push_back({0, "cannot be read: " + SystemError()});
        return file;
    }
    // One byte more than is kept tells a file that is too long from one that fits exactly.
    file.text.resize(MaxSettingsBytes + 1);
    errno = 0;
    // Shrinks the text to the bytes read, so a short file does not keep the zeros that resize
    // filled in.
    file.text.resize(std::fread(file.text.data(), 1, file.text.size(), stream.get()));
    // A short count from fread means either end of file or failure, and ferror tells which. Text
    // read before a failure is dropped, so part of a file does not pass for the whole.
    if (std::ferror(stream.get()) != 0) {
        file.problems.push_back({0, "cannot be read: " + SystemError()});
        file.text.clear();
        return file;
    }
    if (file.text.size() > MaxSettingsBytes) {
        // Drops the extra byte first, so a newline at index 65,535 keeps all 65,536 bytes;
        // otherwise the unfinished last line goes, lest half a value be read as a whole one.
        file.text.resize(MaxSettingsBytes);
        file.text.resize(file.text.rfind('\n') + 1);  // npos + 1 is 0: no whole line, nothing
        file.problems.push_back({0, "is longer than " + std::to_string(MaxSettingsBytes / 1024) +
                                        " KiB; only its beginning is read"});
    }
    return file;
}

}  // namespace vandrel
