// The web build has no ENet and SDL2_ttf, so no online play.
#include "shell/app/online_start.h"
#include "shell/video/video_session.h"

namespace vandrel {

int PlayOnline(const Options&, RecordingSeries*, StartupWatch&) {
    throw StartupError("this build has no online play (--host, --join)");
}

}  // namespace vandrel
