/*
 * Runs one online game and turns its outcome into an exit status; a TransportError becomes a
 * status here, while a StartupError passes on to the caller.
 */
#include "shell/netplay/online_start.h"

#include <cstdio>

#include "online/driver.h"
#include "shell/netplay/online_game.h"

namespace vandrel {

int PlayOnline(const OnlineStart& start) {
    // Checked before the constructor, so this mistake opens no window.
    if (start.online.byCode && start.online.meet.empty()) {
        std::fputs(
            "vandrel: --online needs the meeting service: give --meet=URL, or meet = URL in "
            "the settings file's [online]\n",
            stderr);
        return online::StatusOf(online::Exit::Usage);
    }
    try {
        OnlineGame game(start);
        // Reached only if the constructor threw nothing, so a failed start never calls it.
        start.shown();
        return game.Run();
    } catch (const online::TransportError& error) {
        // As vandrel-trace ends when its link cannot be opened.
        std::fprintf(stderr, "vandrel: %s\n", error.what());
        return online::StatusOf(online::Exit::NoLink);
    }
}

}  // namespace vandrel
