// The game's loop in a page: the browser calls it 25 times a second, through
// emscripten_set_main_loop, and each call runs the events that came since and one tick. The
// browser's timer is the clock here: a call that comes late makes one late tick, never two.
#include <emscripten.h>

#include <chrono>

#include "shell/app/game.h"

namespace vandrel {

void Game::Run() {
    const auto perSecond = static_cast<int>(std::chrono::seconds(1) / platform_.Interval());
    // The frame only returns: the browser's loop goes on without main's frame (the Game lives in
    // main, which the browser never leaves).
    emscripten_set_main_loop_arg(
        [](void* data) {
            Game& game = *static_cast<Game*>(data);
            if (game.input_.Poll(TickClock::Clock::now())) {
                game.PresentIfPictureHidden();
            }
            if (!game.HandleWaiting()) {
                emscripten_cancel_main_loop();
                return;
            }
            game.Tick();
            // The page counts its ticks, and tells a listener of its own, for whoever measures.
            EM_ASM(Module.ticks = (Module.ticks || 0) + 1; if (Module.onTick) Module.onTick(););
        },
        this, perSecond, 1);
}

}  // namespace vandrel
