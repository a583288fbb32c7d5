// The web build has no ENet and SDL2_ttf, so no online play.
#include "shell/netplay/online_start.h"
#include "shell/video/video_session.h"

namespace vandrel {

int PlayOnline(const OnlineStart&) {
    throw StartupError("this build has no online play (--host, --join)");
}

}  // namespace vandrel
