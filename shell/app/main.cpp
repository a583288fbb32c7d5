#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/app/exit_flush.h"
#include "shell/app/game.h"
#include "shell/app/standard_streams.h"
#include "shell/app/startup_watch.h"
#include "shell/app/write_signals.h"
#include "shell/config/options.h"
#include "shell/demo/open_demo.h"
#include "shell/demo/recording_series.h"
#include "shell/netplay/online_start.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace {

// The C library's heap, set for a program that allocates little once it runs.
void SetUpHeap() {
#ifdef M_ARENA_MAX
    // Every thread that allocates would get a heap of its own, and keep it: SDL's thread that
    // opens the sound device and its sound server's each kept 200 KiB for a few allocations at
    // start-up. In the one heap those fill its gaps instead.
    mallopt(M_ARENA_MAX, 1);
#endif
#ifdef M_MMAP_THRESHOLD
    // Blocks this large come from the system and go back to it when freed. Left to itself the
    // library raises the bound to the largest block freed so far, here the 500 KiB of the
    // background's decoding, and then keeps all below it: 290 KiB of start-up's gaps, and from
    // the first game decided on, a winner's picture with its decoding, 480 KiB.
    constexpr int SystemBlockBytes = 128 * 1024;  // the library's own first bound
    mallopt(M_MMAP_THRESHOLD, SystemBlockBytes);
#endif
}

}  // namespace

int main(int argc, char* argv[]) {
    SetUpHeap();
    if (!vandrel::OpenStandardStreams()) {
        // Said into descriptor 2 only if it is one of those open; nothing else is yet.
        std::fprintf(stderr, "vandrel: cannot open /dev/null for a closed standard stream\n");
        return 1;
    }
    vandrel::HoldTerminationSignals();  // before any thread starts: the watch takes them
    vandrel::IgnoreWriteSignals();
    const std::variant<vandrel::Options, vandrel::EarlyExit> read =
        vandrel::ReadOptions(argc, argv, [](const char* name) { return std::getenv(name); });
    if (const auto* early = std::get_if<vandrel::EarlyExit>(&read)) {
        std::FILE* stream = early->status == 0 ? stdout : stderr;
        std::fputs(early->text.c_str(), stream);
        // Help that never reached its reader (a full disk, a closed pipe) is a failure, as in
        // every other tool.
        if (std::fflush(stream) != 0) {
            std::fprintf(stderr, "vandrel: write error: %s\n", std::strerror(errno));
            return 1;
        }
        return early->status;
    }
    const vandrel::Options& options = std::get<vandrel::Options>(read);
    for (const std::string& warning : options.warnings) {
        std::fprintf(stderr, "%s\n", warning.c_str());
    }
    const vandrel::DemoOptions& demoOptions = options.demo;
    const std::string& demoPath = demoOptions.play.empty() ? demoOptions.record : demoOptions.play;
    try {
        const vandrel::Demo demo = vandrel::OpenDemo(demoOptions);
        // Online a host records each match it plays; offline there is the one.
        vandrel::RecordingSeries recordings(demo.recording.get(), demoOptions);
        vandrel::StartupWatch watch([&recordings] {
            if (vandrel::Recording* recording = recordings.Current()) {
                recording->Abandon();
            }
        });
        // Xlib ends the process itself when the display goes away; the recording keeps the
        // game up to that moment.
        const vandrel::ExitFlush flush([&recordings] {
            if (vandrel::Recording* recording = recordings.Current()) {
                recording->FinishAtExit();
            }
        });
        if (vandrel::OnlineAsked(options.online)) {
            const int status =
                vandrel::PlayOnline({options.window, options.gamepad, options.keys, options.online,
                                     &recordings, [&watch] { watch.Done(); }});
            recordings.EndMatch();
            return status;
        }
        vandrel::Game game(options, demo.recording ? &demo.recording->Listener() : nullptr,
                           demo.playback.get());
        watch.Done();
        game.Run();
        if (demo.recording) {
            demo.recording->Finish();
        }
    } catch (const vandrel::replay::DemoError& error) {
        std::fprintf(stderr, "%s\n", vandrel::DemoErrorLine(demoPath, error).c_str());
        return 2;
    } catch (const std::exception& error) {  // StartupError among them
        std::fprintf(stderr, "vandrel: %s\n", error.what());
        return 1;
    }
    return 0;
}
