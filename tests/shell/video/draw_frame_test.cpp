// Frames drawn by SDL's software renderer into a plain surface: no window and no display.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/constants.h"
#include "engine/player.h"
#include "shell/video/canvas.h"
#include "shell/video/draw_frame.h"

namespace vandrel {
namespace {

// A uniform picture, so every pixel the frame leaves alone has one known colour.
constexpr Colour Picture = 0x00336699;

// Covers columns x to x + w - 1 and rows y to y + h - 1, so {5, 4, 26, 1} is the single row 4 from
// column 5 to column 30. It may lie partly or wholly outside the image.
struct Rect {
    int x, y, w, h;
};

// What the surface should hold, painted with integer rectangles in the documented box
// convention, independently of Canvas's float rounding.
class Image {
  public:
    // Pixels are stored row by row, with (x, y) at index y * w + x.
    Image(int width, int height, Colour fill) : w_(width), h_(height), px_(width * height, fill) {}

    int Width() const { return w_; }
    int Height() const { return h_; }
    // Unlike Set, this does no range check, so callers must keep x and y inside the image.
    Colour At(int x, int y) const { return px_[static_cast<std::size_t>(y * w_ + x)]; }
    // Pixels outside the image are dropped silently. Expected frames rely on this for blocks that
    // hang over an edge and for the bars, whose top row is y = -1.
    void Set(int x, int y, Colour c) {
        if (x >= 0 && x < w_ && y >= 0 && y < h_) {
            px_[static_cast<std::size_t>(y * w_ + x)] = c;
        }
    }
    void Fill(Rect r, Colour c) {
        for (int y = r.y; y < r.y + r.h; ++y) {
            for (int x = r.x; x < r.x + r.w; ++x) {
                Set(x, y, c);
            }
        }
    }
    // A filled box followed by its black outline, as every box of the frame is drawn.
    void OutlinedBox(Rect r, Colour fill) {
        Fill(r, fill);
        // Without this return an empty box would still leave marks: with w = 0 and h = 21, the two
        // side strips below are each one pixel wide whatever w is.
        if (r.w <= 0 || r.h <= 0) {
            return;
        }
        // The four strips lie inside the rectangle, so an 18 by 18 box keeps a 16 by 16 interior
        // of the fill colour.
        Fill({r.x, r.y, r.w, 1}, Black);
        Fill({r.x, r.y + r.h - 1, r.w, 1}, Black);
        Fill({r.x, r.y, 1, r.h}, Black);
        Fill({r.x + r.w - 1, r.y, 1, r.h}, Black);
    }
    std::vector<Colour>& Pixels() { return px_; }

  private:
    int w_;
    int h_;
    std::vector<Colour> px_;
};

// The whole expected frame: picture, blocks, strip line, then the bars from y = -1 to 20.
Image ExpectedFrame(int width, int height, std::optional<Rect> blue, std::optional<Rect> red,
                    int blueHealth, int redHealth, int scaleWidth) {
    // Later shapes overwrite earlier ones, so the painting order is part of the expectation: Red
    // over Blue, then the strip line and the bars over both blocks.
    Image image(width, height, Picture);
    if (blue) {
        image.OutlinedBox(*blue, PureBlue);
    }
    if (red) {
        image.OutlinedBox(*red, PureRed);
    }
    image.Fill({0, 20, width, 1}, Black);
    if (blueHealth > 0) {
        // Height 21 from y = -1 ends at row 19, directly above the strip line in row 20. The top
        // outline falls in row -1 and is clipped, so the visible bar has black left, right and
        // bottom edges only.
        image.OutlinedBox({0, -1, blueHealth, 21}, PureBlue);
    }
    if (redHealth > 0) {
        // The bar ends at the right edge of the scale: width 500 and health 120 give columns 380
        // to 499.
        image.OutlinedBox({scaleWidth - redHealth, -1, redHealth, 21}, PureRed);
    }
    return image;
}

std::string Hex(Colour c) {
    std::ostringstream out;
    out << "0x" << std::hex << c;
    return out.str();
}

// Every pixel compared; the first few differences are named so a failure shows where it is.
::testing::AssertionResult SameImage(const Image& expected, const Image& actual) {
    int differences = 0;
    std::ostringstream report;
    // The loops are bounded by the expected image and At does no range check, so both images must
    // have the same size.
    for (int y = 0; y < expected.Height(); ++y) {
        for (int x = 0; x < expected.Width(); ++x) {
            if (expected.At(x, y) != actual.At(x, y)) {
                // The count goes on past eight, so the failure message gives the full total while
                // listing only the first eight pixels in row order.
                if (++differences <= 8) {
                    report << " (" << x << "," << y << ") expected " << Hex(expected.At(x, y))
                           << " got " << Hex(actual.At(x, y)) << ";";
                }
            }
        }
    }
    if (differences == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << differences << " pixels differ:" << report.str();
}

// An offscreen surface with a software renderer and a uniform background picture.
class Offscreen {
  public:
    // The order matters: the renderer draws into the surface, and the texture is created from the
    // renderer. A picture width of 0 leaves picture_ null, which gives a canvas without a picture.
    Offscreen(int width, int height, int pictureWidth, int pictureHeight) {
        surface_.reset(
            SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888));
        EXPECT_NE(surface_, nullptr) << SDL_GetError();
        renderer_.reset(SDL_CreateSoftwareRenderer(surface_.get()));
        EXPECT_NE(renderer_, nullptr) << SDL_GetError();
        if (pictureWidth > 0) {
            picture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                             SDL_TEXTUREACCESS_STATIC, pictureWidth,
                                             pictureHeight));
            EXPECT_NE(picture_, nullptr) << SDL_GetError();
            const std::vector<Uint32> pixels(
                static_cast<std::size_t>(pictureWidth) * static_cast<std::size_t>(pictureHeight),
                ToPixel(Picture));
            // The pitch is the length of one row in bytes, hence four times the width.
            SDL_UpdateTexture(picture_.get(), nullptr, pixels.data(),
                              pictureWidth * static_cast<int>(sizeof(Uint32)));
        }
    }
    explicit Offscreen(int width = DesignWidth, int height = DesignHeight)
        : Offscreen(width, height, width, height) {}

    // The canvas gets plain pointers while ownership stays here, so this object must outlive the
    // canvas. The tests ensure it by declaring the screen before the canvas.
    Canvas MakeCanvas(Colour foreColour = Black) {
        return Canvas(renderer_.get(), picture_.get(), DarkGrey, foreColour);
    }

    // Reading back flushes the renderer's batched drawing.
    Image Read() {
        Image image(surface_->w, surface_->h, 0);
        std::vector<Uint32> pixels(image.Pixels().size());
        // The null rectangle means the whole target. SDL delivers the pixels in the requested
        // format, with rows packed at four bytes a pixel to match the vector.
        EXPECT_EQ(SDL_RenderReadPixels(renderer_.get(), nullptr, SDL_PIXELFORMAT_RGB888,
                                       pixels.data(), surface_->w * 4),
                  0)
            << SDL_GetError();
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            image.Pixels()[i] = FromPixel(pixels[i]);
        }
        return image;
    }

    // 0x00BBGGRR to and from SDL's 0x00RRGGBB.
    static Uint32 ToPixel(Colour c) {
        // Swaps the lowest and third bytes and keeps the middle one: Picture, 0x00336699, becomes
        // 0x00996633. The top byte is discarded.
        return ((c & 0xFFU) << 16U) | (c & 0xFF00U) | ((c >> 16U) & 0xFFU);
    }
    static Colour FromPixel(Uint32 p) {
        return ((p >> 16U) & 0xFFU) | (p & 0xFF00U) | ((p & 0xFFU) << 16U);
    }

  private:
    // One deleter type with three overloads serves all three pointers; unique_ptr does not call it
    // for a null pointer, such as an absent picture.
    struct Free {
        void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
        void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
        void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
    };
    // Members are destroyed in reverse order of declaration: texture, renderer, surface. Keep this
    // order, because destroying an SDL renderer also frees its textures, and the renderer still
    // refers to the surface.
    std::unique_ptr<SDL_Surface, Free> surface_;
    std::unique_ptr<SDL_Renderer, Free> renderer_;
    std::unique_ptr<SDL_Texture, Free> picture_;
};

// The default health of 200 gives a bar 200 pixels long, the length the block tests expect on both
// sides.
Player At(float x, float y, std::int16_t health = 200) {
    Player p;
    p.X = x;
    p.Y = y;
    p.Health = health;
    return p;
}

// --- Canvas ---------------------------------------------------------------------------------

TEST(Canvas, ColourIsBlueGreenRedFromTheTopByte) {
    struct Case {
        Colour colour;
        Uint8 r, g, b;
    };
    for (const Case c :
         {Case{PureBlue, 0, 0, 255}, Case{PureRed, 255, 0, 0}, Case{0x0000FF00, 0, 255, 0},
          Case{0x00123456, 0x56, 0x34, 0x12}, Case{DarkGrey, 64, 64, 64}}) {
        Offscreen screen(8, 8, 0, 0);
        Canvas canvas = screen.MakeCanvas();
        canvas.FilledBox(0, 0, 8, 8, c.colour);
        // ToPixel undoes the FromPixel inside Read, so the check is against SDL's own layout:
        // 0x00123456 must arrive as 0x00563412.
        const Uint32 pixel = Offscreen::ToPixel(screen.Read().At(4, 4));
        EXPECT_EQ(pixel, (Uint32{c.r} << 16U) | (Uint32{c.g} << 8U) | c.b) << Hex(c.colour);
    }
}

TEST(Canvas, LineWithoutColourTakesTheForegroundColourAndIncludesBothEnds) {
    constexpr Colour Green = 0x0000FF00;
    Offscreen screen(40, 10);
    Canvas canvas = screen.MakeCanvas(Green);
    canvas.Erase();
    canvas.Line(5, 4, 30, 4);
    Image expected(40, 10, Picture);
    // Columns 5 to 30 with both ends counted make 26 pixels.
    expected.Fill({5, 4, 26, 1}, Green);
    EXPECT_TRUE(SameImage(expected, screen.Read()));
}

// First corner inclusive, second exclusive, each rounded to the nearest pixel edge: an 18-pixel
// box stays 18 pixels wide wherever it lies between pixels.
TEST(Canvas, BoxCoversFirstCornerUpToButNotIncludingTheSecond) {
    struct Case {
        float x;
        std::optional<int> left;  // nothing where a half pixel may round either way
    };
    // Both edges round alike: 10.4 and 28.4 give 10 and 28, 10.6 and 28.6 give 11 and 29. At 10.5
    // the edges may become 10 and 28 or 11 and 29, and the width is 18 either way.
    for (const Case c : {Case{10, 10}, Case{10.25F, 10}, Case{10.4F, 10}, Case{10.5F, {}},
                         Case{10.6F, 11}, Case{10.75F, 11}, Case{-0.3F, 0}}) {
        SCOPED_TRACE(c.x);
        Offscreen screen(60, 40);
        Canvas canvas = screen.MakeCanvas();
        canvas.Erase();
        canvas.FilledBox(c.x, 7, c.x + 18, 7 + 18, PureRed);
        canvas.Box(c.x, 7, c.x + 18, 7 + 18, Black);
        const Image image = screen.Read();

        std::vector<int> columns;
        for (int x = 0; x < image.Width(); ++x) {
            // Row 16 runs through the middle of the box, which covers rows 7 to 24, so outline and
            // fill both count as box columns.
            if (image.At(x, 16) != Picture) {
                columns.push_back(x);
            }
        }
        // Must stay an ASSERT: front() below needs a non-empty vector.
        ASSERT_EQ(columns.size(), 18U);
        const int left = columns.front();
        if (c.left) {
            EXPECT_EQ(left, *c.left);
        } else {
            EXPECT_TRUE(left == 10 || left == 11) << left;
        }
        // Built at the measured left edge, so the full comparison also works for the case where
        // two positions are allowed.
        Image expected(60, 40, Picture);
        expected.OutlinedBox({left, 7, 18, 18}, PureRed);
        EXPECT_TRUE(SameImage(expected, image));
    }
}

TEST(Canvas, EraseShowsTheBackgroundColourBeyondThePicture) {
    Offscreen screen(50, 40, 20, 10);
    Canvas canvas = screen.MakeCanvas();
    // Painting everything red first shows that Erase covers the area outside the 20 by 10 picture
    // as well as the picture itself.
    canvas.FilledBox(0, 0, 50, 40, PureRed);
    canvas.Erase();
    Image expected(50, 40, DarkGrey);
    expected.Fill({0, 0, 20, 10}, Picture);
    EXPECT_TRUE(SameImage(expected, screen.Read()));
}

// --- DrawFrame ------------------------------------------------------------------------------

TEST(DrawFrame, BlocksAreFilledAndOutlinedEighteenPixelsSquare) {
    Offscreen screen;
    Canvas canvas = screen.MakeCanvas();
    DrawFrame(canvas, At(100, 200), At(300, 150), DesignWidth, DesignOuterWidth);
    const Image image = screen.Read();
    EXPECT_TRUE(SameImage(ExpectedFrame(DesignWidth, DesignHeight, Rect{100, 200, 18, 18},
                                        Rect{300, 150, 18, 18}, 200, 200, DesignWidth),
                          image));
    // The same, spelled out at the edges of Blue's block.
    EXPECT_EQ(image.At(100, 200), Black);
    // The far corner is 100 + 18 - 1 = 117 and 200 + 18 - 1 = 217; column 118 and row 218 are the
    // first ones outside the block.
    EXPECT_EQ(image.At(117, 217), Black);
    EXPECT_EQ(image.At(101, 201), PureBlue);
    EXPECT_EQ(image.At(116, 216), PureBlue);
    EXPECT_EQ(image.At(118, 210), Picture);
    EXPECT_EQ(image.At(110, 218), Picture);
}

// The blocks share columns 109 to 117 and rows 105 to 117, where both Red's fill and its outline
// must win.
TEST(DrawFrame, RedLiesOverBlueWhereTheyOverlap) {
    Offscreen screen;
    Canvas canvas = screen.MakeCanvas();
    DrawFrame(canvas, At(100, 100), At(109, 105), DesignWidth, DesignOuterWidth);
    const Image image = screen.Read();
    EXPECT_TRUE(SameImage(ExpectedFrame(DesignWidth, DesignHeight, Rect{100, 100, 18, 18},
                                        Rect{109, 105, 18, 18}, 200, 200, DesignWidth),
                          image));
    EXPECT_EQ(image.At(112, 110), PureRed);  // inside both blocks
    EXPECT_EQ(image.At(109, 110), Black);    // Red's left outline across Blue's fill
}

TEST(DrawFrame, StripLineIsBlackAcrossTheWholeWidth) {
    Offscreen screen;
    Canvas canvas = screen.MakeCanvas();
    DrawFrame(canvas, At(100, 200), At(300, 150), DesignWidth, DesignOuterWidth);
    const Image image = screen.Read();
    for (int x = 0; x < DesignWidth; ++x) {
        ASSERT_EQ(image.At(x, 20), Black) << x;
    }
}

TEST(DrawFrame, StripAndBarsCoverABlockInsideTheStrip) {
    struct Case {
        const char* what;
        float x, y;
    };
    // Under Blue's bar, under Red's bar, and in the gap between them across the strip line.
    for (const Case c : {Case{"under the blue bar", 150, 5}, Case{"under the red bar", 300, 0},
                         Case{"in the gap", 208, 10}}) {
        SCOPED_TRACE(c.what);
        Offscreen screen;
        Canvas canvas = screen.MakeCanvas();
        DrawFrame(canvas, At(20, 300), At(c.x, c.y), DesignWidth, DesignOuterWidth);
        const Image image = screen.Read();
        const int x = static_cast<int>(c.x);
        const int y = static_cast<int>(c.y);
        EXPECT_TRUE(SameImage(ExpectedFrame(DesignWidth, DesignHeight, Rect{20, 300, 18, 18},
                                            Rect{x, y, 18, 18}, 200, 200, DesignWidth),
                              image));
        EXPECT_EQ(image.At(x + 9, 20), Black);
    }
}

// Blue's bar grows from x = 0, Red's from the right edge; no bar at all at 0 or below.
TEST(DrawFrame, HealthBarLengths) {
    struct Case {
        std::int16_t blue, red;
        int width;
    };
    // The cases include bars of one and two pixels, which are all outline, the lowest 16-bit
    // health, and a width of 500 to show that Red's bar follows the width passed in.
    for (const Case c :
         {Case{200, 200, DesignWidth}, Case{37, 37, DesignWidth}, Case{200, 37, DesignWidth},
          Case{1, 2, DesignWidth}, Case{0, 0, DesignWidth}, Case{-20, -1, DesignWidth},
          Case{-32768, -32768, DesignWidth}, Case{37, 200, 500}, Case{0, 120, 500}}) {
        SCOPED_TRACE(::testing::Message() << c.blue << " " << c.red << " at " << c.width);
        Offscreen screen(c.width, DesignHeight);
        Canvas canvas = screen.MakeCanvas();
        DrawFrame(canvas, At(100, 200, c.blue), At(300, 150, c.red), static_cast<float>(c.width),
                  DesignOuterWidth);
        const Image image = screen.Read();
        EXPECT_TRUE(SameImage(ExpectedFrame(c.width, DesignHeight, Rect{100, 200, 18, 18},
                                            Rect{300, 150, 18, 18}, c.blue, c.red, c.width),
                              image));
        // Row 10 crosses both bars: Blue's covers [0, health), Red's [width - health, width).
        int blueEnd = 0;
        // Scans inward until the first background pixel; health 37 leaves columns 0 to 36 covered
        // and stops at 37. The blocks start at rows 150 and 200, so they cannot disturb row 10.
        // The width check keeps At in range.
        while (blueEnd < c.width && image.At(blueEnd, 10) != Picture) {
            ++blueEnd;
        }
        int redStart = c.width;
        while (redStart > 0 && image.At(redStart - 1, 10) != Picture) {
            --redStart;
        }
        // Health below zero must look the same as zero: -20 expects a length of 0.
        EXPECT_EQ(blueEnd, std::max(0, static_cast<int>(c.blue)));
        EXPECT_EQ(c.width - redStart, std::max(0, static_cast<int>(c.red)));
    }
}

TEST(DrawFrame, BlockPartlyOutsideThePlayfieldIsClipped) {
    struct Case {
        float blueX, blueY, redX, redY;
    };
    // At x = -9 columns 0 to 8 remain visible, without the left outline. At x = -17 only the right
    // outline shows, in column 0, and at DesignHeight - 1 only the top one. Blocks at -30,
    // DesignWidth + 5 and DesignHeight lie wholly outside and must leave no trace.
    for (const Case c :
         {Case{-9, 100, DesignWidth - 9, DesignHeight - 9}, Case{100, DesignHeight - 1, -17, 300},
          Case{-30, 100, DesignWidth + 5, 300}, Case{200, -30, 250, DesignHeight}}) {
        SCOPED_TRACE(::testing::Message()
                     << c.blueX << "," << c.blueY << " " << c.redX << "," << c.redY);
        Offscreen screen;
        Canvas canvas = screen.MakeCanvas();
        DrawFrame(canvas, At(c.blueX, c.blueY), At(c.redX, c.redY), DesignWidth, DesignOuterWidth);
        EXPECT_TRUE(SameImage(
            ExpectedFrame(DesignWidth, DesignHeight,
                          Rect{static_cast<int>(c.blueX), static_cast<int>(c.blueY), 18, 18},
                          Rect{static_cast<int>(c.redX), static_cast<int>(c.redY), 18, 18}, 200,
                          200, DesignWidth),
            screen.Read()));
    }
}

TEST(DrawFrame, EachFrameStartsFromTheBackgroundAlone) {
    Offscreen screen;
    Canvas canvas = screen.MakeCanvas();
    DrawFrame(canvas, At(100, 100), At(200, 200), DesignWidth, DesignOuterWidth);
    // Blocks move and both bars shrink, so leftovers would show: Blue's bar goes from 200 to 50,
    // and columns 50 to 199 must return to the picture.
    DrawFrame(canvas, At(300, 300, 50), At(50, 250, 10), DesignWidth, DesignOuterWidth);
    EXPECT_TRUE(SameImage(ExpectedFrame(DesignWidth, DesignHeight, Rect{300, 300, 18, 18},
                                        Rect{50, 250, 18, 18}, 50, 10, DesignWidth),
                          screen.Read()));
    // Erase alone must also remove the strip line and the bars, leaving just the picture.
    canvas.Erase();
    EXPECT_TRUE(SameImage(Image(DesignWidth, DesignHeight, Picture), screen.Read()));
}

}  // namespace
}  // namespace vandrel
