/*
 * Builds the game first, so a throw there skips both watch.Done() and the loop.
 */
#include "shell/app/online_start.h"

#include "shell/app/online_game.h"

namespace vandrel {

int PlayOnline(const Options& options, RecordingSeries* recordings, StartupWatch& watch) {
    OnlineGame game(options, recordings);
    watch.Done();
    return game.Run();
}

}  // namespace vandrel
