/*
 * Builds the game's Options from the command line and the settings file, or returns an EarlyExit
 * with the text to show. The command line is scanned and checked first, so a mistake there ends
 * the call before the settings file is opened. The file's lines are then applied section by
 * section, and the values held back from the command line go on top. A bad argument is fatal,
 * while a bad settings line becomes a warning and leaves its field as it was. getopt keeps its
 * scan in global variables, so two calls must not run at once.
 */
#include "shell/config/options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <iterator>

#include "online/defaults.h"
#include "shell/config/keys_section.h"
#include "shell/config/settings_file.h"

namespace vandrel {

namespace {

// Counts problems shown in full; the line that sums up the rest comes on top of these.
constexpr std::size_t MaxWarnings = 5;

// ReadOptions appends SettingsPathHelp() to this text, and the blank line at its end sets the two
// apart. The defaults and limits named here are typed by hand, so they must be changed along with
// the constants they describe.
constexpr std::string_view Usage =
    "Usage: vandrel [OPTION]...\n"
    "Two-player arcade game for one keyboard: Blue steers with the arrow keys, Red with W, A, S\n"
    "and D, Enter starts the next game. F11 or Alt+Enter switches fullscreen on and off, and\n"
    "Escape leaves it.\n"
    "\n"
    "      --scale=N      show the playfield N times as large (a whole number, 1 or more), or\n"
    "                     'auto' for the largest that fits the screen; default 1\n"
    "      --fullscreen   start in fullscreen\n"
    "      --window       start in a window (the default)\n"
    "      --config=FILE  read the settings from FILE\n"
    "      --record=FILE  record every game into the demo FILE until the window closes\n"
    "      --force        with --record, replace a FILE that exists\n"
    "      --play=FILE    play the demo in FILE back; Escape ends it (in fullscreen, a\n"
    "                     second Escape)\n"
    "      --host[=PORT]  play online as Blue: wait for one opponent on UDP PORT (7725)\n"
    "      --join=HOST[:PORT]  play online as Red against the game HOST hosts\n"
    "      --delay=N      online, N ticks (0 to 4) of delay on your own presses, or 'auto'\n"
    "                     to choose from the round trip (the default)\n"
    "      --timeout=S    online, the opponent is gone after S seconds without a packet (10)\n"
    "  -h, --help         show this help and exit\n"
    "  -V, --version      show the version and exit\n"
    "\n";

// These are the values getopt_long returns and the switch in ReadOptions handles. A new long
// option needs an entry here, a row in LongOptions, a case in that switch and a line in Usage.
enum OptionId : int {
    HelpOption = 'h',
    VersionOption = 'V',
    // Options without a short form are numbered past every character.
    ScaleOption = 256,
    FullscreenOption,
    WindowOption,
    ConfigOption,
    RecordOption,
    ForceOption,
    PlayOption,
    HostOption,
    JoinOption,
    DelayOption,
    TimeoutOption,
};

// With a null flag pointer, getopt_long returns the last column as the option's id. The row of
// nulls ends the table for getopt, and the loops over it here must skip that row because its name
// is null. Messages list options in this order.
constexpr option LongOptions[] = {
    {"scale", required_argument, nullptr, ScaleOption},
    {"fullscreen", no_argument, nullptr, FullscreenOption},
    {"window", no_argument, nullptr, WindowOption},
    {"config", required_argument, nullptr, ConfigOption},
    {"record", required_argument, nullptr, RecordOption},
    {"force", no_argument, nullptr, ForceOption},
    {"play", required_argument, nullptr, PlayOption},
    {"host", optional_argument, nullptr, HostOption},
    {"join", required_argument, nullptr, JoinOption},
    {"delay", required_argument, nullptr, DelayOption},
    {"timeout", required_argument, nullptr, TimeoutOption},
    {"help", no_argument, nullptr, HelpOption},
    {"version", no_argument, nullptr, VersionOption},
    {nullptr, 0, nullptr, 0},
};
// The leading ':' makes getopt tell a missing value from an unknown option.
constexpr const char* ShortOptions = ":hV";

// Status 2 marks a command line that was refused; help and version leave with 0. The problem is
// passed without a final stop or newline, since both are added here.
EarlyExit BadCommandLine(const std::string& problem) {
    return {2, "vandrel: " + problem + "; try 'vandrel --help'\n"};
}

// Gives the long form even where a short one exists: 'h' is found in the table as --help. An id
// that no row has is taken for a short option's character, so 'x' becomes "-x".
std::string OptionName(int id) {
    for (const option& o : LongOptions) {
        if (o.val == id && o.name != nullptr) {
            return std::string("--") + o.name;
        }
    }
    return std::string("-") + static_cast<char>(id);
}

// The long options that an abbreviation fits: "--f" fits --fullscreen and --force.
std::vector<std::string> Fitting(std::string_view longName) {
    // The first two characters are cut off unseen, so longName must start with "--" and have no
    // "=value" left; WrongOption sees to both.
    std::vector<std::string> names;
    for (const option& o : LongOptions) {
        if (o.name != nullptr && std::string_view(o.name).starts_with(longName.substr(2))) {
            names.push_back(std::string("--") + o.name);
        }
    }
    return names;
}

// "--a or --b", "--a, --b or --c".
std::string Either(const std::vector<std::string>& names) {
    std::string text;
    // The separator goes before each name, chosen by its place: of three names the first gets
    // none, the second ", " and the last " or ". With two names the second is also the last, which
    // gives "--a or --b".
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    }
    return text;
}

// What getopt's '?' means: an unknown option, an abbreviation that fits several long options, or
// a value given to a long option that takes none. given is the last argument getopt finished;
// within a cluster of short options (-xy) it is an earlier one, so it names the option only when
// it is that option.
std::string WrongOption(std::string_view given, int optopt) {
    // Cut at '=' so that a value typed with the option neither spoils the prefix match nor shows
    // up in the message. Without a '=' the whole argument is kept.
    const std::string_view longName = given.substr(0, given.find('='));
    // getopt leaves optopt at 0 when a long name is unknown or ambiguous, and the number of
    // fitting names tells which. "--h" fits two rows and yields "is ambiguous: --host or --help";
    // "--hat" fits none and is unknown.
    if (given.starts_with("--") && optopt == 0) {
        const std::vector<std::string> fitting = Fitting(longName);
        return fitting.size() > 1 ? "option '" + Printable(longName, QuotedBytes) +
                                        "' is ambiguous: " + Either(fitting)
                                  : "unknown option '" + Printable(longName, QuotedBytes) + "'";
    }
    // For a value that is not wanted, optopt holds the option's id: "--force=1" gives --force,
    // which starts with the typed name. In "--window -xy", given is still "--window" but optopt is
    // 'x'; "-x" does not start with "--window", so the last line reports the short option instead.
    if (given.starts_with("--") && OptionName(optopt).starts_with(longName)) {
        return "option '" + OptionName(optopt) + "' takes no value";
    }
    return "unknown option '-" + Printable(std::string(1, static_cast<char>(optopt))) + "'";
}

// A scale, or what is wrong with the text.
std::variant<int, std::string> ParseScale(std::string_view text) {
    if (AsciiLower(text) == "auto") {
        return AutoScale;
    }
    int scale = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), scale);
    // from_chars stops at the first character that does not fit, so the end is compared to refuse
    // "2x". An empty text, a leading '+' or a space fails too. Out of range is let through here
    // because all its digits were read and only the size is at issue.
    if (text.empty() || end != text.data() + text.size() ||
        (error != std::errc{} && error != std::errc::result_out_of_range)) {
        return std::string("scale must be a whole number or auto");
    }
    // The sign is tested on the text because an overflowing number leaves scale at 0: a hugely
    // negative one would otherwise pass for a hugely positive one and become INT_MAX.
    if (text.front() == '-' || (error == std::errc{} && scale < 1)) {
        return std::string("scale must be 1 or more");
    }
    // Too large to count is as good as too large for any screen: lowered to fit later.
    return error == std::errc::result_out_of_range ? INT_MAX : scale;
}

// Nothing means the word is not a switch at all, which is different from false; callers must test
// for a value before reading it.
std::optional<bool> ParseSwitch(std::string_view text) {
    const std::string word = AsciiLower(text);
    if (word == "true" || word == "yes" || word == "1") {
        return true;
    }
    if (word == "false" || word == "no" || word == "0") {
        return false;
    }
    return std::nullopt;
}

// Like each section's reader, returns nothing when the value was stored, or the problem without
// file or line, which are added later. A field is written only after its value has passed, so
// after a bad line an earlier good one still counts.
std::optional<std::string> ReadWindowSetting(Options& options, std::string_view key,
                                             std::string_view value) {
    if (key == "scale") {
        std::variant<int, std::string> scale = ParseScale(value);
        if (auto* problem = std::get_if<std::string>(&scale)) {
            return std::move(*problem);
        }
        options.window.scale = std::get<int>(scale);
        return std::nullopt;
    }
    if (key == "fullscreen") {
        const std::optional<bool> on = ParseSwitch(value);
        if (!on) {
            return "fullscreen must be true or false (or yes, no, 1, 0)";
        }
        options.window.fullscreen = *on;
        return std::nullopt;
    }
    // Compared and stored in lower case, so "X11" in the file arrives as "x11".
    if (key == "driver") {
        const std::string driver = AsciiLower(value);
        if (driver != "x11" && driver != "wayland" && driver != "auto") {
            return "driver must be x11, wayland or auto";
        }
        options.window.driver = driver == "auto" ? "" : driver;
        return std::nullopt;
    }
    return "unknown key '" + Printable(key, QuotedBytes) + "' in [window]";
}

// A whole number from low to high, or nothing.
std::optional<int> ParseWhole(std::string_view text, int low, int high) {
    // Both bounds are included, and the whole text must be the number: "12" passes for 1 to 20,
    // while "12 ", "+12" and an empty text do not. A number too large for int is refused through
    // error, since number itself then stays 0 and could lie within the range.
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || end != text.data() + text.size() || error != std::errc{} || number < low ||
        number > high) {
        return std::nullopt;
    }
    return number;
}

// Upper limits for the two repeat settings, used for both the check and its message. 0 is accepted
// for each.
constexpr int LongestRepeatDelay = 10000;  // ms
constexpr int FastestRepeatRate = 100;     // per second

std::optional<std::string> ReadGamepadSetting(Options& options, std::string_view key,
                                              std::string_view value) {
    GamepadOptions& pads = options.gamepad;
    if (key == "blue" || key == "red") {
        const std::string word = AsciiLower(value);
        // A reference to the seat's own slot, blue at 0 and red at 1, so one body serves both
        // keys. The number is stored as typed, 1 or 2, and is not an index from 0; off empties the
        // slot. Nothing here stops both seats from naming the same number.
        std::optional<int>& seat = pads.seats[key == "blue" ? 0 : 1];
        if (word == "off") {
            seat.reset();
        } else if (const std::optional<int> order = ParseWhole(word, 1, 2)) {
            seat = order;
        } else {
            return std::string(key) + " must be 1, 2 or off";
        }
        return std::nullopt;
    }
    if (key == "repeat_delay") {
        const std::optional<int> delay = ParseWhole(value, 0, LongestRepeatDelay);
        if (!delay) {
            return "repeat_delay must be a whole number of milliseconds from 0 to " +
                   std::to_string(LongestRepeatDelay);
        }
        // The number is in milliseconds, as its message says; the explicit duration keeps the unit
        // from being lost on the way into the field.
        pads.repeatDelay = std::chrono::milliseconds(*delay);
        return std::nullopt;
    }
    if (key == "repeat_rate") {
        const std::optional<int> rate = ParseWhole(value, 0, FastestRepeatRate);
        if (!rate) {
            return "repeat_rate must be a whole number per second from 0 to " +
                   std::to_string(FastestRepeatRate);
        }
        pads.repeatRate = *rate;
        return std::nullopt;
    }
    if (key == "rumble") {
        const std::optional<bool> on = ParseSwitch(value);
        if (!on) {
            return "rumble must be true or false (or yes, no, 1, 0)";
        }
        pads.rumble = *on;
        return std::nullopt;
    }
    return "unknown key '" + Printable(key, QuotedBytes) + "' in [gamepad]";
}

// The limit is held as a duration and becomes an int here to serve as a bound for ParseWhole.
constexpr int LongestOnlineTimeout = static_cast<int>(online::LongestTimeout.count());

std::optional<std::uint16_t> ParsePort(std::string_view text) {
    // The upper bound is the largest value 16 bits hold, so the cast cannot cut anything off:
    // 65535 fits and 65536 is refused before it. Port 0 is refused as well.
    const std::optional<int> port = ParseWhole(text, 1, 65535);
    return port ? std::optional(static_cast<std::uint16_t>(*port)) : std::nullopt;
}

// A delay in ticks, auto as nothing, or what is wrong.
std::variant<std::optional<int>, std::string> ParseDelay(std::string_view text) {
    if (AsciiLower(text) == "auto") {
        return std::optional<int>();
    }
    // Tried after auto, which is no number. A failed parse must end in the message and not in an
    // empty optional, because the caller would take that for auto.
    if (const std::optional<int> delay = ParseWhole(text, 0, online::MaxDelay)) {
        return delay;
    }
    return "delay must be a whole number of ticks from 0 to " + std::to_string(online::MaxDelay) +
           ", or auto";
}

std::optional<int> ParseTimeout(std::string_view text) {
    return ParseWhole(text, 1, LongestOnlineTimeout);
}

// Shared by the settings file and --timeout, so that both name the same range. It is built at
// program start from a compile-time constant and depends on no other object's construction.
const std::string TimeoutProblem =
    "timeout must be a whole number of seconds from 1 to " + std::to_string(LongestOnlineTimeout);

std::optional<std::string> ReadOnlineSetting(Options& options, std::string_view key,
                                             std::string_view value) {
    OnlineOptions& online = options.online;
    if (key == "port") {
        const std::optional<std::uint16_t> port = ParsePort(value);
        if (!port) {
            return "port must be a whole number from 1 to 65535";
        }
        online.port = *port;
        return std::nullopt;
    }
    if (key == "delay") {
        auto delay = ParseDelay(value);
        if (auto* problem = std::get_if<std::string>(&delay)) {
            return std::move(*problem);
        }
        // Assigned as an optional, so "auto" clears a number set by an earlier line.
        online.delay = std::get<std::optional<int>>(delay);
        return std::nullopt;
    }
    if (key == "timeout") {
        const std::optional<int> timeout = ParseTimeout(value);
        if (!timeout) {
            return TimeoutProblem;
        }
        online.timeoutSeconds = *timeout;
        return std::nullopt;
    }
    return "unknown key '" + Printable(key) + "' in [online]";
}

// Ties a section's name to the function that takes its keys one at a time. The name is compared
// exactly, so [Window] is not [window].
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
    // Starts from what the parser already found wrong, so that one list can be put in line order
    // at the end.
    std::vector<SettingsProblem> problems = text.problems;
    std::string reportedSection;  // an unknown section is reported once, at its first key
    std::vector<SettingLine> keys;
    for (const SettingLine& setting : text.settings) {
        // Collected in file order, which ReadKeyBindings relies on: a later line for a direction
        // replaces an earlier one.
        if (setting.section == KeysSection) {
            keys.push_back(setting);
            continue;
        }
        // Must come before the table search, where an empty name would be reported as an unknown
        // section.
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
        // Lines take effect as they come, so the last good value of a repeated key wins. The
        // reader's text gets its line number here.
        if (std::optional<std::string> problem =
                section->read(options, setting.key, setting.value)) {
            problems.push_back({setting.line, std::move(*problem)});
        }
    }
    // Called even with no [keys] line, which yields the default bindings. Its problems arrive
    // after all the others, whatever their lines.
    options.keys = ReadKeyBindings(keys, problems);
    // Puts the three sources of problems, parser, section readers and key bindings, into the order
    // of the file. Stable, so that two problems on one line keep the order in which they were
    // found. WarningLines cuts the list off at the end, so the earliest lines are the ones shown.
    std::stable_sort(
        problems.begin(), problems.end(),
        [](const SettingsProblem& a, const SettingsProblem& b) { return a.line < b.line; });
    return problems;
}

// The file called name in the directory of path. By hand: std::filesystem's path code would bring
// 320 KiB of the standard library into memory that nothing else of the game's touches.
std::string Beside(const std::string& path, std::string_view name) {
#ifdef _WIN32
    // Windows paths may use either separator, even mixed, so the last of both kinds counts.
    constexpr std::string_view Separators = "/\\";
#else
    constexpr std::string_view Separators = "/";
#endif
    const std::size_t separator = path.find_last_of(Separators);
    // The separator is kept with the directory: "a/b.ini" and "c.txt" give "a/c.txt". A path
    // without one names a file in the current directory, so the bare name is enough.
    return separator == std::string::npos ? std::string(name)
                                          : path.substr(0, separator + 1).append(name);
}

std::vector<std::string> WarningLines(const std::string& path,
                                      const std::vector<SettingsProblem>& problems) {
    std::vector<std::string> lines;
    const std::string file = Printable(path);
    for (const SettingsProblem& problem : problems) {
        // Reached only when a problem is left over after the limit: 5 problems give 5 lines and no
        // summary, 6 end in "and 1 more problem", 7 in "and 2 more problems".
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

}  // namespace

// The views point at the string literals in LongOptions, so they stay valid for the whole run.
std::vector<std::string_view> LongOptionNames() {
    std::vector<std::string_view> names;
    for (const option& o : LongOptions) {
        if (o.name != nullptr) {
            names.emplace_back(o.name);
        }
    }
    return names;
}

std::variant<Options, EarlyExit> ReadOptions(int argc, const char* const argv[],
                                             const EnvironmentLookup& environment) {
    // getopt reorders the pointers but never writes the strings; it works on a copy of the list.
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(const_cast<char*>(argv[i]));
    }
    // getopt expects the list to end in a null pointer, as main's does. It is not counted in argc.
    arguments.push_back(nullptr);
    // The command line's values wait until the file is read, so that they override it.
    std::vector<std::function<void(Options&)>> fromCommandLine;
    std::optional<std::string> settingsPath;
    DemoOptions demo;
    std::optional<online::Role> role;
    std::string joinHost;
    std::optional<std::uint16_t> port;
    opterr = 0;  // the messages are the game's own
    optind = 0;  // a full restart of getopt's scan, so that it can be called again
    for (;;) {
        const int id = getopt_long(argc, arguments.data(), ShortOptions, LongOptions, nullptr);
        if (id == -1) {
            break;
        }
        switch (id) {
            case HelpOption: return EarlyExit{0, std::string(Usage).append(SettingsPathHelp())};
            case VersionOption: return EarlyExit{0, "vandrel " VANDREL_VERSION "\n"};
            case ScaleOption: {
                // optarg is not null for an option that requires a value: a missing one comes back
                // as ':' instead. The value is parsed at once, so a mistake is reported now and
                // the stored function carries just a checked number.
                std::variant<int, std::string> scale = ParseScale(optarg);
                if (const auto* problem = std::get_if<std::string>(&scale)) {
                    return BadCommandLine("--scale '" + Printable(optarg, QuotedBytes) +
                                          "': " + *problem);
                }
                fromCommandLine.push_back(
                    [scale = std::get<int>(scale)](Options& o) { o.window.scale = scale; });
                break;
            }
            case FullscreenOption:
                fromCommandLine.push_back([](Options& o) { o.window.fullscreen = true; });
                break;
            case WindowOption:
                fromCommandLine.push_back([](Options& o) { o.window.fullscreen = false; });
                break;
            case ConfigOption: settingsPath = optarg; break;
            case RecordOption:
            case PlayOption:
                // "--record=" reaches this point with an empty value. It has to be refused,
                // because the checks after the loop read an empty name as the option not being
                // given.
                if (*optarg == '\0') {
                    return BadCommandLine("option '" + OptionName(id) + "' needs a file name");
                }
                (id == RecordOption ? demo.record : demo.play) = optarg;
                break;
            case ForceOption: demo.force = true; break;
            case HostOption: {
                // --host PORT as well as --host=PORT: a number after it is its port.
                const char* value = optarg;
                // getopt takes an optional value only when joined by '='. The next argument is
                // used only if it is a valid port, and moving optind past it keeps getopt from
                // seeing it again. "--host 7725" sets the port; "--host 70000" leaves the number
                // behind as an unexpected argument, while "--host=70000" is refused as a port.
                if (value == nullptr && optind < argc && ParsePort(arguments[optind])) {
                    value = arguments[static_cast<std::size_t>(optind++)];
                }
                if (value != nullptr) {
                    port = ParsePort(value);
                    if (!port) {
                        return BadCommandLine("--host '" + Printable(value) +
                                              "': the port must be a whole number from 1 to 65535");
                    }
                }
                if (role) {
                    return BadCommandLine("--host and --join do not go together");
                }
                role = online::Role::Host;
                break;
            }
            case JoinOption: {
                std::string_view target = optarg;
                const std::size_t colon = target.rfind(':');
                // Only a single colon splits off a port. With two or more, as in an IPv6 address,
                // the text is kept whole as the host. "name:" has an empty port and is refused,
                // and ":7725" leaves no host, which the next check catches.
                if (colon != std::string_view::npos && target.find(':') == colon) {
                    port = ParsePort(target.substr(colon + 1));
                    if (!port) {
                        return BadCommandLine("--join '" + Printable(optarg) +
                                              "': the port must be a whole number from 1 to 65535");
                    }
                    target = target.substr(0, colon);
                }
                if (target.empty()) {
                    return BadCommandLine("option '--join' needs the host to join");
                }
                if (role) {
                    return BadCommandLine("--host and --join do not go together");
                }
                role = online::Role::Join;
                // Copied into a string of its own, as target only views the argument.
                joinHost = target;
                break;
            }
            case DelayOption: {
                auto delay = ParseDelay(optarg);
                if (const auto* problem = std::get_if<std::string>(&delay)) {
                    return BadCommandLine("--delay '" + Printable(optarg) + "': " + *problem);
                }
                // The function holds an optional, so "--delay=auto" also overrides a number from
                // the file.
                fromCommandLine.push_back([delay = std::get<std::optional<int>>(delay)](
                                              Options& o) { o.online.delay = delay; });
                break;
            }
            case TimeoutOption: {
                const std::optional<int> timeout = ParseTimeout(optarg);
                if (!timeout) {
                    return BadCommandLine("--timeout '" + Printable(optarg) +
                                          "': " + TimeoutProblem);
                }
                fromCommandLine.push_back(
                    [timeout = *timeout](Options& o) { o.online.timeoutSeconds = timeout; });
                break;
            }
            case ':': return BadCommandLine("option '" + OptionName(optopt) + "' needs a value");
            default:  // '?'
                // optind is already past the argument getopt finished, hence the step back by one.
                return BadCommandLine(
                    WrongOption(arguments[static_cast<std::size_t>(optind - 1)], optopt));
        }
    }
    // getopt moves arguments that are not options to the end, and optind is left at the first of
    // them. Only that one is named.
    if (optind < argc) {
        return BadCommandLine("unexpected argument '" +
                              Printable(arguments[static_cast<std::size_t>(optind)], QuotedBytes) +
                              "'");
    }
    // Checks on pairs of options wait until the scan is over, so that their order does not matter:
    // --force may stand before or after --record.
    if (!demo.record.empty() && !demo.play.empty()) {
        return BadCommandLine("--record and --play do not go together");
    }
    if (demo.force && demo.record.empty()) {
        return BadCommandLine("--force goes with --record");
    }
    if (role && !demo.play.empty()) {
        return BadCommandLine("--play does not go with online play");
    }
    if (role) {
        // Role, host and port are set together, and only for online play. The port is replaced
        // only if one was given; otherwise the one from [online] or the default stays. The host is
        // empty when hosting.
        fromCommandLine.push_back([role = *role, joinHost, port](Options& o) {
            o.online.role = role;
            o.online.host = joinHost;
            if (port) {
                o.online.port = *port;
            }
        });
    }

    Options options;
    // Set directly and not held back, since no settings section touches the demo options.
    options.demo = std::move(demo);
    // Remembered before the default path is filled in: a missing file is a problem only when the
    // player named it with --config.
    const bool named = settingsPath.has_value();
    if (!named) {
        settingsPath = DefaultSettingsPath(environment);
    }
    if (settingsPath) {
        const SettingsFile file = ReadSettingsFile(*settingsPath);
        std::vector<SettingsProblem> problems = file.problems;
        if (file.missing && named) {
            problems.push_back({0, "no such file"});
        }
        const std::vector<SettingsProblem> found =
            ApplySettings(ParseSettingsText(file.text), options);
        // Problems with reading the file go ahead of those in its lines, so the limit on warnings
        // cuts them last.
        problems.insert(problems.end(), found.begin(), found.end());
        options.warnings = WarningLines(*settingsPath, problems);
        // The settings directory may hold controller mappings of the player's own.
        options.gamepad.mappings = Beside(*settingsPath, "gamecontrollerdb.txt");
    }
    // Runs in command-line order, so of "--fullscreen --window" the later one wins.
    for (const auto& apply : fromCommandLine) {
        apply(options);
    }
    return options;
}

}  // namespace vandrel
