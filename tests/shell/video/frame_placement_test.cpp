#include "shell/video/frame_placement.h"

#include <gtest/gtest.h>

#include <climits>

#include "shell/video/window_options.h"

namespace vandrel {

void PrintTo(const Viewport& v, std::ostream* out) {
    *out << v.width << " x " << v.height << " at " << v.x << ", " << v.y << ", scale " << v.scale;
}

namespace {

TEST(PlaceFrame, LandsCentredAtAWholeScaleOnEveryDrawable) {
    struct Case {
        int width;
        int height;
        bool fullscreen;
        int requested;
        Viewport expected;
    };
    const Case cases[] = {
        // The faithful window: the frame is the drawable.
        {434, 386, false, 1, {0, 0, 434, 386, 1}},
        {868, 772, false, 2, {0, 0, 868, 772, 2}},
        {2170, 1930, false, 5, {0, 0, 2170, 1930, 5}},
        // A window asking for more than its drawable holds is shown as large as it holds.
        {868, 772, false, 3, {0, 0, 868, 772, 2}},
        {867, 772, false, 2, {216, 193, 434, 386, 1}},
        {868, 771, false, 2, {217, 192, 434, 386, 1}},
        {868, 772, false, INT_MAX, {0, 0, 868, 772, 2}},
        // A drawable larger than asked for (a window manager that sizes windows itself): the
        // asked-for scale, centred.
        {1000, 1000, false, 2, {66, 114, 868, 772, 2}},
        {1000, 1000, false, AutoScale, {66, 114, 868, 772, 2}},
        // Fullscreen: as large as fits, centred; the odd pixel goes to the right and bottom.
        {1920, 1080, true, 1, {526, 154, 868, 772, 2}},
        {1920, 1080, true, 4, {526, 154, 868, 772, 2}},
        {1921, 1081, true, 1, {526, 154, 868, 772, 2}},
        {3840, 2160, true, 1, {835, 115, 2170, 1930, 5}},
        {1280, 1024, true, 1, {206, 126, 868, 772, 2}},
        {1024, 768, true, 1, {295, 191, 434, 386, 1}},
        {2560, 1440, true, AutoScale, {629, 141, 1302, 1158, 3}},
        // A portrait screen: the width decides.
        {1080, 1920, true, 1, {106, 574, 868, 772, 2}},
        // Smaller than the playfield: its top left, at 1.
        {300, 200, false, 1, {0, 0, 434, 386, 1}},
        {300, 200, true, 1, {0, 0, 434, 386, 1}},
        {800, 200, true, 1, {183, 0, 434, 386, 1}},
        {0, 0, false, 1, {0, 0, 434, 386, 1}},
        {-5, -5, true, 1, {0, 0, 434, 386, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlaceFrame(c.width, c.height, c.fullscreen, c.requested), c.expected)
            << c.width << " x " << c.height << (c.fullscreen ? " fullscreen" : " window")
            << " asking " << c.requested;
    }
}

TEST(LargestScaleWithin, IsTheLargestWholeScaleThatFitsAndAtLeastOne) {
    struct Case {
        int width;
        int height;
        int scale;
    };
    for (const Case c :
         {Case{3840, 2160, 5}, Case{1920, 1080, 2}, Case{1920, 1050, 2}, Case{2604, 2316, 6},
          Case{2603, 2316, 5}, Case{2604, 2315, 5}, Case{433, 385, 1}, Case{0, 0, 1}}) {
        EXPECT_EQ(LargestScaleWithin(c.width, c.height), c.scale) << c.width << " x " << c.height;
    }
}

}  // namespace
}  // namespace vandrel
