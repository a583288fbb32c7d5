#include "shell/form1.h"

#include <SDL_image.h>

#include <array>
#include <cstdio>

#include "shell/canvas.h"
#include "shell/draw_frame.h"
#include "shell/embedded_assets.h"
#include "shell/event_wait.h"
#include "shell/presentation.h"
#include "shell/probe.h"
#include "shell/tick_jolts.h"
#include "shell/video_drivers.h"
#include "shell/window_keys.h"

namespace vandrel {

namespace {

std::string Reason() {
    const char* error = SDL_GetError();
    return (error != nullptr && *error != '\0') ? std::string(error) : std::string("unknown error");
}

// The scale the window opens at: as asked, or for auto the largest whose window fits the
// display's usable area; one that does not fit is lowered to that, with a warning.
int OpeningScale(int requested) {
    if (requested == 1) {
        return 1;  // the faithful window asks the display nothing
    }
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        std::fprintf(stderr, "vandrel: cannot tell the size of the screen (%s); using scale 1\n",
                     SDL_GetError());
        return 1;
    }
    const int fits = LargestScaleWithin(usable.w, usable.h);
    if (requested != AutoScale && requested > fits) {
        std::fprintf(stderr, "vandrel: scale %d does not fit the screen (%d x %d); using %d\n",
                     requested, usable.w, usable.h, fits);
    }
    return requested == AutoScale ? fits : std::min(requested, fits);
}

Uint32 WindowFlags(const WindowOptions& options) {
    return SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI |
           (options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

}  // namespace

VideoSession::VideoSession(const std::string& preferredDriver) {
    // Left to itself SDL quietly falls back to drivers that show nothing when there is no
    // display; a window nobody can see is no window, unless the user asked for one by name.
    if (const std::optional<std::string> drivers = VisibleVideoDrivers(preferredDriver)) {
        if (drivers->empty()) {
            throw StartupError("cannot open the display: no display driver in this SDL");
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers->c_str());
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        throw StartupError("cannot open the display: " + DisplayFailure(Reason()));
    }
}

VideoSession::~VideoSession() {
    if (!leaveRunning_) {
        SDL_Quit();
    }
}

Form1::Form1(const Options& options, DemoHooks* demo)
    : windowOptions_(options.window),
      demo_(demo),
      video_(windowOptions_.driver),
      windowScale_(OpeningScale(windowOptions_.scale)),
      window_(SDL_CreateWindow("Vandrel", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                               DesignWidth * windowScale_, DesignHeight * windowScale_,
                               WindowFlags(windowOptions_)),
              &SDL_DestroyWindow),
      renderer_(nullptr, &SDL_DestroyRenderer),
      input_(match_, Keymap(options.keys)) {
    if (window_ == nullptr) {
        throw StartupError("cannot open the window: " + Reason());
    }
    // A few boxes on one small picture cost least drawn by SDL itself and handed straight to the
    // window system; OpenGL without a graphics card draws on the CPU as well, by a far heavier
    // path. SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION in the environment still decide.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
    if (renderer_ == nullptr) {
        renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
    }
    if (renderer_ == nullptr) {
        throw StartupError("cannot create the renderer: " + Reason());
    }
    probe::Renderer(renderer_.get());
    background_ = LoadPicture(embedded::BackgroundJpeg);
    blueWins_.jpeg = embedded::BlueWinsJpeg;
    redWins_.jpeg = embedded::RedWinsJpeg;
    if (SDL_Surface* icon =
            IMG_Load_RW(SDL_RWFromConstMem(embedded::IconIco.data(),
                                           static_cast<int>(embedded::IconIco.size())),
                        1)) {
        SDL_SetWindowIcon(window_.get(), icon);
        SDL_FreeSurface(icon);
    }

    match_.Load();
    if (demo_ != nullptr) {
        demo_->Loaded(ScaleWidth(), ScaleHeight());
        input_.Listen([this](KeyCode code, Input::Time) { demo_->KeyTaken(code); });
    }
    Draw();  // the window opens on the first game, never on an empty playfield
    SDL_ShowWindow(window_.get());
    probe::Shown();
    Present();  // SDL_ShowWindow returns once the window is on screen; show the game at once
    if (demo_ == nullptr || demo_->Steers()) {
        input_.OpenPads(options.gamepad);  // pads already plugged in arrive as events
    }
    probe::Pads();
    // Opening a sound device can take longer than all of the above, or hang on a sound server
    // that never answers; it goes on on its own thread, and the game does not wait for it. SDL's
    // subsystem counts are not thread-safe, so every other subsystem is up before it starts.
    sound_.emplace();
}

Form1::~Form1() {
    if (sound_ && sound_->HasDevice()) {
        probe::Audio();  // the driver's name can be read once its opening is over
    }
    // Shutting SDL down under a device still being opened would pull its state from under that
    // thread; the process ends instead, without waiting for it.
    if (sound_ && !sound_->Close()) {
        video_.LeaveRunning();
    }
}

Form1::Texture Form1::LoadPicture(std::span<const unsigned char> jpeg) const {
    Texture texture = DecodePicture(jpeg);
    if (texture == nullptr) {
        throw StartupError("cannot decode a built-in picture: " + Reason());
    }
    return texture;
}

Form1::Texture Form1::DecodePicture(std::span<const unsigned char> jpeg) const {
    return Texture(IMG_LoadTexture_RW(
        renderer_.get(), SDL_RWFromConstMem(jpeg.data(), static_cast<int>(jpeg.size())), 1));
}

void Form1::SetTimerInterval(int milliseconds) {
    interval_ = std::chrono::milliseconds(milliseconds);
}

// However large the picture is on screen, the rules play on the playfield's own pixels.
float Form1::ScaleWidth() const {
    return static_cast<float>(DesignWidth);
}

float Form1::ScaleHeight() const {
    return static_cast<float>(DesignHeight);
}

float Form1::Width() const {
    int left = 0;
    int right = 0;
    SDL_GetWindowBordersSize(window_.get(), nullptr, &left, nullptr, &right);
    return (ScaleWidth() + static_cast<float>(left + right)) * TwipsPerPixel;
}

void Form1::SetVisible(Picture picture, bool visible) {
    PictureElement& element = picture == Picture::BlueWins ? blueWins_ : redWins_;
    if (element.visible && !visible) {
        pictureHidden_ = true;
    }
    element.visible = visible;
    if (!visible) {
        element.texture.reset();
    } else if (element.texture == nullptr) {
        element.texture = DecodePicture(element.jpeg);
        if (element.texture == nullptr) {  // the game goes on without it
            std::fprintf(stderr, "vandrel: cannot decode a built-in picture: %s\n",
                         Reason().c_str());
        }
    }
}

void Form1::Timer1_Timer() {
    probe::TickStart();
    if (demo_ != nullptr && !demo_->BeforeTick(input_, Now())) {
        return;  // the demo is over: its last frame stays
    }
    tickCues_.clear();
    const BeforeTick before = Before(match_);
    crashed_ = false;
    match_.Tick();
    const TickJolts jolts = JoltsOf(before, match_, crashed_);
    if (jolts.blue || jolts.red) {
        probe::Jolts(jolts.blue, jolts.red);
    }
    if (jolts.blue) {
        input_.Rumble(Seat::Blue);
    }
    if (jolts.red) {
        input_.Rumble(Seat::Red);
    }
    if (demo_ != nullptr) {
        demo_->Ticked(Now());
    }
    Draw();
}

replay::Snapshot Form1::Now() const {
    return replay::Snapshot{match_.Blue, match_.Red, blueWins_.visible, redWins_.visible,
                            tickCues_};
}

void Form1::Draw() {
    probe::DrawStart();
    drawn_ = DrawnFrame{match_.Blue, match_.Red, ScaleWidth(), Width()};
    Present();
}

void Form1::PresentIfPictureHidden() {
    if (pictureHidden_) {
        pictureHidden_ = false;
        Present();  // a picture Enter hides goes at once, not at the next tick
    }
}

void Form1::Present() {
    // The whole frame is drawn again at every present: cheaper than drawing into a kept texture
    // and copying that, and a redraw from the same records gives the same pixels.
    SDL_Renderer* renderer = renderer_.get();
    PlaceFrameInDrawable();
    Canvas canvas(renderer, background_.get(), DarkGrey, Black);
    DrawFrame(canvas, drawn_.blue, drawn_.red, drawn_.scaleWidth, drawn_.formWidth);
    // Design order: the later element lies on top.
    for (const PictureElement* element : {&blueWins_, &redWins_}) {
        if (element->visible && element->texture != nullptr) {
            int w = 0;
            int h = 0;
            SDL_QueryTexture(element->texture.get(), nullptr, nullptr, &w, &h);
            const SDL_Rect where{0, 0, w, h};
            SDL_RenderCopy(renderer, element->texture.get(), nullptr, &where);
        }
    }
    SDL_RenderPresent(renderer);
    probe::Presented();
}

void Form1::PlaceFrameInDrawable() {
    SDL_Renderer* renderer = renderer_.get();
    int drawableWidth = 0;
    int drawableHeight = 0;
    SDL_GetRendererOutputSize(renderer, &drawableWidth, &drawableHeight);
    int windowWidth = 0;
    SDL_GetWindowSize(window_.get(), &windowWidth, nullptr);
    // A drawable larger than the window (a desktop scale of 2) has that many pixels to each of
    // the window's, and the frame fills it crisply at that many times the window's scale.
    const int density = std::max(1, drawableWidth / std::max(1, windowWidth));
    const bool fullscreen = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) != 0;
    const Viewport frame =
        PlaceFrame(drawableWidth, drawableHeight, fullscreen, windowScale_ * density);
    AimAtFrame(renderer, frame);
}

void Form1::ToggleFullscreen() {
    const bool fullscreen = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) != 0;
    // SDL keeps the window's own size and place, and gives them back on the way out.
    SDL_SetWindowFullscreen(window_.get(), fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    Present();
}

bool Form1::HandleEvent(const SDL_Event& event) {
    // In a playback the keys and pads do not steer, and Escape ends it.
    const bool steering = demo_ == nullptr || demo_->Steers();
    switch (event.type) {
        case SDL_QUIT: return false;
        case SDL_KEYDOWN:
            probe::KeyDown(event.key.timestamp);
            if (IsFullscreenToggle(event.key.keysym)) {
                if (event.key.repeat == 0) {
                    ToggleFullscreen();
                }
                break;
            }
            if (!steering) {
                return event.key.keysym.sym != SDLK_ESCAPE;
            }
            if (input_.HandleEvent(event, TickClock::Clock::now())) {
                PresentIfPictureHidden();
            }
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                Present();
            }
            break;
        default:
            if (steering && input_.HandleEvent(event, TickClock::Clock::now())) {
                PresentIfPictureHidden();
            }
            break;
    }
    return true;
}

void Form1::Run() {
    // Events are handled in batches of those already waiting, so a flood of keys cannot hold a
    // tick back: the loop looks at the clock again after each batch.
    const auto handleWaiting = [this] {
        SDL_PumpEvents();
        std::array<SDL_Event, 256> waiting;
        const int count = SDL_PeepEvents(waiting.data(), static_cast<int>(waiting.size()),
                                         SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        for (int i = 0; i < count; ++i) {
            if (!HandleEvent(waiting[static_cast<std::size_t>(i)])) {
                return false;
            }
        }
        return true;
    };
    const EventWait events(window_.get());
    clock_.Start(TickClock::Clock::now(), interval_);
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
                if (!handleWaiting()) {
                    return;
                }
                if (clock_.Due(now)) {
                    // Counted from when it fell due: ticks that fall due while this one runs
                    // make one more tick as soon as it ends.
                    clock_.Advance(now);
                    Timer1_Timer();
                }
                break;
            case WaitPlan::Step::WaitForEvents:
                if (events.Wait(plan) && !handleWaiting()) {
                    return;
                }
                break;
            case WaitPlan::Step::SleepToDeadline: SleepUntil(plan.deadline); break;
        }
    }
}

}  // namespace vandrel
