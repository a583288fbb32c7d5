#include "shell/form1.h"

#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <thread>

#include "shell/canvas.h"
#include "shell/draw_frame.h"
#include "shell/embedded_assets.h"
#include "shell/key_translate.h"
#include "shell/presentation.h"
#include "shell/probe.h"
#include "shell/video_drivers.h"
#include "shell/window_keys.h"

namespace vandrel {

namespace {

// How often the last stretch before a tick looks for events.
constexpr std::chrono::microseconds LastStretchStep{250};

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
    SDL_Quit();
}

Form1::Form1(const Options& options)
    : windowOptions_(options.window),
      video_(windowOptions_.driver),
      windowScale_(OpeningScale(windowOptions_.scale)),
      window_(SDL_CreateWindow("Vandrel", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                               DesignWidth * windowScale_, DesignHeight * windowScale_,
                               WindowFlags(windowOptions_)),
              &SDL_DestroyWindow),
      renderer_(nullptr, &SDL_DestroyRenderer) {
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
    blueWins_.texture = LoadPicture(embedded::BlueWinsJpeg);
    redWins_.texture = LoadPicture(embedded::RedWinsJpeg);
    if (SDL_Surface* icon =
            IMG_Load_RW(SDL_RWFromConstMem(embedded::IconIco.data(),
                                           static_cast<int>(embedded::IconIco.size())),
                        1)) {
        SDL_SetWindowIcon(window_.get(), icon);
        SDL_FreeSurface(icon);
    }

    match_.Load();
    Draw();  // the window opens on the first game, never on an empty playfield
    SDL_ShowWindow(window_.get());
    probe::Shown();
    Present();  // SDL_ShowWindow returns once the window is on screen; show the game at once
    // Opening a sound device can take longer than all of the above, and the first cue comes at
    // a tick at the earliest, so the window does not wait for it.
    sound_.emplace();
    probe::Audio();
}

Form1::~Form1() = default;

Form1::Texture Form1::LoadPicture(std::span<const unsigned char> jpeg) const {
    Texture texture(IMG_LoadTexture_RW(
        renderer_.get(), SDL_RWFromConstMem(jpeg.data(), static_cast<int>(jpeg.size())), 1));
    if (texture == nullptr) {
        throw StartupError("cannot decode a built-in picture: " + Reason());
    }
    return texture;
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
}

void Form1::Timer1_Timer() {
    probe::TickStart();
    match_.Tick();
    Draw();
}

void Form1::Draw() {
    probe::DrawStart();
    drawn_ = DrawnFrame{match_.Blue, match_.Red, ScaleWidth(), Width()};
    Present();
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
        if (element->visible) {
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
            // Automatic repeats count as presses: holding a key keeps pushing.
            if (const auto code = TranslateKey(event.key.keysym)) {
                match_.KeyDown(*code);
                if (pictureHidden_) {
                    pictureHidden_ = false;
                    Present();  // a picture Enter hides goes at once, not at the next tick
                }
            }
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                Present();
            }
            break;
        default: break;
    }
    return true;
}

void Form1::Run() {
    using namespace std::chrono;
    clock_.Start(TickClock::Clock::now(), interval_);
    for (;;) {
        auto now = TickClock::Clock::now();
        if (clock_.Due(now)) {
            // Keys already waiting when the tick falls due still count in it. Only those: the
            // queue is not refilled here, so a flood of keys cannot hold the tick back.
            std::array<SDL_Event, 256> waiting;
            const int count = SDL_PeepEvents(waiting.data(), static_cast<int>(waiting.size()),
                                             SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
            for (int i = 0; i < count; ++i) {
                if (!HandleEvent(waiting[static_cast<std::size_t>(i)])) {
                    return;
                }
            }
            Timer1_Timer();
            clock_.Advance(TickClock::Clock::now());
            continue;
        }
        // SDL waits in whole milliseconds and can overrun by one when other window-system
        // traffic wakes it, so it is asked to return a millisecond early; the last stretch is
        // polled in short sleeps, so a tick is not late and a key pressed then still makes it.
        SDL_Event event;
        bool got = false;
        const auto next = clock_.NextTick();
        const auto remaining = next - now;
        if (remaining >= milliseconds(2)) {
            const auto wait = duration_cast<milliseconds>(remaining) - milliseconds(1);
            got = SDL_WaitEventTimeout(&event, static_cast<int>(wait.count())) != 0;
        } else if (SDL_PollEvent(&event) != 0) {
            got = true;
        } else {
            std::this_thread::sleep_until(std::min(next, now + LastStretchStep));
        }
        if (got && !HandleEvent(event)) {
            return;
        }
    }
}

}  // namespace vandrel
