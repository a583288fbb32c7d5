#pragma once

#include <SDL.h>

#include <array>
#include <cstddef>

namespace vandrel {

// Takes the events of SDL's queue whose types lie from first to last, in order, handing each to
// handle; the others stay queued for the window's loop.
template <typename Handle>
void TakeQueuedEvents(Uint32 first, Uint32 last, Handle handle) {
    constexpr std::size_t AtATime = 64;
    std::array<SDL_Event, AtATime> events;
    int count = 0;
    do {
        count = SDL_PeepEvents(events.data(), static_cast<int>(events.size()), SDL_GETEVENT, first,
                               last);
        for (int i = 0; i < count; ++i) {
            handle(events[static_cast<std::size_t>(i)]);
        }
    } while (count == static_cast<int>(events.size()));
}

}  // namespace vandrel
