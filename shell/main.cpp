#include <SDL.h>

#include <cstdio>

#include "shell/form1.h"

int main(int /*argc*/, char* /*argv*/[]) {
    try {
        vandrel::Form1 form;
        form.Run();
    } catch (const vandrel::StartupError& error) {
        std::fprintf(stderr, "vandrel: %s\n", error.what());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vandrel: %s\n", error.what());
        return 1;
    }
    return 0;
}
