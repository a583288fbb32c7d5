#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "shell/demo_hooks.h"
#include "shell/form1.h"
#include "shell/options.h"
#include "shell/standard_streams.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

int main(int argc, char* argv[]) {
#ifdef M_ARENA_MAX
    // Every thread that allocates would get a heap of its own from the C library, and keep it:
    // SDL's thread that opens the sound device and its sound server's each kept 200 KiB for a few
    // allocations at start-up. In the one heap those fill its gaps instead.
    mallopt(M_ARENA_MAX, 1);
#endif
    if (!vandrel::OpenStandardStreams()) {
        // Said into descriptor 2 only if it is one of those open; nothing else is yet.
        std::fprintf(stderr, "vandrel: cannot open /dev/null for a closed standard stream\n");
        return 1;
    }
    const std::variant<vandrel::Options, vandrel::EarlyExit> read =
        vandrel::ReadOptions(argc, argv, [](const char* name) { return std::getenv(name); });
    if (const auto* early = std::get_if<vandrel::EarlyExit>(&read)) {
        std::fputs(early->text.c_str(), early->status == 0 ? stdout : stderr);
        return early->status;
    }
    const vandrel::Options& options = std::get<vandrel::Options>(read);
    for (const std::string& warning : options.warnings) {
        std::fprintf(stderr, "%s\n", warning.c_str());
    }
    const vandrel::DemoOptions& demoOptions = options.demo;
    const std::string& demoPath = demoOptions.play.empty() ? demoOptions.record : demoOptions.play;
    try {
        const std::unique_ptr<vandrel::DemoHooks> demo = vandrel::OpenDemo(demoOptions);
        vandrel::Form1 form(options, demo.get());
        form.Run();
        if (demo) {
            demo->Finish();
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
