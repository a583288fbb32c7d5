#include <iostream>

#include "tools/vandrel-trace/replay.h"

int main() {
    std::ios::sync_with_stdio(false);
    return vandrel::trace::Replay(std::cin, std::cout, std::cerr);
}
