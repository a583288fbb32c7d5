// A build without online play (the web: no ENet) refuses --host and --join.
#include <cstdio>

#include "tools/vandrel-trace/online_peer.h"

namespace vandrel::trace {

int RunOnline(int, char*[]) {
    std::fputs("vandrel-trace: this build has no online play (--host, --join, --online)\n", stderr);
    return 2;
}

}  // namespace vandrel::trace
