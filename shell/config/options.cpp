#include "shell/config/options.h"

#include <algorithm>
#include <iterator>

#include "shell/config/command_line.h"
#include "shell/config/gamepad_section.h"
#include "shell/config/keys_section.h"
#include "shell/config/online_section.h"
#include "shell/config/settings_file.h"
#include "shell/config/window_section.h"

namespace vandrel {

namespace {

constexpr std::size_t MaxWarnings = 5;

struct SettingsSection {
    std::string_view name;
    SectionReader read;
};

constexpr SettingsSection Sections[] = {
    {"window", ReadWindowSetting},
    {"gamepad", ReadGamepadSetting},
    {"online", ReadOnlineSetting},
};
// Read as a whole rather than line by line: the layout changes how every key name reads, and
// whether a key steers two directions shows only once every line is in.
constexpr std::string_view KeysSection = "keys";

// Applies the file's settings and returns the problems found, each with its line.
std::vector<SettingsProblem> ApplySettings(const SettingsText& text, Options& options) {
    std::vector<SettingsProblem> problems = text.problems;
    std::string reportedSection;  // an unknown section is reported once, at its first key
    std::vector<SettingLine> keys;
    for (const SettingLine& setting : text.settings) {
        if (setting.section == KeysSection) {
            keys.push_back(setting);
            continue;
        }
        if (setting.section.empty()) {
            problems.push_back({setting.line, "the key '" + Printable(setting.key, QuotedBytes) +
                                                  "' is outside any [section]"});
            continue;
        }
        const auto* section =
            std::find_if(std::begin(Sections), std::end(Sections),
                         [&](const SettingsSection& s) { return s.name == setting.section; });
        if (section == std::end(Sections)) {
            if (setting.section != reportedSection) {
                problems.push_back(
                    {setting.line,
                     "unknown section [" + Printable(setting.section, QuotedBytes) + "]"});
                reportedSection = setting.section;
            }
            continue;
        }
        if (std::optional<std::string> problem =
                section->read(options, setting.key, setting.value)) {
            problems.push_back({setting.line, std::move(*problem)});
        }
    }
    options.keys = ReadKeyBindings(keys, problems);
    std::stable_sort(
        problems.begin(), problems.end(),
        [](const SettingsProblem& a, const SettingsProblem& b) { return a.line < b.line; });
    return problems;
}

// The file called name in the directory of path. By hand: std::filesystem's path code would bring
// 320 KiB of the standard library into memory that nothing else of the game's touches.
std::string Beside(const std::string& path, std::string_view name) {
#ifdef _WIN32
    constexpr std::string_view Separators = "/\\";
#else
    constexpr std::string_view Separators = "/";
#endif
    const std::size_t separator = path.find_last_of(Separators);
    return separator == std::string::npos ? std::string(name)
                                          : path.substr(0, separator + 1).append(name);
}

std::vector<std::string> WarningLines(const std::string& path,
                                      const std::vector<SettingsProblem>& problems) {
    std::vector<std::string> lines;
    const std::string file = Printable(path);
    for (const SettingsProblem& problem : problems) {
        if (lines.size() == MaxWarnings) {
            const std::size_t more = problems.size() - MaxWarnings;
            lines.push_back("vandrel: " + file + ": and " + std::to_string(more) + " more " +
                            (more == 1 ? "problem" : "problems"));
            break;
        }
        lines.push_back("vandrel: " + file + ":" +
                        (problem.line > 0 ? std::to_string(problem.line) + ":" : "") + " " +
                        problem.message);
    }
    return lines;
}

// The settings file at path into the options, with its problems as warnings. A file that the
// command line named must be there; the usual one need not.
void ReadSettings(const std::string& path, bool named, Options& options) {
    const SettingsFile file = ReadSettingsFile(path);
    std::vector<SettingsProblem> problems = file.problems;
    if (file.missing && named) {
        problems.push_back({0, "no such file"});
    }
    const std::vector<SettingsProblem> found = ApplySettings(ParseSettingsText(file.text), options);
    problems.insert(problems.end(), found.begin(), found.end());
    options.warnings = WarningLines(path, problems);
    // The settings directory may hold controller mappings of the player's own.
    options.gamepad.mappings = Beside(path, "gamecontrollerdb.txt");
}

}  // namespace

std::variant<Options, EarlyExit> ReadOptions(int argc, const char* const argv[],
                                             const EnvironmentLookup& environment) {
    std::variant<CommandLine, EarlyExit> read = ReadCommandLine(argc, argv);
    if (auto* exit = std::get_if<EarlyExit>(&read)) {
        return std::move(*exit);
    }
    CommandLine& commandLine = std::get<CommandLine>(read);
    Options options;
    options.demo = std::move(commandLine.demo);
    const bool named = commandLine.settingsPath.has_value();
    const std::optional<std::string> settingsPath =
        named ? commandLine.settingsPath : DefaultSettingsPath(environment);
    if (settingsPath) {
        ReadSettings(*settingsPath, named, options);
    }
    for (const auto& apply : commandLine.overrides) {
        apply(options);
    }
    return options;
}

}  // namespace vandrel
