#include "shell/netplay/online_start.h"

#include "shell/netplay/online_game.h"

namespace vandrel {

int PlayOnline(const OnlineStart& start) {
    OnlineGame game(start);
    start.shown();
    return game.Run();
}

}  // namespace vandrel
