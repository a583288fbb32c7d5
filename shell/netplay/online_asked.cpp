// On the desktop the command line alone asks for online play.
#include "shell/netplay/online_start.h"

namespace vandrel {

bool OnlineAsked(const OnlineOptions& online) {
    return online.role.has_value();
}

}  // namespace vandrel
