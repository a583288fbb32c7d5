#include <SDL.h>

#include <cstdio>

#include "shell/form1.h"
#include "shell/standard_streams.h"

int main(int /*argc*/, char* /*argv*/[]) {
    if (!vandrel::OpenStandardStreams()) {
        // Said into descriptor 2 only if it is one of those open; nothing else is yet.
        std::fprintf(stderr, "vandrel: cannot open /dev/null for a closed standard stream\n");
        return 1;
    }
    try {
        vandrel::Form1 form;
        form.Run();
    } catch (const std::exception& error) {  // StartupError among them
        std::fprintf(stderr, "vandrel: %s\n", error.what());
        return 1;
    }
    return 0;
}
