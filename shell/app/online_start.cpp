#include "shell/app/online_start.h"

#include "shell/app/online_game.h"

namespace vandrel {

int PlayOnline(const Options& options, GameObserver* observer, StartupWatch& watch) {
    OnlineGame game(options, observer);
    watch.Done();
    return game.Run();
}

}  // namespace vandrel
