/*
 * Drives ReadOptions and DefaultSettingsPath with made-up command lines, environments and settings
 * files, and compares the Options, the warnings or the EarlyExit that come back. The command-line
 * tests go through Read with an empty environment, which gives no default settings path, so their
 * results come from the arguments and the built-in defaults. The fixture's tests instead write a
 * vandrel.ini in a temporary directory, point XDG_CONFIG_HOME at it through a map, and call Start.
 * Messages are mostly compared word for word, so rewording one in the program means changing its
 * row here too.
 */
#include "shell/config/options.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "shell/config/settings_file.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;

using Environment = std::map<std::string, std::string>;

// The returned function holds a reference to the map and hands out pointers into its strings, so
// the map must outlive the lookup and stay unchanged while a result is in use. An absent name
// gives a null pointer, as getenv does, and so stays distinct from a variable set to an empty
// value.
EnvironmentLookup LookUpIn(const Environment& environment) {
    return [&environment](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    };
}

// Builds the argument vector that main would get. The arguments are taken by value because the
// program's name is put in front of them: {"--scale", "2"} becomes three strings, so argc is 3 and
// argv has four entries with the closing null.
std::variant<Options, EarlyExit> Read(std::vector<std::string> arguments,
                                      const Environment& environment = {}) {
    arguments.insert(arguments.begin(), "vandrel");
    // The pointers are collected only after the insertion above, which moves the strings and would
    // leave earlier c_str() results dangling.
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    // C and C++ promise main that argv[argc] is null, and getopt-style parsers may rely on it. The
    // count passed below is that of the strings, without this entry.
    argv.push_back(nullptr);
    return ReadOptions(static_cast<int>(arguments.size()), argv.data(), LookUpIn(environment));
}

// Names the failing case in a test's message. The brackets show where each argument begins and
// ends, so one holding a space cannot be mistaken for two.
std::string Describe(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) {
        text += "[" + argument + "] ";
    }
    return text;
}

// The command line is refused with status 2 and this one line, pointing at --help.
void ExpectRefused(const std::vector<std::string>& arguments, const std::string& line) {
    const auto read = Read(arguments);
    // A failed ASSERT returns from this helper alone, before std::get could throw on the wrong
    // alternative; the caller's loop then goes on to its next case.
    ASSERT_TRUE(std::holds_alternative<EarlyExit>(read)) << Describe(arguments);
    const EarlyExit& exit = std::get<EarlyExit>(read);
    EXPECT_EQ(exit.status, 2) << Describe(arguments);
    // The whole text is compared, with its newline, so a second line of output would fail too. For
    // {"--scale"} it is "vandrel: option '--scale' needs a value; try 'vandrel --help'".
    EXPECT_EQ(exit.text, "vandrel: " + line + "; try 'vandrel --help'\n") << Describe(arguments);
}

// No settings file takes part here, so a row that leaves out an option expects the built-in
// default: scale 1, in a window.
TEST(CommandLine, GoodArgumentsGiveTheirWindowOptions) {
    struct Case {
        std::vector<std::string> arguments;
        int scale;
        bool fullscreen;
    };
    // A value may be the next argument or follow '=', and auto is taken in any case. Fourteen
    // nines do not fit a 32-bit int and are held at INT_MAX instead of being refused. --window and
    // --fullscreen set one flag, so the later of the two decides. A lone "--" ends the options
    // with nothing after it, which is no mistake.
    const Case cases[] = {
        {{}, 1, false},
        {{"--scale", "2"}, 2, false},
        {{"--scale=3"}, 3, false},
        {{"--scale", "auto"}, AutoScale, false},
        {{"--scale=AUTO"}, AutoScale, false},
        {{"--scale", "2", "--scale", "4"}, 4, false},     // the last one counts
        {{"--scale", "99999999999999"}, INT_MAX, false},  // lowered to fit the screen later
        {{"--fullscreen"}, 1, true},
        {{"--full"}, 1, true},  // a unique abbreviation, as GNU programs take them
        {{"--fullscreen", "--window"}, 1, false},
        {{"--window", "--fullscreen", "--scale", "2"}, 2, true},
        {{"--"}, 1, false},
    };
    for (const Case& c : cases) {
        const auto read = Read(c.arguments);
        // This must be an ASSERT: std::get below throws if the arguments were refused. It ends the
        // test at the first such case.
        ASSERT_TRUE(std::holds_alternative<Options>(read)) << Describe(c.arguments);
        const Options& options = std::get<Options>(read);
        EXPECT_EQ(options.window.scale, c.scale) << Describe(c.arguments);
        EXPECT_EQ(options.window.fullscreen, c.fullscreen) << Describe(c.arguments);
        EXPECT_TRUE(options.warnings.empty()) << Describe(c.arguments);
    }
}

// Asking for help is a success, so the status is 0 where mistakes give 2. Help is also answered
// after other valid options, and by an abbreviation that fits it alone, such as --he.
TEST(CommandLine, HelpAndVersionAnswerOnStandardOutput) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"-h"}, {"--scale", "2", "--help"}, {"--he"}}) {
        const auto read = Read(arguments);
        ASSERT_TRUE(std::holds_alternative<EarlyExit>(read)) << Describe(arguments);
        const EarlyExit& exit = std::get<EarlyExit>(read);
        EXPECT_EQ(exit.status, 0);
        EXPECT_TRUE(exit.text.starts_with("Usage: vandrel [OPTION]...\n")) << exit.text;
        // A sample of the options; the test after the next macro of this kind compares the help
        // with the parser's own list of names.
        for (const char* option :
             {"--scale", "--fullscreen", "--window", "--config", "--version"}) {
            EXPECT_NE(exit.text.find(option), std::string::npos) << option;
        }
    }
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--version"}, {"-V"}}) {
        const auto read = Read(arguments);
        ASSERT_TRUE(std::holds_alternative<EarlyExit>(read));
        EXPECT_EQ(std::get<EarlyExit>(read).status, 0);
        // The version is joined to the text as adjacent string literals, so the build has to
        // define VANDREL_VERSION as a quoted string.
        EXPECT_EQ(std::get<EarlyExit>(read).text, "vandrel " VANDREL_VERSION "\n");
    }
}

// --help and the manual page's OPTIONS are written by hand; neither may leave out an option the
// parser takes, as --record, --force and --play once were.
TEST(CommandLine, HelpAndTheManualPageListEveryLongOption) {
    const auto read = Read({"--help"});
    ASSERT_TRUE(std::holds_alternative<EarlyExit>(read));
    const std::string help = std::get<EarlyExit>(read).text;
    // The build passes the page's path in as a macro. Without the check on the stream, a page that
    // cannot be opened would read as an empty text and fail further on with a less telling
    // message.
    std::ifstream page(VANDREL_MAN_PAGE);
    ASSERT_TRUE(page) << VANDREL_MAN_PAGE;
    const std::string manual{std::istreambuf_iterator<char>(page), {}};
    const std::size_t start = manual.find("\n.SH OPTIONS\n");
    ASSERT_NE(start, std::string::npos);
    // Cuts out the OPTIONS section alone, so an option mentioned elsewhere on the page does not
    // count. The search for the next heading begins one byte on, or it would find this heading
    // again. If OPTIONS is the last section, find gives npos and substr stops at the end of the
    // text.
    const std::string options = manual.substr(start, manual.find("\n.SH ", start + 1) - start);
    const std::vector<std::string_view> names = LongOptionNames();
    // With an empty list the loop below would check nothing and still pass.
    ASSERT_FALSE(names.empty());
    for (const std::string_view name : names) {
        // Every option is named at the start of its entry: "      --scale=N" and ".B \-\-scale".
        EXPECT_NE(help.find(" --" + std::string(name)), std::string::npos) << name;
        // The page's source writes each hyphen of an option as \-, and each of those backslashes
        // is doubled in the C++ literal.
        EXPECT_NE(options.find(" \\-\\-" + std::string(name)), std::string::npos) << name;
    }
}

// Each row gives a command line and the middle of its message; ExpectRefused adds the program's
// name, the pointer to --help and the status.
TEST(CommandLine, MistakesExitWithStatus2AndOneLineNamingTheOption) {
    struct Case {
        std::vector<std::string> arguments;
        std::string line;
    };
    // A few rows turn on how arguments are split. In "-xh" the unknown x is met first, so the help
    // that h asks for is not given. After --scale, "-2" is taken as the value though it starts
    // with a dash, and so fails the range check. After "--", "--scale" is a plain argument. An
    // escape byte in a value is quoted as '?', so the message cannot send control sequences to the
    // terminal.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--bogus=3"}, "unknown option '--bogus'"},
        // An abbreviation that fits two options names both, with a value given or not.
        {{"--f"}, "option '--f' is ambiguous: --fullscreen or --force"},
        {{"--f=1"}, "option '--f' is ambiguous: --fullscreen or --force"},
        {{"--record", "a.demo", "--f"}, "option '--f' is ambiguous: --fullscreen or --force"},
        {{"--fo"}, "--force goes with --record"},  // --fo fits --force alone
        {{"-x"}, "unknown option '-x'"},
        {{"--window", "-xh"}, "unknown option '-x'"},
        {{"--scale"}, "option '--scale' needs a value"},
        {{"--config"}, "option '--config' needs a value"},
        {{"--scale", "0"}, "--scale '0': scale must be 1 or more"},
        {{"--scale", "-2"}, "--scale '-2': scale must be 1 or more"},
        {{"--scale", "2.5"}, "--scale '2.5': scale must be a whole number or auto"},
        {{"--scale", "+2"}, "--scale '+2': scale must be a whole number or auto"},
        {{"--scale", "two"}, "--scale 'two': scale must be a whole number or auto"},
        {{"--scale="}, "--scale '': scale must be a whole number or auto"},
        {{"--scale", "\x1b[2J"}, "--scale '?[2J': scale must be a whole number or auto"},
        // A value is quoted in part: a hundred thousand digits give a short line.
        {{"--scale", std::string(100000, '9') + "x"},
         "--scale '" + std::string(QuotedBytes, '9') +
             "...': scale must be a whole number or auto"},
        {{std::string(100000, 'q')},
         "unexpected argument '" + std::string(QuotedBytes, 'q') + "...'"},
        {{"--fullscreen=yes"}, "option '--fullscreen' takes no value"},
        {{"--full=yes"}, "option '--fullscreen' takes no value"},
        {{"--help=me"}, "option '--help' takes no value"},
        {{"level2"}, "unexpected argument 'level2'"},
        {{"--", "--scale"}, "unexpected argument '--scale'"},
        {{"--bogus", "--help"}, "unknown option '--bogus'"},  // read in order, as getopt does
    };
    for (const Case& c : cases) {
        ExpectRefused(c.arguments, c.line);
    }
}

// Recording and playing exclude each other, and --force has a meaning only beside --record.
TEST(CommandLine, DemoOptions) {
    struct Case {
        std::vector<std::string> arguments;
        std::string record;
        bool force;
        std::string play;
    };
    // --force is accepted before --record as well as after it, so whether the two go together can
    // be judged only once the whole line has been read. When --play is given twice, the last file
    // counts, as with --scale.
    const Case cases[] = {
        {{}, "", false, ""},
        {{"--record", "a.demo"}, "a.demo", false, ""},
        {{"--record=a.demo", "--force"}, "a.demo", true, ""},
        {{"--force", "--record", "-"}, "-", true, ""},  // a file named "-", not standard output
        {{"--play", "b.demo", "--scale", "2"}, "", false, "b.demo"},
        {{"--play=a.demo", "--play=b.demo"}, "", false, "b.demo"},
    };
    for (const Case& c : cases) {
        const auto read = Read(c.arguments);
        ASSERT_TRUE(std::holds_alternative<Options>(read)) << Describe(c.arguments);
        const DemoOptions& demo = std::get<Options>(read).demo;
        EXPECT_EQ(demo.record, c.record) << Describe(c.arguments);
        EXPECT_EQ(demo.force, c.force) << Describe(c.arguments);
        EXPECT_EQ(demo.play, c.play) << Describe(c.arguments);
    }
    // A missing value and an empty file name have messages of their own. --force beside --play is
    // refused with the same line as --force alone, since neither has a recording to force.
    const std::pair<std::vector<std::string>, std::string> mistakes[] = {
        {{"--record"}, "option '--record' needs a value"},
        {{"--record="}, "option '--record' needs a file name"},
        {{"--play", ""}, "option '--play' needs a file name"},
        {{"--record", "a", "--play", "b"}, "--record and --play do not go together"},
        {{"--force"}, "--force goes with --record"},
        {{"--play", "a", "--force"}, "--force goes with --record"},
    };
    for (const auto& [arguments, line] : mistakes) {
        ExpectRefused(arguments, line);
    }
}

// Covers playing by address: the role, the host and port to use, the input delay and the timeout.
// Meeting by a code has its own test below.
TEST(CommandLine, OnlineOptions) {
    using online::Role;
    // Default-initialised, so it holds no role: the game is not played online.
    constexpr std::optional<Role> Offline;
    constexpr std::uint16_t OnlinePort = online::DefaultPort;
    // The rows with --join write the default as a plain 10, so a change of online::DefaultTimeout
    // has to be carried into them as well.
    constexpr int DefaultOnlineTimeout = static_cast<int>(online::DefaultTimeout.count());
    struct Case {
        std::vector<std::string> arguments;
        std::optional<Role> role;
        std::string host;
        std::uint16_t port;
        std::optional<int> delay;
        int timeout;
    };
    // An empty delay stands for auto, which is also the default. The number after --host is
    // optional, so the option may stand alone. For --join, a single colon sets off the port; "::1"
    // has more than one and is taken whole as an address. Brackets are stripped and allow a port:
    // "[2001:db8::1]:7003" gives the host 2001:db8::1 and the port 7003. --delay is accepted
    // without any role.
    const Case cases[] = {
        {{}, Offline, "", OnlinePort, std::nullopt, DefaultOnlineTimeout},
        {{"--host"}, Role::Host, "", OnlinePort, std::nullopt, DefaultOnlineTimeout},
        {{"--host", "7000"}, Role::Host, "", 7000, std::nullopt, DefaultOnlineTimeout},
        {{"--host=7001", "--scale", "2"}, Role::Host, "", 7001, std::nullopt, DefaultOnlineTimeout},
        {{"--join", "example.org"}, Role::Join, "example.org", OnlinePort, std::nullopt, 10},
        {{"--join=10.1.2.3:7002", "--delay", "2"}, Role::Join, "10.1.2.3", 7002, 2, 10},
        {{"--join", "::1"}, Role::Join, "::1", OnlinePort, std::nullopt, 10},  // IPv6: no port
        {{"--join", "[fd00::1]"}, Role::Join, "fd00::1", OnlinePort, std::nullopt, 10},
        {{"--join=[2001:db8::1]:7003"}, Role::Join, "2001:db8::1", 7003, std::nullopt, 10},
        {{"--host", "--delay=auto", "--timeout", "4"}, Role::Host, "", OnlinePort, std::nullopt, 4},
        {{"--delay", "0"}, Offline, "", OnlinePort, 0, 10},
    };
    for (const Case& c : cases) {
        const auto read = Read(c.arguments);
        ASSERT_TRUE(std::holds_alternative<Options>(read)) << Describe(c.arguments);
        const OnlineOptions& online = std::get<Options>(read).online;
        EXPECT_EQ(online.role, c.role) << Describe(c.arguments);
        EXPECT_EQ(online.host, c.host) << Describe(c.arguments);
        EXPECT_EQ(online.port, c.port) << Describe(c.arguments);
        EXPECT_EQ(online.delay, c.delay) << Describe(c.arguments);
        EXPECT_EQ(online.timeoutSeconds, c.timeout) << Describe(c.arguments);
    }
    // Ports are checked before they are narrowed to 16 bits: 70000 must be refused, where a plain
    // conversion would give 70000 - 65536 = 4464. The rows also stand just outside the other
    // ranges: delay 5 where 4 is the most, timeout 0 where 1 is the least. The three ways to play
    // online exclude each other in whatever order they come, and --play excludes them all.
    const std::pair<std::vector<std::string>, std::string> mistakes[] = {
        {{"--host", "--join", "a"}, "--host, --join and --online do not go together"},
        {{"--online", "--host"}, "--host, --join and --online do not go together"},
        {{"--join", "a", "--online=K7Q-42X"}, "--host, --join and --online do not go together"},
        {{"--online="}, "option '--online' needs a code after '='"},
        {{"--meet"}, "option '--meet' needs a value"},
        {{"--online", "--play", "a.demo"}, "--play does not go with online play"},
        {{"--host=0"}, "--host '0': the port must be a whole number from 1 to 65535"},
        {{"--join", "a:70000"},
         "--join 'a:70000': the port must be a whole number from 1 to 65535"},
        {{"--join", ":7000"}, "option '--join' needs the host to join"},
        // A number after --host is its port, in range or not.
        {{"--host", "0"}, "--host '0': the port must be a whole number from 1 to 65535"},
        {{"--host", "70000"}, "--host '70000': the port must be a whole number from 1 to 65535"},
        {{"--join", "[fd00::1]:0"},
         "--join '[fd00::1]:0': the port must be a whole number from 1 to 65535"},
        {{"--join", "[fd00::1"}, "--join '[fd00::1': an IPv6 address in brackets needs its ']'"},
        {{"--stun", "stun.example:0"},
         "--stun 'stun.example:0': the port must be a whole number from 1 to 65535"},
        {{"--join", "[fd00::1]7725"}, "--join '[fd00::1]7725': only ':PORT' may follow the ']'"},
        {{"--delay", "5"},
         "--delay '5': delay must be a whole number of ticks from 0 to 4, or auto"},
        {{"--timeout", "0"},
         "--timeout '0': timeout must be a whole number of seconds from 1 to 3600"},
        {{"--host", "--play", "a.demo"}, "--play does not go with online play"},
    };
    for (const auto& [arguments, line] : mistakes) {
        ExpectRefused(arguments, line);
    }
}

// --online either opens a game or joins one, depending on whether a code is given with it.
TEST(CommandLine, MeetingByACode) {
    using online::Role;
    struct Case {
        std::vector<std::string> arguments;
        std::optional<Role> role;
        bool byCode;
        std::string code;
        std::string meet;
    };
    // Bare --online makes this side the host; with a code it joins. byCode tells these apart from
    // --host and --join, which set the same roles. --meet alone is kept in the options but starts
    // no online game, so the role stays empty.
    const Case cases[] = {
        {{"--online"}, Role::Host, true, "", ""},
        {{"--online", "--meet", "ws://127.0.0.1:8080"},
         Role::Host,
         true,
         "",
         "ws://127.0.0.1:8080"},
        {{"--online", "K7Q-42X"}, Role::Join, true, "K7Q-42X", ""},
        {{"--online=K7Q-42X", "--meet=ws://m"}, Role::Join, true, "K7Q-42X", "ws://m"},
        // An option after --online is no code.
        {{"--online", "--delay", "1"}, Role::Host, true, "", ""},
        {{"--meet", "ws://m"}, std::nullopt, false, "", "ws://m"},
        {{"--host"}, Role::Host, false, "", ""},
    };
    for (const Case& c : cases) {
        const auto read = Read(c.arguments);
        ASSERT_TRUE(std::holds_alternative<Options>(read)) << Describe(c.arguments);
        const OnlineOptions& online = std::get<Options>(read).online;
        EXPECT_EQ(online.role, c.role) << Describe(c.arguments);
        EXPECT_EQ(online.byCode, c.byCode) << Describe(c.arguments);
        EXPECT_EQ(online.code, c.code) << Describe(c.arguments);
        EXPECT_EQ(online.meet, c.meet) << Describe(c.arguments);
    }
}

// Calls DefaultSettingsPath directly, so no file or directory has to exist.
TEST(SettingsPath, FollowsTheBaseDirectoryRules) {
    struct Case {
        Environment environment;
        std::optional<std::string> path;
    };
    // XDG_CONFIG_HOME is used as it stands, while HOME gets "/.config" added; both are followed by
    // "/vandrel/vandrel.ini". A relative XDG_CONFIG_HOME falls back to HOME, and without HOME
    // there is no path at all.
    const Case cases[] = {
        {{{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/p"}}, "/cfg/vandrel/vandrel.ini"},
        {{{"HOME", "/home/p"}}, "/home/p/.config/vandrel/vandrel.ini"},
        {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/p"}}, "/home/p/.config/vandrel/vandrel.ini"},
        // A relative directory is invalid and ignored.
        {{{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/home/p"}}, "/home/p/.config/vandrel/vandrel.ini"},
        {{{"XDG_CONFIG_HOME", "cfg"}}, std::nullopt},
        {{{"HOME", ""}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DefaultSettingsPath(LookUpIn(c.environment)), c.path)
            << c.path.value_or("(none)");
    }
}

// Each test gets a configuration directory of its own.
class SettingsFileTest : public ::testing::Test {
  protected:
    // The directory's name joins the process id and the test's name, as in
    // vandrel-options-4242-GoodFilesTakeEffect, so tests run at once in several processes do not
    // share one.
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        config_ = fs::temp_directory_path() /
                  ("vandrel-options-" + std::to_string(getpid()) + "-" + test->name());
        // A run that was killed may have left a directory of this name, since process ids come
        // round again.
        fs::remove_all(config_);
        fs::create_directories(config_ / "vandrel");
        // HOME names a place that does not exist, so if XDG_CONFIG_HOME were ignored the fallback
        // would find no settings, and the tests that expect some would fail.
        environment_ = {{"XDG_CONFIG_HOME", config_.string()}, {"HOME", "/nonexistent"}};
    }
    void TearDown() override {
        // With an error_code these calls report failure instead of throwing. That matters for
        // tests that leave no vandrel.ini, where setting the permissions fails.
        std::error_code ignored;
        fs::permissions(File(), fs::perms::owner_all, ignored);
        fs::remove_all(config_, ignored);
    }

    // Must match the path that DefaultSettingsPath builds from XDG_CONFIG_HOME, or Start would not
    // see what Write wrote.
    fs::path File() const { return config_ / "vandrel" / "vandrel.ini"; }
    // Replaces the file's whole content. The stream is a temporary, closed and flushed at the end
    // of the statement, so the text is on file before the next Start. Binary mode leaves \r\n and
    // stray bytes as given.
    void Write(const std::string& text) const { std::ofstream(File(), std::ios::binary) << text; }
    // Reads the options as a start of the program would, with the fixture's environment. ASSERT
    // cannot be used in a function that returns a value, so a refusal is noted with EXPECT and
    // default Options are returned for the test to go on with.
    Options Start(std::vector<std::string> arguments = {}) const {
        const auto read = Read(std::move(arguments), environment_);
        EXPECT_TRUE(std::holds_alternative<Options>(read));
        return std::holds_alternative<Options>(read) ? std::get<Options>(read) : Options{};
    }
    // The warning expected for one line of the file, counted from 1: the program's name, the path,
    // the line's number and the message.
    std::string At(int line, const std::string& message) const {
        return "vandrel: " + File().string() + ":" + std::to_string(line) + ": " + message;
    }
    // The warning expected for the file as a whole, which has no line number.
    std::string About(const std::string& message) const {
        return "vandrel: " + File().string() + ": " + message;
    }

    // The base directory, one level above the settings file's own. Tests put other files here,
    // such as other.ini, where the usual lookup does not reach them.
    fs::path config_;
    Environment environment_;
};

TEST_F(SettingsFileTest, GoodFilesTakeEffect) {
    struct Case {
        std::string text;
        int scale;
        bool fullscreen;
        std::string driver;
    };
    // Section names, keys and the words for values are read in any case and with spaces around
    // them. A comment may fill a line or follow a value. A UTF-8 byte order mark, CRLF line ends
    // and a last line without a newline are all accepted. The driver is stored in lower case, and
    // auto is stored as if no driver had been named.
    const Case cases[] = {
        {"[window]\nscale = 3\nfullscreen = true\n", 3, true, ""},
        {"[window]\nscale=auto\nfullscreen=yes", AutoScale, true, ""},
        {"; a comment\n# another\n\n  [ Window ]  \n  Scale = 2  ; two\nFULLSCREEN = No\n", 2,
         false, ""},
        {"\xEF\xBB\xBF[window]\r\nscale = 4\r\nfullscreen = 1\r\n", 4, true, ""},
        {"[window]\nfullscreen = 1\nfullscreen = 0\n", 1, false, ""},  // the last one counts
        {"[window]\ndriver = wayland\n", 1, false, "wayland"},
        {"[window]\ndriver = X11 # mine\n", 1, false, "x11"},
        {"[window]\ndriver = auto\n", 1, false, ""},
        {"", 1, false, ""},
    };
    for (const Case& c : cases) {
        Write(c.text);
        const Options options = Start();
        EXPECT_EQ(options.window.scale, c.scale) << c.text;
        EXPECT_EQ(options.window.fullscreen, c.fullscreen) << c.text;
        EXPECT_EQ(options.window.driver, c.driver) << c.text;
        // front() on an empty vector would be undefined, but GoogleTest evaluates the streamed
        // message only when the check fails, and then there is at least one warning.
        EXPECT_TRUE(options.warnings.empty()) << c.text << options.warnings.front();
    }
}

TEST_F(SettingsFileTest, EachBadLineWarnsWithFileAndLineAndKeepsItsDefault) {
    struct Case {
        std::string text;
        std::string warning;
    };
    const Case cases[] = {
        {"[window]\nscale = big\n", At(2, "scale must be a whole number or auto")},
        {"[window]\n\nscale = 0\n", At(3, "scale must be 1 or more")},
        {"[window]\nscale =\n", At(2, "scale must be a whole number or auto")},
        {"[window]\nfullscreen = maybe\n",
         At(2, "fullscreen must be true or false (or yes, no, 1, 0)")},
        {"[window]\ndriver = dos\n", At(2, "driver must be x11, wayland or auto")},
        {"[window]\ncolour = blue\n", At(2, "unknown key 'colour' in [window]")},
        {"scale = 2\n", At(1, "the key 'scale' is outside any [section]")},
        {"[sound]\nvolume = 3\nmute = no\n", At(2, "unknown section [sound]")},
        {"[window]\nbig please\n", At(2, "expected key = value, [section] or a comment")},
        {"[window\nscale = 2\n", At(1, "a section header must be [name]")},
        {"[]\n", At(1, "a section header must be [name]")},
        {"[window]\n= 2\n", At(2, "expected key = value, [section] or a comment")},
        {"[window]\n\x1b]0;owned\x07 = 1\n", At(2, "unknown key '?]0;owned?' in [window]")},
    };
    for (const Case& c : cases) {
        Write(c.text);
        const Options options = Start();
        EXPECT_EQ(options.window.scale, 1) << c.text;
        EXPECT_FALSE(options.window.fullscreen) << c.text;
        EXPECT_EQ(options.window.driver, "") << c.text;
        // An ASSERT, because front() below needs a warning to be there.
        ASSERT_EQ(options.warnings.size(), 1U) << c.text;
        EXPECT_EQ(options.warnings.front(), c.warning);
    }
}

TEST_F(SettingsFileTest, GoodLinesCountBesideBadOnes) {
    Write("[window]\nscale = huge\nfullscreen = yes\nscale = 2\n");
    const Options options = Start();
    EXPECT_EQ(options.window.scale, 2);
    EXPECT_TRUE(options.window.fullscreen);
    EXPECT_EQ(options.warnings,
              std::vector<std::string>{At(2, "scale must be a whole number or auto")});
}

TEST_F(SettingsFileTest, AtMostFiveWarningsThenHowManyMore) {
    Write("[window]\na = 1\nb = 1\nc = 1\nd = 1\ne = 1\nf = 1\ng = 1\n");
    const Options options = Start();
    ASSERT_EQ(options.warnings.size(), 6U);
    EXPECT_EQ(options.warnings[0], At(2, "unknown key 'a' in [window]"));
    EXPECT_EQ(options.warnings[4], At(6, "unknown key 'e' in [window]"));
    EXPECT_EQ(options.warnings[5], About("and 2 more problems"));

    // Six problems leave one over, and the summary is in the singular.
    Write("[window]\na = 1\nb = 1\nc = 1\nd = 1\ne = 1\nf = 1\n");
    EXPECT_EQ(Start().warnings.back(), About("and 1 more problem"));
    Write("[window]\na = 1\nb = 1\nc = 1\nd = 1\ne = 1\n");
    EXPECT_EQ(Start().warnings.back(), At(6, "unknown key 'e' in [window]"));
}

TEST_F(SettingsFileTest, BinaryJunkGivesDefaultsAndPrintableWarnings) {
    std::string junk;
    for (int i = 0; i < 4096; ++i) {
        // The same junk on every run. 7919 is odd and so shares no factor with 256, which makes
        // each stretch of 256 steps give every byte value once; 4096 steps go round 16 times. The
        // first two bytes are 13 and (7919 + 13) % 256 = 252. The largest product, about 32
        // million, fits an int.
        junk.push_back(static_cast<char>((i * 7919 + 13) % 256));
    }
    Write(junk);
    const Options options = Start();
    EXPECT_EQ(options.window.scale, 1);
    EXPECT_FALSE(options.window.fullscreen);
    ASSERT_FALSE(options.warnings.empty());
    // Five warnings and the summary are the most there can be, however many lines are bad.
    EXPECT_LE(options.warnings.size(), 6U);
    for (const std::string& warning : options.warnings) {
        for (const char c : warning) {
            // Where char is signed, bytes from 0x80 up are negative and fail the first comparison;
            // where it is unsigned, they fail the second. The file's path is part of each warning,
            // so the temporary directory's name has to be printable ASCII too.
            EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << warning;
        }
    }
}

TEST_F(SettingsFileTest, AHugeFileIsReadOnlyToItsBound) {
    std::string text = "[window]\nscale = 2\n";
    // The filler lines are comments, so they add no warnings of their own. Growing the text past
    // four times the bound puts the last setting well outside what is read.
    while (text.size() <= 4 * MaxSettingsBytes) {
        text += "# filler filler filler filler filler filler filler filler\n";
    }
    text += "fullscreen = yes\n";  // beyond the bound: never read
    Write(text);
    Options options = Start();
    EXPECT_EQ(options.window.scale, 2);
    EXPECT_FALSE(options.window.fullscreen);
    EXPECT_EQ(options.warnings,
              std::vector<std::string>{About("is longer than 64 KiB; only its beginning is read")});

    // One line longer than the bound: no whole line, nothing taken.
    Write("[window]" + std::string(2 * MaxSettingsBytes, ' ') + "\nscale = 2\n");
    // The header's own line runs past the bound, so its newline is not reached and the section is
    // not opened; the scale after it lies beyond the bound as well.
    options = Start();
    EXPECT_EQ(options.window.scale, 1);
    EXPECT_EQ(options.warnings,
              std::vector<std::string>{About("is longer than 64 KiB; only its beginning is read")});
}

TEST_F(SettingsFileTest, FilesThatCannotBeReadWarnOnceAndStartWithDefaults) {
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> make;
        std::string message;
    };
    // Each case makes something unreadable at the settings file's path. The ends of the "cannot be
    // read" messages are the system's own error texts, here in English, and the symbolic link
    // needs Linux's /proc.
    std::vector<Case> cases = {
        {"a directory", [](const fs::path& p) { fs::create_directory(p); },
         "is a directory, not a settings file"},
        // Opening a pipe for reading would wait for a writer for ever.
        {"a pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "is not a regular file"},
        // Write-only: root opens it and is refused the read; anyone else cannot open it.
        {"a file that refuses reads",
         [](const fs::path& p) { fs::create_symlink("/proc/self/clear_refs", p); },
         geteuid() == 0 ? "cannot be read: Invalid argument" : "cannot be read: Permission denied"},
    };
    if (geteuid() != 0) {  // root reads files whatever their permissions
        cases.push_back({"a file without read permission",
                         [](const fs::path& p) {
                             // The file holds a good scale of 2, so finding scale 1 below shows
                             // that nothing was taken from it. The stream is closed before the
                             // permissions are removed.
                             std::ofstream(p) << "[window]\nscale = 2\n";
                             fs::permissions(p, fs::perms::none);
                         },
                         "cannot be read: Permission denied"});
    }
    for (const Case& c : cases) {
        // Clears what the case before left, since a directory, pipe or link cannot be made where
        // something already stands. For the link, remove_all removes the link itself and not its
        // target.
        fs::remove_all(File());
        c.make(File());
        const Options options = Start();
        EXPECT_EQ(options.window.scale, 1) << c.name;
        EXPECT_EQ(options.warnings, std::vector<std::string>{About(c.message)}) << c.name;
        std::error_code ignored;
        // Gives access back so that the next round can clear the path; whether it works for this
        // kind of file does not matter.
        fs::permissions(File(), fs::perms::owner_all, ignored);
    }
}

TEST_F(SettingsFileTest, AMissingFileIsSilentUnlessNamedOnTheCommandLine) {
    // SetUp makes the directory but no vandrel.ini, which is the usual state for a player without
    // settings.
    EXPECT_TRUE(Start().warnings.empty());
    const fs::path named = config_ / "elsewhere.ini";
    EXPECT_EQ(Start({"--config", named.string()}).warnings,
              std::vector<std::string>{"vandrel: " + named.string() + ": no such file"});
}

TEST_F(SettingsFileTest, TheCommandLineOverridesTheFile) {
    Write("[window]\nscale = 3\nfullscreen = yes\n");
    // --window has to undo the file's fullscreen = yes, not merely leave the default in place.
    Options options = Start({"--scale", "2", "--window"});
    EXPECT_EQ(options.window.scale, 2);
    EXPECT_FALSE(options.window.fullscreen);

    Write("[window]\nscale = oops\n");
    options = Start({"--scale=4"});
    EXPECT_EQ(options.window.scale, 4);
    EXPECT_EQ(options.warnings.size(), 1U);  // the bad line is still reported
}

TEST_F(SettingsFileTest, ConfigNamesAnotherFileInsteadOfTheUsualOne) {
    Write("[window]\nscale = 3\n");
    const fs::path other = config_ / "other.ini";
    std::ofstream(other) << "[window]\nfullscreen = true\n";
    // The named file takes the place of the usual one and is not laid over it: scale falls back to
    // 1 although vandrel.ini says 3.
    const Options options = Start({"--config=" + other.string()});
    EXPECT_EQ(options.window.scale, 1);
    EXPECT_TRUE(options.window.fullscreen);
}

TEST_F(SettingsFileTest, TheFileIsNeverWrittenOrCreated) {
    // First without even the directory: neither a plain start nor one with options may create it.
    fs::remove_all(config_ / "vandrel");
    Start();
    Start({"--scale", "2", "--fullscreen"});
    EXPECT_FALSE(fs::exists(config_ / "vandrel"));
    fs::create_directories(config_ / "vandrel");
    Write("[window]\nscale = 2\n");
    // Then with a file present: a start with a different scale must not save it. The modification
    // time shows a rewrite and the size shows a change of length.
    const auto before = fs::last_write_time(File());
    Start({"--scale", "3"});
    EXPECT_EQ(fs::last_write_time(File()), before);
    EXPECT_EQ(fs::file_size(File()), std::string("[window]\nscale = 2\n").size());
}

TEST_F(SettingsFileTest, GamepadSettingsTakeEffectAndBadOnesKeepTheirDefaults) {
    Write("[gamepad]\nblue = 2\nred = 1\nrepeat_delay = 250\nrepeat_rate = 0\nrumble = no\n");
    Options options = Start();
    EXPECT_TRUE(options.warnings.empty());
    // The seats are in the order blue, red: blue = 2 and red = 1 give {2, 1}. In the second file
    // the bad blue = 3 leaves the default 1 in the first place, and red = OFF empties the second.
    EXPECT_EQ(options.gamepad.seats, (std::array<std::optional<int>, 2>{2, 1}));
    EXPECT_EQ(options.gamepad.repeatDelay, std::chrono::milliseconds(250));
    EXPECT_EQ(options.gamepad.repeatRate, 0);
    EXPECT_FALSE(options.gamepad.rumble);
    EXPECT_EQ(options.gamepad.mappings, (config_ / "vandrel" / "gamecontrollerdb.txt").string());

    Write("[gamepad]\nred = OFF\nblue = 3\nrepeat_delay = -1\nrepeat_rate = 101\nrumble = 2\n");
    options = Start();
    EXPECT_EQ(options.gamepad.seats, (std::array<std::optional<int>, 2>{1, std::nullopt}));
    EXPECT_EQ(options.gamepad.repeatDelay, std::chrono::milliseconds(500));
    EXPECT_EQ(options.gamepad.repeatRate, 30);
    EXPECT_TRUE(options.gamepad.rumble);
    EXPECT_EQ(options.warnings,
              (std::vector<std::string>{
                  At(3, "blue must be 1, 2 or off"),
                  At(4, "repeat_delay must be a whole number of milliseconds from 0 to 10000"),
                  At(5, "repeat_rate must be a whole number per second from 0 to 100"),
                  At(6, "rumble must be true or false (or yes, no, 1, 0)"),
              }));
}

TEST_F(SettingsFileTest, MappingsAreLookedForBesideTheSettingsFileNamed) {
    // The mappings' path is made from the text of the --config path: what stands up to the last
    // slash, then gamecontrollerdb.txt. The files named need not exist, since only that path is
    // checked and not the warnings.
    const struct {
        std::string config;
        std::string mappings;
    } cases[] = {
        {"some/dir/game.ini", "some/dir/gamecontrollerdb.txt"},
        {"game.ini", "gamecontrollerdb.txt"},  // beside it in the working directory
        {"/game.ini", "/gamecontrollerdb.txt"},
        {"dir/", "dir/gamecontrollerdb.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Start({"--config", c.config}).gamepad.mappings, c.mappings) << c.config;
    }
}

TEST_F(SettingsFileTest, OnlineSettingsTakeEffectAndTheCommandLineWins) {
    Write("[online]\nport = 7100\ndelay = 1\ntimeout = 20\n");
    Options options = Start();
    EXPECT_TRUE(options.warnings.empty());
    EXPECT_EQ(options.online.port, 7100);
    EXPECT_EQ(options.online.delay, 1);
    EXPECT_EQ(options.online.timeoutSeconds, 20);
    EXPECT_EQ(options.online.role, std::nullopt);  // only the command line plays
    EXPECT_EQ(options.online.stun, std::nullopt);  // nobody is asked unless named

    Write("[online]\nstun = 203.0.113.2\n");
    // The role comes from the command line and the STUN server from the file, so the two sources
    // are joined key by key.
    options = Start({"--host"});
    ASSERT_TRUE(options.online.stun);
    EXPECT_EQ(options.online.stun->host, "203.0.113.2");
    // The port stays empty when none is given; no default is filled in at this stage.
    EXPECT_EQ(options.online.stun->port, std::nullopt);
    // The option replaces the file's server whole, host and port together. Brackets work here as
    // they do for --join.
    options = Start({"--stun=[2001:db8::2]:3479"});
    ASSERT_TRUE(options.online.stun);
    EXPECT_EQ(options.online.stun->host, "2001:db8::2");
    EXPECT_EQ(options.online.stun->port, 3479);

    Write("[online]\nmeet = ws://203.0.113.3:8080\n");
    EXPECT_EQ(Start({"--online"}).online.meet, "ws://203.0.113.3:8080");
    EXPECT_EQ(Start({"--online", "--meet=ws://[::1]:8080"}).online.meet, "ws://[::1]:8080");

    Write("[online]\nport = x\ndelay = 9\ntimeout = 0\nhost = yes\nstun = :1\n");
    options = Start();
    EXPECT_EQ(options.online.port, online::DefaultPort);
    EXPECT_EQ(options.online.delay, std::nullopt);
    EXPECT_EQ(options.online.timeoutSeconds, online::DefaultTimeout.count());
    EXPECT_EQ(options.warnings,
              (std::vector<std::string>{
                  At(2, "port must be a whole number from 1 to 65535"),
                  At(3, "delay must be a whole number of ticks from 0 to 4, or auto"),
                  At(4, "timeout must be a whole number of seconds from 1 to 3600"),
                  At(5, "unknown key 'host' in [online]"),
                  At(6, "the STUN server's host is missing"),
              }));
}

TEST_F(SettingsFileTest, KeysAreReadAsAWholeAndTheirProblemsTakeTheirPlaceByLine) {
    // The layout comes last, yet the keys above it must turn out as scancodes, so the names can be
    // resolved only once the whole section has been gathered.
    Write("[keys]\nred.up = I\nblue.left = Keypad 4\nlayout = position\n");
    Options options = Start();
    EXPECT_TRUE(options.warnings.empty());
    EXPECT_EQ(options.keys.layout, Layout::Position);
    EXPECT_EQ(options.keys.keys[ActionIndex(Seat::Red, Direction::Up)], SDL_SCANCODE_I);
    EXPECT_EQ(options.keys.keys[ActionIndex(Seat::Blue, Direction::Left)], SDL_SCANCODE_KP_4);
    // A direction the file does not mention also follows the layout: its default A is held as a
    // scancode, not as a key code.
    EXPECT_EQ(options.keys.keys[ActionIndex(Seat::Red, Direction::Left)], SDL_SCANCODE_A);

    // The [keys] section is split in two around [window] and still read as one. D is red.right's
    // default, so blue.up = D is refused and blue.up keeps Up, while red.down = K after it holds.
    Write("[keys]\nred.up = Nope\n[window]\nscale = x\n[keys]\nblue.up = D\nred.down = K\n");
    options = Start();
    EXPECT_EQ(options.keys.layout, Layout::Label);
    EXPECT_EQ(options.keys.keys[ActionIndex(Seat::Red, Direction::Down)], SDLK_k);
    EXPECT_EQ(options.keys.keys[ActionIndex(Seat::Blue, Direction::Up)], SDLK_UP);
    // The problems with keys are found apart from the one with scale, but the warnings must come
    // in the order of the lines: 2, 4, 6.
    EXPECT_EQ(options.warnings,
              (std::vector<std::string>{
                  At(2, "no key is named 'Nope'; see SDL's key names"),
                  At(4, "scale must be a whole number or auto"),
                  At(6, "D already steers red.right; blue.up keeps its usual key"),
              }));
}

}  // namespace
}  // namespace vandrel
