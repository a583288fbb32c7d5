// The least a window like the game's can cost: the same size, the same background picture decoded
// into a texture, presented 25 times a second on a fixed grid with the same kind of wait. The game
// is measured against it, so it is SDL and SDL_image alone: none of the game's libraries, whose
// own costs would hide in both sides of every ratio. With VANDREL_PROBE_LOG set it logs its
// renderer, ticks and presents with the game probe's log writer, a header the runner reads both
// through. With VANDREL_BASELINE_WAIT=plain it waits as a bare SDL program does, in SDL alone up
// to the tick rounded up to a whole millisecond: the fewest wake-ups a window presenting on a
// clock can have, and the tick a little late.
// It takes the game's --scale N and --fullscreen and shows its picture at a whole scale, centred,
// black around it, as SDL's own logical size does.

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>
#include <thread>

#include "engine/constants.h"
#include "shell/probe/probe_log.h"

// The background's bytes, built into this program as into the game.
namespace vandrel::embedded {
extern const std::span<const unsigned char> BackgroundJpeg;
}  // namespace vandrel::embedded

namespace {

using Clock = std::chrono::steady_clock;

struct WindowRequest {
    int scale = 1;
    bool fullscreen = false;
};

// The two options of the game's command line that change its window; nullopt for any other.
std::optional<WindowRequest> ReadRequest(int argc, char* argv[]) {
    WindowRequest request;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--fullscreen") {
            request.fullscreen = true;
        } else if (arg == "--scale" && i + 1 < argc) {
            request.scale = std::max(1, std::atoi(argv[++i]));
        } else {
            return std::nullopt;
        }
    }
    return request;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::optional<WindowRequest> request = ReadRequest(argc, argv);
    if (!request) {
        std::fputs("usage: vandrel-baseline [--scale N] [--fullscreen]\n", stderr);
        return 2;
    }
    const int scale = request->scale;
    vandrel::probe::Log& log = vandrel::probe::Log::Get();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "baseline: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("Vandrel", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         vandrel::DesignWidth * scale, vandrel::DesignHeight * scale,
                         SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI |
                             (request->fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    // The game's choice of renderer, so that both draw the same way.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Renderer* renderer =
        window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    if (window != nullptr && renderer == nullptr) {
        renderer = SDL_CreateRenderer(window, -1, 0);
    }
    SDL_Texture* background =
        renderer != nullptr
            ? IMG_LoadTexture_RW(
                  renderer,
                  SDL_RWFromConstMem(vandrel::embedded::BackgroundJpeg.data(),
                                     static_cast<int>(vandrel::embedded::BackgroundJpeg.size())),
                  1)
            : nullptr;
    if (background == nullptr) {
        std::fprintf(stderr, "baseline: %s\n", SDL_GetError());
        return 1;
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) == 0) {
        log.Text('R', info.name);
    }
    SDL_RenderSetLogicalSize(renderer, vandrel::DesignWidth, vandrel::DesignHeight);
    SDL_RenderSetIntegerScale(renderer, SDL_TRUE);

    const auto present = [&] {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, background, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        log.Write('P', 1, SDL_GetTicks());
    };
    present();
    log.Flush();  // start-up is over; the runner reads this line at once

    using std::chrono::milliseconds;
    const char* wait = std::getenv("VANDREL_BASELINE_WAIT");
    const bool plainWait = wait != nullptr && std::string_view(wait) == "plain";
    const auto interval = milliseconds(1000 / vandrel::TickRate);
    const auto start = Clock::now();
    long long index = 1;
    for (;;) {
        const Clock::time_point next = start + index * interval;
        const auto now = Clock::now();
        if (now >= next) {
            log.Write('T');
            present();
            index = (Clock::now() - start) / interval + 1;
            continue;
        }
        // The game's former wait: SDL to a millisecond before the tick, then short polled sleeps.
        SDL_Event event;
        bool got = false;
        const auto remaining = next - now;
        if (plainWait) {
            const auto wait = std::chrono::ceil<milliseconds>(remaining);
            got = SDL_WaitEventTimeout(&event, static_cast<int>(wait.count())) != 0;
        } else if (remaining >= milliseconds(2)) {
            const auto wait = std::chrono::duration_cast<milliseconds>(remaining) - milliseconds(1);
            got = SDL_WaitEventTimeout(&event, static_cast<int>(wait.count())) != 0;
        } else if (SDL_PollEvent(&event) != 0) {
            got = true;
        } else {
            std::this_thread::sleep_until(std::min(next, now + std::chrono::microseconds(250)));
        }
        if (got && event.type == SDL_QUIT) {
            break;
        }
    }
    SDL_DestroyTexture(background);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
