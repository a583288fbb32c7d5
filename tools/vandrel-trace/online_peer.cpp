// vandrel-trace --host PORT | --join HOST[:PORT] | --online [CODE] --meet URL: a headless side
// of an online match. It plays its script's presses in real time through the game's own session
// code, prints the confirmed state lines, and can record the confirmed stream as a standard demo.
#include "tools/vandrel-trace/online_peer.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "online/confirmed_stream.h"
#include "online/defaults.h"
#include "online/driver.h"
#include "online/script_player.h"
#include "online/target.h"
#ifdef VANDREL_TRACE_MEETS
#include "online/webrtc/meet_link.h"
#endif
#include "replay/demo.h"
#include "replay/demo_recorder.h"
#include "replay/demo_writer.h"
#include "replay/line_reader.h"
#include "replay/text.h"
#include "tools/vandrel-trace/process_usage.h"

namespace vandrel::trace {

namespace {

using namespace vandrel::online;

constexpr const char* Program = "vandrel-trace";

struct OnlineArguments {
    DriverOptions online;
    std::string record;
    bool force = false;
    std::string stats;
};

// Kept apart from replay::ScriptError, which RunOnline reports with a script line number; a
// command line has none.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A port by the game's one rule. What is no number or out of range is told in the words of the
// tool's other numbers, as it always was; a number in range written otherwise than in digits
// alone ("+80", "80.0", "000080") gets words of its own.
std::uint16_t ParsePort(std::string_view word) {
    if (const std::optional<std::uint16_t> port = ParsePortNumber(word)) {
        return *port;
    }
    replay::ParseWhole(word, 1, UINT16_MAX);
    throw replay::ScriptError("not a port in digits alone: " + replay::Excerpt(word));
}

// Every press of the first frame sent with any, in every packet that carries it, turned into
// the next kind: the other side plays another match from there.
std::function<void(InputPacket&)> TurnFirstPress() {
    return [turned = std::optional<long long>()](InputPacket& packet) mutable {
        for (std::size_t i = 0; i < packet.frameCount; ++i) {
            const long long tick = packet.firstFrame + static_cast<long long>(i);
            Frame& frame = packet.frames[i];
            if (!turned && frame.Size() > 0) {
                turned = tick;
            }
            if (turned == tick) {
                Frame other;
                for (const Push push : frame) {
                    other.Add(static_cast<Push>((static_cast<int>(push) + 1) % PushKinds));
                }
                frame = other;
            }
        }
    };
}

Target TargetOf(std::string_view option, std::string_view text) {
    auto target = ParseTarget(text);
    if (const auto* problem = std::get_if<std::string>(&target)) {
        throw UsageError(std::string(option) + ": " + *problem);
    }
    return std::get<Target>(target);
}

// The command line's words, one option and its values at a time.
class Words {
  public:
    Words(int argc, char* argv[]) : argc_(argc), argv_(argv) {}
    bool Next() { return ++i_ < argc_; }
    std::string_view Option() const { return argv_[i_]; }
    std::string_view Value() {
        if (i_ + 1 >= argc_) {
            throw UsageError(std::string(Option()) + " needs a value");
        }
        return argv_[++i_];
    }
    // A value that may be left out: none when the next word is another option.
    std::optional<std::string_view> MaybeValue() {
        if (i_ + 1 >= argc_ || std::string_view(argv_[i_ + 1]).starts_with("--")) {
            return std::nullopt;
        }
        return argv_[++i_];
    }

  private:
    int argc_;
    char** argv_;
    int i_ = 0;
};

// The options that say how to reach the opponent; false for any other option.
bool TakeLinkOption(Words& words, DriverOptions& online) {
    const std::string_view option = words.Option();
    if (option == "--host") {
        online.role = Role::Host;
        online.port = ParsePort(words.Value());
    } else if (option == "--join") {
        online.role = Role::Join;
        const Target target = TargetOf(option, words.Value());
        online.host = target.host;
        online.port = target.port.value_or(DefaultPort);
    } else if (option == "--online") {
        online.byCode = true;
        const auto code = words.MaybeValue();
        online.role = code ? Role::Join : Role::Host;
        online.code = std::string(code.value_or(""));
    } else {
        return false;
    }
    return true;
}

OnlineArguments ParseArguments(int argc, char* argv[]) {
    OnlineArguments args;
    bool roleGiven = false;
    for (Words words(argc, argv); words.Next();) {
        const std::string_view option = words.Option();
        auto value = [&words] { return words.Value(); };
        try {
            if (TakeLinkOption(words, args.online)) {
                roleGiven = true;
            } else if (option == "--meet") {
                args.online.meet = std::string(value());
            } else if (option == "--stun") {
                const Target target = TargetOf(option, value());
                StunServer stun{target.host};
                stun.port = target.port.value_or(stun.port);
                args.online.stun = stun;
            } else if (option == "--delay") {
                const std::string_view word = value();
                if (word == "auto") {
                    args.online.delay.reset();
                } else {
                    args.online.delay = static_cast<int>(replay::ParseWhole(word, 0, MaxDelay));
                }
            } else if (option == "--window") {
                args.online.window = replay::ParseWhole(value(), 0, MaxWindow);
            } else if (option == "--timeout") {
                const double seconds = replay::ParseDouble(value());
                const auto longest = static_cast<double>(LongestTimeout.count());
                if (!(seconds >= 1 && seconds <= longest)) {
                    throw UsageError("--timeout takes 1 to " +
                                     std::to_string(LongestTimeout.count()) + " seconds");
                }
                args.online.timeout = Millis(static_cast<long long>(seconds * 1000));
            } else if (option == "--record") {
                args.record = std::string(value());
            } else if (option == "--force") {
                args.force = true;
            } else if (option == "--stats") {
                args.stats = std::string(value());
            } else if (option == "--advertise-protocol") {
                args.online.version =
                    static_cast<std::uint32_t>(replay::ParseWhole(value(), 0, 0xFFFFFFFFLL));
            } else if (option == "--understate-tick") {
                args.online.understate = replay::ParseWhole(value(), 0, History);
            } else if (option == "--send-turned-press") {
                args.online.alterSent = TurnFirstPress();
            } else {
                throw UsageError("unknown option " + replay::Excerpt(option));
            }
        } catch (const replay::ScriptError& error) {
            throw UsageError(std::string(option) + ": " + error.what());
        }
    }
    if (!roleGiven) {
        throw UsageError("--host, --join or --online is needed");
    }
    if (args.online.byCode == args.online.meet.empty()) {
        throw UsageError("--online and --meet URL go together");
    }
    return args;
}

class StandardOutput final : public replay::Output {
  public:
    // A line at a time, so that whoever watches sees the match as it is confirmed: flushed
    // here, since Windows' C library buffers a line-buffered stream in full.
    void Write(std::string_view lines) override {
        std::fwrite(lines.data(), 1, lines.size(), stdout);
        std::fflush(stdout);
    }
};

// The first time each frame with presses went out and came in, for --stats.
class PressLog final : public FrameLog {
  public:
    // Written by WriteStats as the triple [tick, presses, micros], in this order, so that one
    // side's sent list can be matched by tick with the other side's arrived list.
    struct Entry {
        long long tick;
        std::size_t presses;
        long long micros;  // the system's steady clock, which both sides of a test share
    };
    // Frames without presses are left out. Nothing here filters repeats: a second call for the
    // same tick would add a second entry, so reporting only the first time is up to the caller.
    void Sent(long long tick, std::size_t presses, Time when) override {
        if (presses > 0) {
            sent.push_back(Entry{tick, presses, Micros(when)});
        }
    }
    void Arrived(long long tick, std::size_t presses, Time when) override {
        if (presses > 0) {
            arrived.push_back(Entry{tick, presses, Micros(when)});
        }
    }
    static long long Micros(Time when) {
        return std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch())
            .count();
    }
    std::vector<Entry> sent;
    std::vector<Entry> arrived;
};

// How long the loop ran, and how much of it the player and the session took, for --stats;
// and the session's round trip, read once a second of play.
struct LoopFigures {
    std::chrono::nanoseconds work{0};
    std::chrono::nanoseconds session{0};
    long long polls = 0;
    std::vector<long long> roundTrips;
};

constexpr auto RoundTripReadEvery = std::chrono::seconds(1);

// Which path a connection through NATs settled on, and how long it took.
void PathFields(std::ostream& out, const std::optional<LinkPath>& path) {
    if (!path) {
        return;
    }
    out << "  \"path\": \"" << (path->relayed ? "relay" : "direct") << "\",\n";
    out << "  \"family\": \"" << (path->ipv6 ? "ipv6" : "ipv4") << "\",\n";
    out << "  \"connect_ms\": " << path->connecting.count() << ",\n";
}

void Field(std::ostream& out, const char* name, auto value) {
    out << "  \"" << name << "\": " << value << ",\n";
}

void ListField(std::ostream& out, const char* name, const auto& values) {
    out << "  \"" << name << "\": [";
    const char* separator = "";
    for (const auto value : values) {
        out << separator << value;
        separator = ", ";
    }
    out << "],\n";
}

// The rollbacks and the first tick, once the match began.
void MatchFields(std::ostream& out, const Peer& peer) {
    const Rollback* match = peer.Match();
    if (!match) {
        return;
    }
    // On the steady clock, as the press log: with the time a side was started, the wait from
    // a code entered to play.
    Field(out, "first_tick_us", PressLog::Micros(peer.StartsAt()));
    const RollbackStats& r = match->Stats();
    const std::size_t remote = Index(Other(peer.LocalSeat()));
    Field(out, "confirmed", match->Confirmed());
    Field(out, "rollbacks", r.rollbacks);
    Field(out, "resimulated", r.resimulated);
    ListField(out, "depths", r.depths);
    Field(out, "remote_presses_on_time", r.pressesOnTime[remote]);
    Field(out, "remote_presses_late", r.pressesLate[remote]);
}

void WriteStats(const std::string& path, const Peer& peer, const PressLog& log,
                const LoopFigures& figures, const std::optional<LinkPath>& linkPath) {
    std::ofstream out(path);
    const PeerStats& s = peer.Stats();
    const TransportCounts counts = peer.Counts();
    const ProcessUsage usage = ReadProcessUsage();
    out << "{\n";
    auto field = [&out](const char* name, auto value) { Field(out, name, value); };
    field("delay", peer.Delay());
    field("round_trip_ms", peer.RoundTrip().value_or(Millis(-1)).count());
    ListField(out, "round_trips_ms", figures.roundTrips);
    field("ticks", s.ticks);
    field("stalls", s.stalls);
    field("sync_holds", s.syncHolds);
    field("stretched", s.stretched);
    field("sync_seconds", s.syncSeconds);
    field("sync_seconds_within", s.syncSecondsWithin);
    field("hashes_compared", s.hashesCompared);
    field("work_ns", figures.work.count());
    field("session_ns", figures.session.count());
    field("polls", figures.polls);
    field("cpu_seconds", usage.cpuSeconds);
    field("max_rss_kb", usage.maxRssKb);
    field("session_packets_sent", s.packetsSent);
    field("session_bytes_sent", s.bytesSent);
    field("packets_sent", counts.packetsSent);
    field("packets_received", counts.packetsReceived);
    field("bytes_sent", counts.bytesSent);
    field("bytes_received", counts.bytesReceived);
    for (std::size_t i = 0; i < DropKinds; ++i) {
        constexpr const char* Names[] = {"dropped_malformed",  "dropped_oversized",
                                         "dropped_replayed",   "dropped_out_of_window",
                                         "dropped_unexpected", "dropped_unauthentic"};
        static_assert(std::size(Names) == DropKinds, "a name for every kind of drop");
        field(Names[i], s.dropped[i]);
    }
    MatchFields(out, peer);
    auto entries = [&out](const char* name, const std::vector<PressLog::Entry>& list) {
        out << "  \"" << name << "\": [";
        for (std::size_t i = 0; i < list.size(); ++i) {
            out << (i ? ", " : "") << "[" << list[i].tick << ", " << list[i].presses << ", "
                << list[i].micros << "]";
        }
        out << "]";
    };
    PathFields(out, linkPath);
    entries("sent", log.sent);
    out << ",\n";
    entries("arrived", log.arrived);
    out << "\n}\n";
}

void Say(const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", Program, line.c_str());
}

// The demo of the confirmed stream that --record asks for; null without it. Throws DemoError.
std::unique_ptr<replay::DemoWriter> OpenRecording(const OnlineArguments& args) {
    if (args.record.empty()) {
        return nullptr;
    }
    return std::make_unique<replay::DemoWriter>(
        args.record,
        args.force ? replay::DemoWriter::Existing::Replace : replay::DemoWriter::Existing::Refuse,
        [](const std::string& reason) { Say("recording: " + reason); });
}

void SayNotices(const Driver& driver, Peer& peer) {
    while (const auto notice = peer.TakeNotice()) {
        driver.Say(driver.Words(*notice));
    }
}

// The script's presses in real time until the session ends.
LoopFigures PlayUntilEnded(Driver& driver, Peer& peer, ScriptPlayer& player) {
    LoopFigures figures;
    const Time started = Clock::now();
    Time nextRoundTripRead = started;
    while (peer.GetPhase() != Phase::Ended) {
        const Time now = Clock::now();
        player.Play(peer, now);
        const Time next = peer.Poll(now);
        figures.work += Clock::now() - now;
        ++figures.polls;
        if (peer.GetPhase() == Phase::Playing && now >= nextRoundTripRead) {
            figures.roundTrips.push_back(peer.RoundTrip().value_or(Millis(-1)).count());
            nextRoundTripRead = now + RoundTripReadEvery;
        }
        SayNotices(driver, peer);
        if (const auto news = driver.TakeMappingNews()) {
            driver.Say(*news);
        }
        // As the game does: packets that change nothing shown wait for the next wake.
        if (peer.WantsPacketsAsTheyCome()) {
            const auto wait = std::chrono::ceil<Millis>(next - Clock::now());
            driver.Link().Wait(std::max(wait, Millis(0)));
        } else {
            std::this_thread::sleep_until(next);
        }
    }
    SayNotices(driver, peer);
    figures.session = Clock::now() - started;
    return figures;
}

MeetingFactory Meeting() {
#ifdef VANDREL_TRACE_MEETS
    return MeetByCode;
#else
    return {};
#endif
}

int Play(const OnlineArguments& args, OnlineScript script) {
    std::unique_ptr<replay::DemoWriter> writer;
    std::optional<Driver> driver;
    try {
        writer = OpenRecording(args);
        driver.emplace(args.online, Program, Meeting());
    } catch (const replay::DemoError& error) {
        Say(args.record + ": " + error.what());
        return StatusOf(Exit::Usage);
    } catch (const TransportError& error) {
        Say(error.what());
        return StatusOf(Exit::NoLink);
    }
    driver->Say(driver->Greeting());

    std::optional<replay::DemoRecorder> recorder;
    if (writer) {
        recorder.emplace(*writer);
    }
    StandardOutput states;
    ConfirmedStream stream(&states, recorder ? &*recorder : nullptr);
    PressLog log;
    const auto peer = driver->NewSession(&stream, nullptr, args.stats.empty() ? nullptr : &log);
    ScriptPlayer player(std::move(script));
    const LoopFigures figures = PlayUntilEnded(*driver, *peer, player);
    stream.Finish();
    std::fflush(stdout);
    driver->Drain();

    if (const auto& dump = peer->Desync()) {
        driver->ReportDesync(*dump, args.record);
    }
    if (!args.stats.empty()) {
        WriteStats(args.stats, *peer, log, figures, driver->Link().Path());
    }
    return StatusOf(ExitOf(peer->GetEnding()));
}

}  // namespace

int RunOnline(int argc, char* argv[]) {
    OnlineArguments args;
    try {
        args = ParseArguments(argc, argv);
    } catch (const UsageError& error) {
        Say(error.what());
        return StatusOf(Exit::Usage);
    }
    replay::StreamSource source(stdin);
    replay::LineReader reader(source);
    OnlineScript script;
    try {
        script = ReadOnlineScript(reader);
    } catch (const replay::ReadError& error) {
        Say(std::string("cannot read the input: ") + error.what());
        return StatusOf(Exit::Usage);
    } catch (const replay::ScriptError& error) {
        std::fprintf(stderr, "line %lld: %s\n", reader.Number(), error.what());
        return StatusOf(Exit::Usage);
    }
    return Play(args, std::move(script));
}

}  // namespace vandrel::trace
