// The headless replay driver: reads a script on standard input, prints state lines on standard
// output. See Usage below.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "replay/demo.h"
#include "replay/line_reader.h"
#include "replay/script.h"
#include "replay/session.h"
#include "tools/vandrel-trace/online_peer.h"

namespace {

// Chooses between three runs by the command line: an online match, the usage text, or, with no
// arguments, a script replayed from standard input. The replay passes its state lines through an
// output object that turns a failed write into an exception, so a full disk or a closed stream
// stops the run instead of losing lines unnoticed. Standard output is fully buffered, so it is
// flushed before an error about the script or its input is reported and before success is
// returned.
constexpr const char* Usage =
    "usage: vandrel-trace < SCRIPT\n"
    "Runs the match on the script's commands, one per line, and prints a state line after\n"
    "each tick. Commands: size W H, rnd R..., load, set blue|red X Y SPEEDX SPEEDY HEALTH,\n"
    "key CODE, tick [N], state, expect STATE-LINE; blank lines and # comments are skipped.\n"
    "A line may hold at most 1 MiB (1048576 bytes), and the last one must end in a newline.\n"
    "A script that begins \"# vandrel demo\" is a demo, and is refused wherever vandrel --play\n"
    "would refuse it.\n"
    "Exit status: 0 at the end of the script; 2 after a bad line (\"line N: ...\" on standard\n"
    "error, everything before it printed), a read error or a write error. When the output is\n"
    "a pipe that its reader closed, the driver ends quietly through SIGPIPE, as filters do.\n"
    "\n"
    "usage: vandrel-trace --host PORT | --join HOST[:PORT] | --online [CODE] --meet URL\n"
    "                     [OPTIONS] < SCRIPT\n"
    "Plays one side of an online match (Blue hosts, Red joins) in real time: the script's key\n"
    "lines are the local player's presses at the ticks its tick lines reach, and the player\n"
    "leaves after its last tick. Prints the confirmed state lines; messages go to standard\n"
    "error, one line each. Options:\n"
    "  --online [CODE]      meet through the meeting service at --meet URL (ws://...): with\n"
    "                       no code, ask for one, say it (\"code K7Q-42X\") and play Blue;\n"
    "                       with a code, join and play Red\n"
    "  --delay N|auto       ticks of local input delay, 0 to 4 (default auto)\n"
    "  --window N           ticks run ahead on guesses, 0 (lockstep) to 6 (default 6)\n"
    "  --timeout SECONDS    the other side is gone after this long without packets (10)\n"
    "  --stun HOST[:PORT]   hosting: ask this STUN server which address the world sees\n"
    "                       (port 3478 by default), to tell a carrier NAT from a router\n"
    "  --record FILE        the confirmed stream as a demo; --force replaces a file\n"
    "  --stats FILE         figures of the link and the rollbacks, as JSON (met by a code:\n"
    "                       \"path\" direct or relay, \"family\" ipv4 or ipv6, \"connect_ms\")\n"
    "  --advertise-protocol N  claim another protocol version (to test refusals)\n"
    "  --understate-tick N  claim to be N ticks behind (to test a cheating opponent)\n"
    "  --send-turned-press  send the first press turned into another (to test a desync)\n"
    "Exit status, the game's for the same ending: 0 after a leave on either side, 2 for a\n"
    "bad command line, script or recording file, 3 when refused (a different version, or a\n"
    "host that has an opponent), 4 when the port or the connection cannot be opened or the\n"
    "connection is lost, 5 on a desync (both states follow on standard error, and in\n"
    "FILE.desync).\n";

// A failed write ends the run: the rest of the script cannot be reported.
class WriteError {};

// Output goes into stdio's buffer first, so a failure may surface only at a later Write or at
// Flush. Whoever uses this must call Flush before counting the output as written.
class StandardOutput final : public vandrel::replay::Output {
  public:
    void Write(std::string_view lines) override {
        // With an item size of 1 the result is a byte count, so a partial write counts as failure.
        // Empty text gives 0 == 0 and passes on to the stream's error flag, which stays set after
        // an earlier failure.
        if (std::fwrite(lines.data(), 1, lines.size(), stdout) != lines.size() ||
            std::ferror(stdout)) {
            throw WriteError();
        }
    }
    void Flush() {
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            throw WriteError();
        }
    }
};

// Returns 0 only once the script has ended and its output is flushed; a bad line, a read error and
// a write error all give 2.
int Run() {
    using namespace vandrel::replay;
    StandardOutput output;
    StreamSource source(stdin);
    LineReader reader(source);
    Session session;
    try {
        // The two try blocks are nested because the inner handlers flush too. A WriteError thrown
        // there would escape a handler beside them, but the outer one catches it, and the write
        // error is then reported in place of the script's.
        try {
            RunScript(reader, session, &output, ScriptKind::Script);
        } catch (const ReadError& error) {
            output.Flush();
            std::fprintf(stderr, "vandrel-trace: cannot read the input: %s\n", error.what());
            return 2;
        } catch (const ScriptError& error) {
            // State lines from before the bad line go out first, so they precede the message when
            // both streams share a terminal.
            output.Flush();
            std::fprintf(stderr, "line %lld: %s\n", reader.Number(), error.what());
            return 2;
        }
        output.Flush();
    } catch (const WriteError&) {
        std::fprintf(stderr, "vandrel-trace: cannot write the output: %s\n", std::strerror(errno));
        return 2;
    }
    return 0;
}

}  // namespace

namespace vandrel::trace {

// Words must match exactly and may stand anywhere after the program name: "--delay 2 --host 4000"
// is online, "--host=4000" is not.
bool WantsOnline(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--host" || option == "--join" || option == "--online") {
            return true;
        }
    }
    return false;
}

}  // namespace vandrel::trace

int main(int argc, char* argv[]) {
    // This comes before the argument check below, which would answer online options with the usage
    // text.
    if (vandrel::trace::WantsOnline(argc, argv)) {
        return vandrel::trace::RunOnline(argc, argv);
    }
    if (argc > 1) {
        // Help counts only as the sole argument: "--help" alone prints to standard output and
        // returns 0, while "--help x" prints the same text to standard error and returns 2.
        const bool help = argc == 2 && (std::string_view(argv[1]) == "--help" ||
                                        std::string_view(argv[1]) == "-h");
        std::FILE* stream = help ? stdout : stderr;
        std::fputs(Usage, stream);
        if (std::fflush(stream) != 0) {
            std::fprintf(stderr, "vandrel-trace: write error: %s\n", std::strerror(errno));
            return 1;
        }
        return help ? 0 : 2;
    }
    // Static because stdout keeps using the buffer until the exit flush, after main's locals are
    // gone. setvbuf must also come before the first output on the stream.
    static char buffer[64 * 1024];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    return Run();
}
