#include "shell/video/game_window.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "engine/constants.h"
#include "shell/video/canvas.h"
#include "shell/video/desktop_scale.h"
#include "shell/video/draw_frame.h"
#include "shell/video/embedded_assets.h"
#include "shell/video/frame_placement.h"
#include "shell/video/video_session.h"

namespace vandrel {

namespace {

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
    // In the desktop's pixels, as the scale is: a desktop scaled by 2 has half as many.
    const int desktop = DesktopScale(0);
    usable.w /= desktop;
    usable.h /= desktop;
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

GameWindow::GameWindow(const WindowOptions& options)
    : windowScale_(OpeningScale(options.scale)),
      window_(SDL_CreateWindow("Vandrel", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                               DesignWidth * windowScale_ * DesktopScale(0),
                               DesignHeight * windowScale_ * DesktopScale(0), WindowFlags(options)),
              &SDL_DestroyWindow),
      renderer_(nullptr, &SDL_DestroyRenderer) {
    if (window_ == nullptr) {
        throw StartupError("cannot open the window: " + SdlReason());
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
        throw StartupError("cannot create the renderer: " + SdlReason());
    }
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
}

GameWindow::Texture GameWindow::LoadPicture(std::span<const unsigned char> jpeg) const {
    Texture texture = DecodePicture(jpeg);
    if (texture == nullptr) {
        throw StartupError("cannot decode a built-in picture: " + SdlReason());
    }
    return texture;
}

GameWindow::Texture GameWindow::DecodePicture(std::span<const unsigned char> jpeg) const {
    return Texture(IMG_LoadTexture_RW(
        renderer_.get(), SDL_RWFromConstMem(jpeg.data(), static_cast<int>(jpeg.size())), 1));
}

float GameWindow::OuterWidth() const {
    int left = 0;
    int right = 0;
    SDL_GetWindowBordersSize(window_.get(), nullptr, &left, nullptr, &right);
    return static_cast<float>(DesignWidth + left + right) * TwipsPerPixel;
}

void GameWindow::TakeFrame(const Player& blue, const Player& red) {
    const DrawnFrame frame{blue, red, OuterWidth()};
    if (drawn_ != frame) {
        drawn_ = frame;
        changed_ = true;
    }
}

void GameWindow::SetVisible(Picture picture, bool visible) {
    PictureElement& element = picture == Picture::BlueWins ? blueWins_ : redWins_;
    if (element.visible && !visible) {
        pictureHidden_ = true;
    }
    changed_ = changed_ || element.visible != visible;
    element.visible = visible;
    if (!visible) {
        element.texture.reset();
    } else if (element.texture == nullptr) {
        element.texture = DecodePicture(element.jpeg);
        if (element.texture == nullptr) {  // the game goes on without it
            std::fprintf(stderr, "vandrel: cannot decode a built-in picture: %s\n",
                         SdlReason().c_str());
        }
    }
}

bool GameWindow::TakePictureHidden() {
    return std::exchange(pictureHidden_, false);
}

void GameWindow::Present() {
    // The whole frame is drawn again at every present: cheaper than drawing into a kept texture
    // and copying that, and a redraw from the same records gives the same pixels.
    SDL_Renderer* renderer = renderer_.get();
    PlaceFrameInDrawable();
    Canvas canvas(renderer, background_.get(), DarkGrey, Black);
    if (drawn_) {
        DrawFrame(canvas, drawn_->blue, drawn_->red, static_cast<float>(DesignWidth),
                  drawn_->outerWidth);
    } else {
        canvas.Erase();
    }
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
    if (overlay_ != nullptr) {
        overlay_->Draw(renderer);
    }
    SDL_RenderPresent(renderer);
    changed_ = false;
}

void GameWindow::PlaceFrameInDrawable() {
    SDL_Renderer* renderer = renderer_.get();
    int drawableWidth = 0;
    int drawableHeight = 0;
    SDL_GetRendererOutputSize(renderer, &drawableWidth, &drawableHeight);
    int windowWidth = 0;
    SDL_GetWindowSize(window_.get(), &windowWidth, nullptr);
    // A drawable larger than the window (a desktop scale of 2) has that many pixels to each of
    // the window's, and the frame fills it crisply at that many times the window's scale; on
    // Windows the window is as large as its drawable, and its monitor says how much larger.
    const int density = std::max({1, drawableWidth / std::max(1, windowWidth),
                                  DesktopScale(SDL_GetWindowDisplayIndex(window_.get()))});
    const Viewport frame =
        PlaceFrame(drawableWidth, drawableHeight, Fullscreen(), windowScale_ * density);
    AimAtFrame(renderer, frame);
}

bool GameWindow::Fullscreen() const {
    return (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) != 0;
}

void GameWindow::ToggleFullscreen() {
    // SDL keeps the window's own size and place, and gives them back on the way out.
    SDL_SetWindowFullscreen(window_.get(), Fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool GameWindow::LeaveFullscreen() {
    if (!Fullscreen()) {
        return false;
    }
    ToggleFullscreen();
    return true;
}

}  // namespace vandrel
