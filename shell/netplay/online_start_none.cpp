// A desktop build without ENet and SDL2_ttf has no online play.
#include "shell/netplay/online_start.h"
#include "shell/video/video_session.h"

namespace vandrel {

int PlayOnline(const OnlineStart&) {
    throw StartupError("this build has no online play (--host, --join)");
}

}  // namespace vandrel
