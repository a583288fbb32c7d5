#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel {

// The settings file is read only up to this size; a longer one is cut at its last whole line.
inline constexpr std::size_t MaxSettingsBytes = 64 * 1024;

// Something wrong in a settings file: at a line (counted from 1), or with the file as a whole
// (line 0).
struct SettingsProblem {
    int line = 0;
    std::string message;
};

// One `key = value` line, under the section it appears in. Section and key are in lower case.
struct SettingLine {
    int line = 0;
    std::string section;
    std::string key;
    std::string value;
};

struct SettingsText {
    std::vector<SettingLine> settings;
    std::vector<SettingsProblem> problems;
};

// Splits INI text into its settings: `[section]` headers, `key = value` lines, whole-line
// comments starting with # or ;, and comments after a value that start with whitespace and # or
// ;. Lines that are none of these are problems.
SettingsText ParseSettingsText(std::string_view text);

struct SettingsFile {
    bool missing = false;  // nothing at the path: the one case that is silent
    std::string text;      // at most MaxSettingsBytes
    std::vector<SettingsProblem> problems;
};

// Reads the file at path without ever blocking on it (a pipe or a device is refused unopened).
SettingsFile ReadSettingsFile(const std::string& path);

// What a path names, for a file the game only reads.
struct FileKind {
    enum Type { Missing, Regular, Directory, Other, Unknown } type = Missing;
    std::string reason;  // why it could not be told, when Unknown
};

// Asks stat(): std::filesystem, used for this and for the mappings' name beside the settings,
// kept 320 KiB more of the standard library in memory than all the rest of the game touches.
FileKind KindOfFile(const std::string& path);

// The text with every byte outside printable ASCII replaced by '?', safe to show on a terminal.
std::string Printable(std::string_view text);

// The text with A to Z in lower case: names and words in the file are read case-blind.
std::string AsciiLower(std::string_view text);

}  // namespace vandrel
