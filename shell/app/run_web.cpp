// The game's loop in a page: the browser calls it 25 times a second, through
// emscripten_set_main_loop, and each call runs the events that came since and one tick. The
// browser's timer is the clock here: a call that comes late makes one late tick, never two.
// While the page says nobody can steer (Module.waiting: before the first click, tap or key, or
// with the page out of focus or hidden), a call does nothing, and the match goes on from the
// same tick when the page says so.
#include <SDL.h>
#include <emscripten.h>
#include <emscripten/eventloop.h>

#include <chrono>

#include "shell/app/game.h"

namespace {

// What the page's touches are to SDL: one touch device of the page's own.
constexpr SDL_TouchID PageTouch = 1;
// The page's names for a touch's moments (page.html's TouchPhase).
enum class TouchPhase { Down, Move, Up };

bool PageWaiting() {
    return EM_ASM_INT({ return Module.waiting ? 1 : 0; }) != 0;
}

// The page counts its ticks, and tells a listener of its own, for whoever measures; it lets the
// browser's sound rest while nothing is to be heard.
EM_JS(void, PageTicked, (bool sounding), {
    Module.ticks = (Module.ticks || 0) + 1;
    if (Module.onTick)
        Module.onTick();
    if (Module.soundTick)
        Module.soundTick(sounding);
});

// The browser polls its pads some sixty times a second for as long as the page listens for them,
// at a cost of its own; while the match waits, no pad steers, and SDL's listeners are taken off.
// Back on, they hear of the pads plugged in and out meanwhile, which were announced to nobody:
// SDL takes a pad it holds already for no new one, and one it never held for none unplugged.
// The formatter would take JavaScript's => and === for C++ and part them.
// clang-format off
EM_JS(void, ListenForPads, (bool listening), {
    const handlers = JSEvents.eventHandlers.filter(
        (handler) => handler.eventTypeString.startsWith("gamepad"));
    for (const handler of handlers) {
        const target = handler.target;
        (listening ? target.addEventListener : target.removeEventListener)
            .call(target, handler.eventTypeString, handler.eventListenerFunc, handler.useCapture);
    }
    if (!listening) {
        return;
    }
    const pads = Array.from(navigator.getGamepads());
    const gone = (index) => ({ index, id: "", mapping: "", connected: false, timestamp: 0,
                               axes: [], buttons: [] });
    for (const handler of handlers) {
        const plugged = handler.eventTypeString === "gamepadconnected";
        pads.forEach((pad, index) => {
            if (Boolean(pad) === plugged) {
                handler.eventListenerFunc({ gamepad: pad || gone(index), preventDefault() {} });
            }
        });
    }
});
// clang-format on

}  // namespace

// The page says here when the match begins to wait and when it goes on.
extern "C" EMSCRIPTEN_KEEPALIVE void vandrel_pads_listened(int listened) {
    ListenForPads(listened != 0);
}

// The page hands each touch over here: SDL's own touch handling would count only those on the
// canvas, where the thumbs steer from anywhere on the page. x and y are across the page's width.
extern "C" EMSCRIPTEN_KEEPALIVE void vandrel_touch(int phase, int finger, float x, float y) {
    SDL_Event event{};
    switch (static_cast<TouchPhase>(phase)) {
        case TouchPhase::Down: event.type = SDL_FINGERDOWN; break;
        case TouchPhase::Move: event.type = SDL_FINGERMOTION; break;
        case TouchPhase::Up: event.type = SDL_FINGERUP; break;
    }
    event.tfinger.timestamp = SDL_GetTicks();
    event.tfinger.touchId = PageTouch;
    event.tfinger.fingerId = finger;
    event.tfinger.x = x;
    event.tfinger.y = y;
    event.tfinger.pressure = 1;
    // Queued as it is: SDL_PushEvent would hand it to the renderer first, which takes a finger's
    // place for one on the canvas and moves it there.
    SDL_PeepEvents(&event, 1, SDL_ADDEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
}

namespace vandrel {

namespace {

// A browser's timer may fire a little before its time by the page's clock, too soon for the
// repeat it was set for; the wake comes this much later.
constexpr std::chrono::milliseconds WakeMargin{1};

}  // namespace

void Game::OpenPlatformInput(const GamepadOptions& settings) {
    input_.OpenTouch(settings);
}

void Game::Run() {
    const auto perSecond = static_cast<int>(std::chrono::seconds(1) / platform_.Interval());
    // Each picture put on a canvas costs the browser a copy and a composite.
    drawOnlyChanges_ = true;
    // The page counts the presses its match takes as well as its ticks, for whoever measures; a
    // page records no demo, whose observer would be the listener.
    if (observer_ == nullptr) {
        input_.Listen([](KeyCode, Input::Time) {
            EM_ASM(Module.presses = (Module.presses || 0) + 1;
                   if (Module.onPress) Module.onPress(););
        });
    }
    EM_ASM(if (Module.gameReady) Module.gameReady(););
    // The frame only returns: the browser's loop goes on without main's frame (the Game lives in
    // main, which the browser never leaves).
    emscripten_set_main_loop_arg(
        [](void* data) {
            if (PageWaiting()) {
                return;
            }
            Game& game = *static_cast<Game*>(data);
            const auto now = TickClock::Clock::now();
            if (game.input_.Poll(now)) {
                game.PresentIfPictureHidden();
            }
            if (!game.HandleWaiting()) {
                emscripten_cancel_main_loop();
                return;
            }
            game.Tick();
            // A held pad's repeat that falls due before the next tick wakes the game at its own
            // time, as the desktop's loop does, or the pads would repeat at most once a tick. Its
            // rate in the page, the default, is below twice the tick rate: one wake is enough.
            const auto repeat = game.input_.NextDeadline();
            if (repeat < now + game.platform_.Interval()) {
                const std::chrono::duration<double, std::milli> wait =
                    repeat - TickClock::Clock::now() + WakeMargin;
                emscripten_set_timeout(
                    [](void* data) {
                        Game& game = *static_cast<Game*>(data);
                        if (!PageWaiting() && game.input_.Poll(TickClock::Clock::now())) {
                            game.PresentIfPictureHidden();
                        }
                    },
                    wait.count(), data);
            }
            PageTicked(game.sound_ && game.sound_->Sounding());
        },
        this, perSecond, 1);
}

}  // namespace vandrel
