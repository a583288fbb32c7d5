#pragma once

#include <SDL.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>

#include "engine/platform.h"
#include "engine/player.h"
#include "shell/video/overlay.h"
#include "shell/video/window_options.h"

namespace vandrel {

// The game's one window with its renderer: the playfield's frame and the winner pictures on it,
// at the scale the options ask for, in a window or fullscreen.
class GameWindow {
  public:
    // Opens the window hidden, with its renderer, its background and its icon. Throws
    // StartupError.
    explicit GameWindow(const WindowOptions& options);
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    SDL_Window* Window() const { return window_.get(); }
    SDL_Renderer* Renderer() const { return renderer_.get(); }
    void Show() { SDL_ShowWindow(window_.get()); }

    // Takes the blocks and the health bars as they are now for the frame.
    void TakeFrame(const Player& blue, const Player& red);
    void SetVisible(Picture picture, bool visible);
    bool Visible(Picture picture) const { return Element(picture).visible; }
    // Whether a shown winner picture was hidden since the last call.
    bool TakePictureHidden();
    // Draws the frame last taken and the shown pictures, and puts them on the screen.
    void Present();
    // Whether the frame last taken, the pictures or the banner differ from what the last
    // Present showed.
    bool Changed() const { return changed_; }
    // Into fullscreen or out of it; the next Present shows the frame in its new place.
    void ToggleFullscreen();
    // Out of fullscreen, as ToggleFullscreen; false, and nothing done, in a window.
    bool LeaveFullscreen();
    // Drawn over the frame from the next Present on; nullptr for nothing. It must stay until
    // replaced, and go before the window, since it may hold the renderer's textures.
    void SetOverlay(Overlay* overlay) {
        overlay_ = overlay;
        changed_ = true;
    }
    void SetTitle(const std::string& title) { SDL_SetWindowTitle(window_.get(), title.c_str()); }

  private:
    struct TextureDeleter {
        void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
    };
    using Texture = std::unique_ptr<SDL_Texture, TextureDeleter>;
    // A winner's picture, decoded only while it shows: most of the time neither does, and the
    // two would hold 540 KiB of pixels.
    struct PictureElement {
        std::span<const unsigned char> jpeg;
        Texture texture;
        bool visible = false;
    };

    // What the last frame showed, so that it can be shown again with pictures coming and going
    // while the match has moved on (Enter places the blocks anew before the next tick).
    struct DrawnFrame {
        Player blue;
        Player red;
        float outerWidth = 0;

        // The same picture: a block's speed is not drawn.
        bool operator==(const DrawnFrame& other) const {
            const auto shown = [](const Player& p) { return std::tuple(p.X, p.Y, p.Health); };
            return shown(blue) == shown(other.blue) && shown(red) == shown(other.red) &&
                   outerWidth == other.outerWidth;
        }
    };

    const PictureElement& Element(Picture picture) const {
        return picture == Picture::BlueWins ? blueWins_ : redWins_;
    }
    bool Fullscreen() const;
    // The window's outer width in twips, the far end of the strip line (see draw_frame.h).
    float OuterWidth() const;
    // Points the drawing at where the frame lands in the drawable, and at its scale; blackens
    // the rest of the drawable.
    void PlaceFrameInDrawable();
    Texture LoadPicture(std::span<const unsigned char> jpeg) const;    // throws StartupError
    Texture DecodePicture(std::span<const unsigned char> jpeg) const;  // null if it cannot

    int windowScale_;  // the window's inner size is this many times the playfield's
    std::unique_ptr<SDL_Window, decltype(&SDL_DestroyWindow)> window_;
    std::unique_ptr<SDL_Renderer, decltype(&SDL_DestroyRenderer)> renderer_;
    Texture background_;
    // None before the first frame: online the window waits for a match with no blocks to show.
    std::optional<DrawnFrame> drawn_;
    PictureElement blueWins_;
    PictureElement redWins_;
    bool pictureHidden_ = false;
    bool changed_ = true;
    Overlay* overlay_ = nullptr;
};

}  // namespace vandrel
