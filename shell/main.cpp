#include <SDL.h>

#include <cstdio>

#include "shell/form1.h"

int main(int /*argc*/, char* /*argv*/[]) {
    try {
        vandrel::Form1 form;
        form.Run();
    } catch (const std::exception& error) {  // StartupError among them
        std::fprintf(stderr, "vandrel: %s\n", error.what());
        return 1;
    }
    return 0;
}
