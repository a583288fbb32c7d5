#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "files/printable.h"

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

// Reads the file at path without ever blocking on it: a pipe or a device is refused unread.
SettingsFile ReadSettingsFile(const std::string& path);

// The text with A to Z in lower case: names and words in the file are read case-blind.
std::string AsciiLower(std::string_view text);

}  // namespace vandrel
