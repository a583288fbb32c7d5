// The page plays online through the browser's WebRTC, met by a code; --host and --join are the
// desktop's, over ENet, which a page cannot open.
#include <memory>

#include "shell/netplay/online_start.h"
#include "shell/netplay/page_online_game.h"
#include "shell/video/video_session.h"

namespace vandrel {

bool OnlineAsked(const OnlineOptions& online) {
    return online.role.has_value() || PageAsksOnline().has_value();
}

int PlayOnline(const OnlineStart& start) {
    const std::optional<PageMeeting> meeting = PageAsksOnline();
    if (!meeting) {
        throw StartupError("the page plays online by a code, not by --host and --join");
    }
    // The browser's loop outlives every frame of the stack, which handing it over unwinds: the
    // game is the page's for as long as the page is open, and is never deleted.
    auto game = std::make_unique<PageOnlineGame>(start, *meeting);
    start.shown();
    game.release()->Run();
    return 0;
}

}  // namespace vandrel
