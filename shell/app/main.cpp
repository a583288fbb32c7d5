#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "shell/app/game.h"
#include "shell/app/online_game.h"
#include "shell/app/standard_streams.h"
#include "shell/config/options.h"
#include "shell/demo/open_demo.h"

int main(int argc, char* argv[]) {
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
        const vandrel::Demo demo = vandrel::OpenDemo(demoOptions);
        if (options.online.role != vandrel::OnlineOptions::Role::Offline) {
            int status = 0;
            {
                vandrel::OnlineGame game(options, demo.recording.get());
                status = game.Run();
            }
            if (demo.recording) {
                demo.recording->Finish();
            }
            return status;
        }
        vandrel::Game game(options, demo.recording.get(), demo.playback.get());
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
