// One tick of the rules, engine only, and one frame of drawing on SDL's software renderer,
// straight onto the screen surface as the game draws.

#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/match.h"
#include "replay/demo.h"
#include "replay/demo_recorder.h"
#include "replay/demo_writer.h"
#include "shell/app/random_source.h"
#include "shell/video/canvas.h"
#include "shell/video/draw_frame.h"
#include "shell/video/embedded_assets.h"
#include "shell/video/frame_placement.h"

namespace vandrel {
namespace {

class QuietPlatform final : public Platform {
  public:
    void SetTimerInterval(int /*milliseconds*/) override {}
    float ScaleWidth() const override { return DesignWidth; }
    float ScaleHeight() const override { return DesignHeight; }
    void Randomize() override { random_.Seed(1); }
    float Rnd() override { return random_.Next(); }
    void SetVisible(Picture /*picture*/, bool /*visible*/) override {}
    void PlayCue(Cue cue) override { benchmark::DoNotOptimize(cue); }

  private:
    RandomSource random_;
};

// Two blocks at rest in open water: the rules test everything and change nothing.
void BM_TickAtRest(benchmark::State& state) {
    QuietPlatform platform;
    Match match(platform);
    match.Load();
    match.Blue = Player{100, 100, 0, 0, 200};
    match.Red = Player{300, 200, 0, 0, 200};
    for (auto _ : state) {
        match.Tick();
        benchmark::DoNotOptimize(match.Blue);
        benchmark::DoNotOptimize(match.Red);
    }
}
BENCHMARK(BM_TickAtRest);

// The busiest tick there is: both blocks at the right wall at full speed and touching, so the
// wall rule, the collision rule and both cues run. The state is put back before every tick.
void BM_TickWallAndCrash(benchmark::State& state) {
    QuietPlatform platform;
    Match match(platform);
    match.Load();
    const Player blue{416, 100, 15, 5, 200};
    const Player red{420, 110, 15, -5, 200};
    for (auto _ : state) {
        match.Blue = blue;
        match.Red = red;
        match.Tick();
        benchmark::DoNotOptimize(match.Blue);
        benchmark::DoNotOptimize(match.Red);
    }
}
BENCHMARK(BM_TickWallAndCrash);

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
struct RendererDeleter {
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
struct TextureDeleter {
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};

struct SoftwareScreen {
    std::unique_ptr<SDL_Surface, SurfaceDeleter> surface{
        SDL_CreateRGBSurfaceWithFormat(0, DesignWidth, DesignHeight, 32, SDL_PIXELFORMAT_ARGB8888)};
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer{
        SDL_CreateSoftwareRenderer(surface.get())};
    std::unique_ptr<SDL_Texture, TextureDeleter> background{
        IMG_LoadTexture_RW(renderer.get(),
                           SDL_RWFromConstMem(embedded::BackgroundJpeg.data(),
                                              static_cast<int>(embedded::BackgroundJpeg.size())),
                           1)};
    bool Ok() const { return surface && renderer && background; }
};

const Player DrawnBlue{120, 140, 3, 0, 140};
const Player DrawnRed{260, 300, 0, -2, 60};

// DrawFrame alone, straight onto the screen surface.
void BM_DrawFrame(benchmark::State& state) {
    SoftwareScreen screen;
    if (!screen.Ok()) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    Canvas canvas(screen.renderer.get(), screen.background.get(), DarkGrey, Black);
    for (auto _ : state) {
        DrawFrame(canvas, DrawnBlue, DrawnRed, DesignWidth, DesignOuterWidth);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawFrame)->Unit(benchmark::kMicrosecond);

// What recording adds to a tick under a key flood: a hundred presses and the tick itself, taken
// by the recorder and handed to its writer, whose own thread writes them to /dev/null.
void BM_RecordFloodTick(benchmark::State& state) {
    replay::DemoWriter writer("/dev/null", replay::DemoWriter::Existing::Replace,
                              [](const std::string&) {});
    replay::DemoRecorder recorder(writer);
    recorder.Loaded(DesignWidth, DesignHeight);
    const replay::Snapshot after{DrawnBlue, DrawnRed, false, false, {}};
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            recorder.KeyTaken(key::Left);
        }
        recorder.Ticked(after);
    }
}
BENCHMARK(BM_RecordFloodTick)->Unit(benchmark::kMicrosecond);

// The two ways to show the frame larger, on a drawable of range(0) x range(1) pixels (a window at
// 2x, and fullscreen at 1920 x 1080), each with the black around the frame filled every time.

// Drawing straight into the drawable, the renderer's viewport and scale set to the frame.
void BM_DrawFrameScaledByRenderer(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    std::unique_ptr<SDL_Surface, SurfaceDeleter> drawable{
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888)};
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer{
        SDL_CreateSoftwareRenderer(drawable.get())};
    std::unique_ptr<SDL_Texture, TextureDeleter> background{
        IMG_LoadTexture_RW(renderer.get(),
                           SDL_RWFromConstMem(embedded::BackgroundJpeg.data(),
                                              static_cast<int>(embedded::BackgroundJpeg.size())),
                           1)};
    if (!background) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    const Viewport frame = PlaceFrame(width, height, true, 1);
    Canvas canvas(renderer.get(), background.get(), DarkGrey, Black);
    for (auto _ : state) {
        AimAtFrame(renderer.get(), frame);
        DrawFrame(canvas, DrawnBlue, DrawnRed, DesignWidth, DesignOuterWidth);
        SDL_RenderFlush(renderer.get());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawFrameScaledByRenderer)
    ->Args({868, 772})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond);

// Drawing at 1x into a surface of the playfield's size, then scaling that once into the drawable.
void BM_DrawFrameAt1xThenScaled(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    std::unique_ptr<SDL_Surface, SurfaceDeleter> drawable{
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888)};
    std::unique_ptr<SDL_Surface, SurfaceDeleter> small{
        SDL_CreateRGBSurfaceWithFormat(0, DesignWidth, DesignHeight, 32, SDL_PIXELFORMAT_RGB888)};
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer{
        small ? SDL_CreateSoftwareRenderer(small.get()) : nullptr};
    std::unique_ptr<SDL_Texture, TextureDeleter> background{
        renderer ? IMG_LoadTexture_RW(
                       renderer.get(),
                       SDL_RWFromConstMem(embedded::BackgroundJpeg.data(),
                                          static_cast<int>(embedded::BackgroundJpeg.size())),
                       1)
                 : nullptr};
    if (!drawable || !background) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    const Viewport frame = PlaceFrame(width, height, true, 1);
    SDL_Rect where{frame.x, frame.y, frame.width, frame.height};
    Canvas canvas(renderer.get(), background.get(), DarkGrey, Black);
    for (auto _ : state) {
        DrawFrame(canvas, DrawnBlue, DrawnRed, DesignWidth, DesignOuterWidth);
        SDL_RenderFlush(renderer.get());
        if (frame.width < width || frame.height < height) {
            SDL_FillRect(drawable.get(), nullptr, 0);
        }
        SDL_BlitScaled(small.get(), nullptr, drawable.get(), &where);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawFrameAt1xThenScaled)
    ->Args({868, 772})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vandrel

BENCHMARK_MAIN();
