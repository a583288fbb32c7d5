// The game's loop on a desktop: it waits for events, sleeps to the next tick's deadline and
// runs each tick when it falls due, on the tick clock's fixed grid.
#include "shell/app/game.h"
#include "shell/loop/event_wait.h"

namespace vandrel {

void Game::OpenPlatformInput(const GamepadOptions&) {}

void Game::Run() {
    const EventWait events(window_.Window());
    clock_.Start(TickClock::Clock::now(), platform_.Interval());
    for (;;) {
        const auto now = TickClock::Clock::now();
        const WaitPlan plan =
            PlanWait(now, {clock_.NextTick(), input_.NextDeadline()}, events.Timing());
        switch (plan.step) {
            case WaitPlan::Step::Due:
                // The pads are read first, so that their presses count in the tick as well.
                if (input_.Poll(now)) {
                    PresentIfPictureHidden();
                }
                // Keys already waiting when the tick falls due still count in it.
                if (!HandleWaiting()) {
                    return;
                }
                if (clock_.Due(now)) {
                    // Counted from when it fell due: ticks that fall due while this one runs
                    // make one more tick as soon as it ends.
                    clock_.Advance(now);
                    Tick();
                }
                break;
            case WaitPlan::Step::WaitForEvents:
                if (events.Wait(plan) && !HandleWaiting()) {
                    return;
                }
                break;
            case WaitPlan::Step::SleepToDeadline: SleepUntil(plan.deadline); break;
        }
    }
}

}  // namespace vandrel
