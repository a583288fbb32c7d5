/*
 * Turns the program's arguments into a CommandLine, or into an EarlyExit for help, the version or
 * the first mistake found. Read has getopt_long pick out one option after another and passes its
 * id to Take, which stores a value, queues a closure that will set it in Options, or returns an
 * exit that ends the scan. What --host, --join and --online give is gathered in members and
 * becomes one closure after the last option. Leftover arguments and clashing options are looked
 * for only then. getopt's globals (optind, optarg, optopt) are the state shared between it and the
 * methods.
 */
#include "shell/config/command_line.h"

#include <getopt.h>

#include <cstdint>
#include <string_view>

#include "files/printable.h"
#include "online/defaults.h"
#include "online/target.h"
#include "shell/config/online_section.h"
#include "shell/config/window_section.h"

namespace vandrel {

namespace {

// The online defaults are the session's own numbers, so that the help cannot drift from them.
std::string Usage() {
    const std::string port = std::to_string(online::DefaultPort);
    const std::string maxDelay = std::to_string(online::MaxDelay);
    const std::string timeout = std::to_string(online::DefaultTimeout.count());
    return "Usage: vandrel [OPTION]...\n"
           "Two-player arcade game for one keyboard: Blue steers with the arrow keys, Red with W, "
           "A, S\n"
           "and D, Enter starts the next game. F11 or Alt+Enter switches fullscreen on and off, "
           "and\n"
           "Escape leaves it.\n"
           "\n"
           "      --scale=N      show the playfield N times as large (a whole number, 1 or more), "
           "or\n"
           "                     'auto' for the largest that fits the screen; default 1\n"
           "      --fullscreen   start in fullscreen\n"
           "      --window       start in a window (the default)\n"
           "      --config=FILE  read the settings from FILE\n"
           "      --record=FILE  record every game into the demo FILE until the window closes\n"
           "      --force        with --record, replace a FILE that exists\n"
           "      --play=FILE    play the demo in FILE back; Escape ends it (in fullscreen, a\n"
           "                     second Escape)\n"
           "      --host[=PORT]  play online as Blue: wait for one opponent on UDP PORT (" +
           port +
           ")\n"
           "      --join=HOST[:PORT]  play online as Red against the game HOST hosts\n"
           "      --online[=CODE]  play online through the meeting service: without CODE, as\n"
           "                     Blue with a new code to give your opponent; with it, as Red\n"
           "      --meet=URL     the meeting service's address (ws://...) for --online\n"
           "      --delay=N      online, N ticks (0 to " +
           maxDelay +
           ") of delay on your own presses, or 'auto'\n"
           "                     to choose from the round trip (the default)\n"
           "      --timeout=S    online, the opponent is gone after S seconds without a packet (" +
           timeout +
           ")\n"
           "      --stun=HOST[:PORT]  hosting, ask this STUN server (port 3478) which address the\n"
           "                     world sees, to tell a router from a carrier NAT\n"
           "  -h, --help         show this help and exit\n"
           "  -V, --version      show the version and exit\n"
           "\n";
}

// The ids getopt_long returns. The two characters serve the short and the long form alike, so -h
// and --help reach the same case in Take.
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
    StunOption,
    OnlineOption,
    MeetOption,
};

// A null flag pointer makes getopt_long return the last field as the id. The row of nulls ends the
// table for getopt, and loops over it have to skip that row by its null name. With
// optional_argument getopt takes a value only after '=', so TakeHost and TakeOnline look at the
// next argument themselves.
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
    {"stun", required_argument, nullptr, StunOption},
    {"online", optional_argument, nullptr, OnlineOption},
    {"meet", required_argument, nullptr, MeetOption},
    {"help", no_argument, nullptr, HelpOption},
    {"version", no_argument, nullptr, VersionOption},
    {nullptr, 0, nullptr, 0},
};
// The leading ':' makes getopt tell a missing value from an unknown option.
constexpr const char* ShortOptions = ":hV";

// The 2 marks a mistake, where help and the version give 0. The problem is set mid-sentence, so it
// needs no capital and no full stop: "vandrel: --force goes with --record; try 'vandrel --help'".
EarlyExit BadCommandLine(const std::string& problem) {
    return {2, "vandrel: " + problem + "; try 'vandrel --help'\n"};
}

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
    // longName must begin with "--": substr(2) throws on a shorter text, and WrongOption has
    // checked for the dashes before it calls.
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
    const std::string_view longName = given.substr(0, given.find('='));
    // getopt leaves optopt 0 when a long option is unknown or ambiguous, and sets it to the
    // option's id when the option takes no value but got one. Two or more fitting names mean
    // ambiguous: "--f" fits two, "--x" none.
    if (given.starts_with("--") && optopt == 0) {
        const std::vector<std::string> fitting = Fitting(longName);
        return fitting.size() > 1 ? "option '" + Printable(longName, QuotedBytes) +
                                        "' is ambiguous: " + Either(fitting)
                                  : "unknown option '" + Printable(longName, QuotedBytes) + "'";
    }
    // "--full=1" arrives with the id of --fullscreen, whose name starts with "--full", so the
    // message gives the whole name. The comparison matters for "--force -xy": given is then still
    // "--force" while optopt is 'x', and "-x" does not start with "--force", so the letter is
    // reported.
    if (given.starts_with("--") && OptionName(optopt).starts_with(longName)) {
        return "option '" + OptionName(optopt) + "' takes no value";
    }
    return "unknown option '-" + Printable(std::string(1, static_cast<char>(optopt))) + "'";
}

// One scan of the arguments, option by option as getopt hands them over.
class CommandLineScan {
  public:
    CommandLineScan(int argc, const char* const argv[]) : argc_(argc) {
        // getopt reorders the pointers but never writes the strings; it works on a copy of the
        // list.
        for (int i = 0; i < argc; ++i) {
            // The copied pointers still lead to the caller's strings, so those have to outlive the
            // scan.
            arguments_.push_back(const_cast<char*>(argv[i]));
        }
        arguments_.push_back(nullptr);
    }

    // Good for one call per object, as the result is moved out at the end.
    std::variant<CommandLine, EarlyExit> Read() {
        opterr = 0;  // the messages are the game's own
        optind = 0;  // a full restart of getopt's scan, so that it can be called again
        for (;;) {
            const int id =
                getopt_long(argc_, arguments_.data(), ShortOptions, LongOptions, nullptr);
            if (id == -1) {
                break;
            }
            // The first exit wins: "--help --bogus" shows the help, "--bogus --help" reports
            // --bogus.
            if (std::optional<EarlyExit> exit = Take(id)) {
                return std::move(*exit);
            }
        }
        // getopt has moved words that are neither options nor values behind the options, and
        // optind now points at the first of them. As this is checked last, a stray word before
        // --help does not keep the help from being shown.
        if (optind < argc_) {
            return BadCommandLine("unexpected argument '" +
                                  Printable(Argument(optind), QuotedBytes) + "'");
        }
        if (std::optional<EarlyExit> exit = Conflict()) {
            return std::move(*exit);
        }
        // Queued only with an online option, so without one the role in Options stays as it is.
        // The closure copies the members because it runs after this object is gone.
        if (role_) {
            result_.overrides.push_back([role = *role_, host = joinHost_, port = port_,
                                         byCode = byCode_, code = code_](Options& o) {
                o.online.role = role;
                o.online.host = host;
                o.online.byCode = byCode;
                o.online.code = code;
                // Host and code are overwritten even when empty, but a port that was not given
                // leaves the one already in Options.
                if (port) {
                    o.online.port = *port;
                }
            });
        }
        return std::move(result_);
    }

  private:
    // Returns nothing to let the scan go on. optarg holds for this option alone, so the closures
    // keep copies of what they need from it.
    std::optional<EarlyExit> Take(int id) {
        switch (id) {
            case HelpOption: return EarlyExit{0, Usage().append(SettingsPathHelp())};
            case VersionOption: return EarlyExit{0, "vandrel " VANDREL_VERSION "\n"};
            case ScaleOption: return TakeScale();
            case FullscreenOption:
                // --fullscreen and --window are queued in the order typed, neither cancelling the
                // other, so applying the closures in that order lets the last one win.
                result_.overrides.push_back([](Options& o) { o.window.fullscreen = true; });
                return std::nullopt;
            case WindowOption:
                result_.overrides.push_back([](Options& o) { o.window.fullscreen = false; });
                return std::nullopt;
            case ConfigOption: result_.settingsPath = optarg; return std::nullopt;
            case RecordOption:
            case PlayOption: return TakeDemoFile(id);
            case ForceOption: result_.demo.force = true; return std::nullopt;
            case HostOption: return TakeHost();
            case JoinOption: return TakeJoin();
            case DelayOption: return TakeDelay();
            case TimeoutOption: return TakeTimeout();
            case StunOption: return TakeStun();
            case OnlineOption: return TakeOnline();
            case MeetOption:
                result_.overrides.push_back(
                    [meet = std::string(optarg)](Options& o) { o.online.meet = meet; });
                return std::nullopt;
            case ':': return BadCommandLine("option '" + OptionName(optopt) + "' needs a value");
            default:  // '?'
                return BadCommandLine(WrongOption(Argument(optind - 1), optopt));
        }
    }

    std::optional<EarlyExit> TakeScale() {
        std::variant<int, std::string> scale = ParseScale(optarg);
        if (const auto* problem = std::get_if<std::string>(&scale)) {
            return BadCommandLine("--scale '" + Printable(optarg, QuotedBytes) + "': " + *problem);
        }
        result_.overrides.push_back(
            [scale = std::get<int>(scale)](Options& o) { o.window.scale = scale; });
        return std::nullopt;
    }

    std::optional<EarlyExit> TakeDemoFile(int id) {
        // "--record=" satisfies getopt with an empty value. It has to be refused, since Conflict
        // takes an empty name for an option that was not given.
        if (*optarg == '\0') {
            return BadCommandLine("option '" + OptionName(id) + "' needs a file name");
        }
        (id == RecordOption ? result_.demo.record : result_.demo.play) = optarg;
        return std::nullopt;
    }

    std::optional<EarlyExit> TakeHost() {
        // --host PORT as well as --host=PORT: digits after it are its port, in range or not.
        const char* value = optarg;
        // optind is the argument getopt would look at next. "--host 5000" takes it as the port and
        // steps past it, or it would come up again as a stray word; in "--host foo" the word is
        // left and ends as an unexpected argument.
        if (value == nullptr && optind < argc_ && online::AllDigits(Argument(optind))) {
            value = Argument(optind++);
        }
        if (value != nullptr) {
            port_ = online::ParsePortNumber(value);
            if (!port_) {
                return BadCommandLine("--host '" + Printable(value) + "': " + online::PortProblem);
            }
        }
        return TakeRole(online::Role::Host);
    }

    std::optional<EarlyExit> TakeJoin() {
        auto target = online::ParseTarget(optarg);
        if (const auto* problem = std::get_if<std::string>(&target)) {
            if (*problem == online::NoHostProblem) {
                return BadCommandLine("option '--join' needs the host to join");
            }
            return BadCommandLine("--join '" + Printable(optarg) + "': " + *problem);
        }
        // A refused role does not stop the host and port from being stored, but Read returns on
        // that exit before it uses them.
        std::optional<EarlyExit> exit = TakeRole(online::Role::Join);
        joinHost_ = std::get<online::Target>(target).host;
        port_ = std::get<online::Target>(target).port;
        return exit;
    }

    std::optional<EarlyExit> TakeOnline() {
        // --online CODE as well as --online=CODE: a word after it that is no option is its code.
        const char* value = optarg;
        if (value == nullptr && optind < argc_ && Argument(optind)[0] != '-') {
            value = Argument(optind++);
        }
        // An empty code is not the same as none: it would count as a value below and choose
        // joining, with nothing to join by.
        if (value != nullptr && *value == '\0') {
            return BadCommandLine("option '--online' needs a code after '='");
        }
        byCode_ = true;
        code_ = value != nullptr ? value : "";
        return TakeRole(value != nullptr ? online::Role::Join : online::Role::Host);
    }

    std::optional<EarlyExit> TakeRole(online::Role role) {
        // role_ is set by whichever of the three comes first, and a second one is refused even if
        // it is the same: "--host --host" fails too.
        if (role_) {
            return BadCommandLine("--host, --join and --online do not go together");
        }
        role_ = role;
        return std::nullopt;
    }

    std::optional<EarlyExit> TakeDelay() {
        auto delay = ParseDelay(optarg);
        if (const auto* problem = std::get_if<std::string>(&delay)) {
            return BadCommandLine("--delay '" + Printable(optarg) + "': " + *problem);
        }
        // The delay is itself an optional, and an empty one is passed on too, replacing a number
        // set earlier.
        result_.overrides.push_back(
            [delay = std::get<std::optional<int>>(delay)](Options& o) { o.online.delay = delay; });
        return std::nullopt;
    }

    std::optional<EarlyExit> TakeTimeout() {
        const std::optional<int> timeout = ParseTimeout(optarg);
        if (!timeout) {
            return BadCommandLine("--timeout '" + Printable(optarg) + "': " + TimeoutProblem());
        }
        result_.overrides.push_back(
            [timeout = *timeout](Options& o) { o.online.timeoutSeconds = timeout; });
        return std::nullopt;
    }

    std::optional<EarlyExit> TakeStun() {
        auto stun = ParseStun(optarg);
        if (const auto* problem = std::get_if<std::string>(&stun)) {
            return BadCommandLine("--stun '" + Printable(optarg) + "': " + *problem);
        }
        result_.overrides.push_back(
            [stun = std::get<online::Target>(stun)](Options& o) { o.online.stun = stun; });
        return std::nullopt;
    }

    // Options that each make sense but not together.
    std::optional<EarlyExit> Conflict() const {
        const DemoOptions& demo = result_.demo;
        if (!demo.record.empty() && !demo.play.empty()) {
            return BadCommandLine("--record and --play do not go together");
        }
        // As --record and --play together are already ruled out, this also refuses --force with
        // --play.
        if (demo.force && demo.record.empty()) {
            return BadCommandLine("--force goes with --record");
        }
        // Only playback clashes with a role; recording an online game passes all three checks.
        if (role_ && !demo.play.empty()) {
            return BadCommandLine("--play does not go with online play");
        }
        return std::nullopt;
    }

    // Takes indexes as getopt counts them, in the list it has reordered. The range is not checked
    // here: callers compare optind with argc_ first, or pass the argument just before optind.
    char* Argument(int index) const { return arguments_[static_cast<std::size_t>(index)]; }

    int argc_;
    std::vector<char*> arguments_;
    CommandLine result_;
    std::optional<online::Role> role_;
    std::string joinHost_;
    std::optional<std::uint16_t> port_;
    bool byCode_ = false;  // --online
    std::string code_;     // --online CODE
};

}  // namespace

// The views point at the string literals in the table, so they stay valid as long as the program
// runs.
std::vector<std::string_view> LongOptionNames() {
    std::vector<std::string_view> names;
    for (const option& o : LongOptions) {
        if (o.name != nullptr) {
            names.emplace_back(o.name);
        }
    }
    return names;
}

// Each call builds a scan of its own, but getopt's state is global, so two calls must not run at
// the same time.
std::variant<CommandLine, EarlyExit> ReadCommandLine(int argc, const char* const argv[]) {
    return CommandLineScan(argc, argv).Read();
}

}  // namespace vandrel
