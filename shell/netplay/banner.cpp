/*
 * Dims the playfield and draws centred lines of text over it. Set only stores the lines and drops
 * the textures of the old ones; the next Draw wraps and renders the new ones, since textures need
 * its renderer, and later draws reuse them. If SDL_ttf does not start or the font does not open,
 * font_ stays null and Draw dims without text.
 */
#include "shell/netplay/banner.h"

#include <SDL_ttf.h>

#include "engine/constants.h"
#include "shell/netplay/banner_font.h"

namespace vandrel {

namespace {

constexpr int FontPoints = 14;
constexpr int LineGap = 6;
constexpr Uint8 DimAlpha = 160;  // of black over the playfield
constexpr SDL_Color TextColour{255, 255, 255, 255};
// Clear of the playfield's edges on either side.
constexpr int SideMargin = 8;

int TextWidth(_TTF_Font* font, const std::string& text) {
    // Stays 0 if measuring fails, so such text counts as fitting.
    int width = 0;
    TTF_SizeUTF8(font, text.c_str(), &width, nullptr);
    return width;
}

// A line too wide for the playfield, broken at its spaces; a word wider than the playfield
// alone stays whole on a line of its own.
std::vector<std::string> Wrapped(_TTF_Font* font, const std::string& line) {
    const int widest = DesignWidth - 2 * SideMargin;
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t start = 0; start < line.size();) {
        std::size_t end = line.find(' ', start);
        end = end == std::string::npos ? line.size() : end;
        const std::string word = line.substr(start, end - start);
        const std::string longer = current.empty() ? word : current + " " + word;
        // An empty current takes a word of whatever width, so no blank line comes before a word
        // that is too wide.
        if (!current.empty() && TextWidth(font, longer) > widest) {
            lines.push_back(std::move(current));
            current = word;
        } else {
            current = longer;
        }
        start = end + 1;
    }
    // The last line is still pending here; an empty input gives one empty string, which keeps its
    // row.
    lines.push_back(std::move(current));
    return lines;
}

}  // namespace

Banner::Banner() {
    started_ = TTF_Init() == 0;
    if (started_) {
        font_ = TTF_OpenFont(BannerFontFile().c_str(), FontPoints);
    }
}

Banner::~Banner() {
    textures_.clear();
    // The font must be closed while SDL_ttf is still running, so before TTF_Quit.
    if (font_ != nullptr) {
        TTF_CloseFont(font_);
    }
    if (started_) {
        TTF_Quit();
    }
}

void Banner::Set(std::vector<std::string> lines) {
    if (lines != lines_) {
        lines_ = std::move(lines);
        textures_.clear();
    }
}

void Banner::Draw(SDL_Renderer* renderer) {
    if (lines_.empty()) {
        return;
    }
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, DimAlpha);
    const SDL_Rect playfield{0, 0, DesignWidth, DesignHeight};
    SDL_RenderFillRect(renderer, &playfield);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    if (font_ == nullptr) {
        return;
    }
    if (textures_.empty()) {
        for (const std::string& given : lines_) {
            for (const std::string& line : Wrapped(font_, given)) {
                // SDL_ttf renders no text of zero width, so an empty line is drawn as a space.
                SDL_Surface* surface =
                    TTF_RenderUTF8_Blended(font_, line.empty() ? " " : line.c_str(), TextColour);
                // A failed line is kept as null: its row stays blank, and textures_ does not stay
                // empty, which would render everything again at each draw.
                textures_.emplace_back(surface ? SDL_CreateTextureFromSurface(renderer, surface)
                                               : nullptr);
                SDL_FreeSurface(surface);
            }
        }
    }
    const int lineHeight = TTF_FontLineSkip(font_) + LineGap;
    // Centres the block of wrapped rows: three rows of 23 pixels start at (DesignHeight - 69) / 2.
    int y = (DesignHeight - lineHeight * static_cast<int>(textures_.size())) / 2;
    for (const auto& texture : textures_) {
        int w = 0;
        int h = 0;
        if (texture) {
            SDL_QueryTexture(texture.get(), nullptr, nullptr, &w, &h);
            const SDL_Rect where{(DesignWidth - w) / 2, y, w, h};
            SDL_RenderCopy(renderer, texture.get(), nullptr, &where);
        }
        y += lineHeight;
    }
}

}  // namespace vandrel
