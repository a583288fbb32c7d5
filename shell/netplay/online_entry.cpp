// The one symbol the module of online play shows: everything else in it is hidden, its own code
// by the target's visibility and the libraries in it by the linker.
#include "shell/netplay/online_entry.h"

#include <exception>

extern "C" [[gnu::visibility("default")]] void VandrelPlayOnline(vandrel::OnlineCall* call) {
    try {
        call->status = vandrel::PlayOnline(*call->start);
    } catch (const std::exception& error) {
        call->failure = error.what();
    }
}
