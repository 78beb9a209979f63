// Speed of the full-screen 2D effects on the 400 x 300 work buffer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "effects/blur.h"
#include "effects/glow.h"
#include "effects/line_aa.h"
#include "effects/tiles.h"
#include "engine/screen.h"

namespace {

constexpr int pixels = SCREEN_PIXELS;

std::vector<RGBA> random_plane(uint32_t seed) {
    std::vector<RGBA> p(pixels);
    std::mt19937 gen(seed);
    for (RGBA &q : p)
        q = RGBA{uint8_t(gen() & 0x7F), uint8_t(gen() & 0x7F), uint8_t(gen() & 0x7F), 0};
    return p;
}

// The streaks of the setting sun and the glow pass, restoring the picture
// before each pass so every run blurs the same pixels.
void BM_RadialBlur(benchmark::State &state) {
    const std::vector<RGBA> original = random_plane(1);
    std::vector<RGBA> plane = original;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(plane.data(), original.data(), pixels * sizeof(RGBA));
        state.ResumeTiming();
        radial_blur(plane.data(), 200, 150, 3444, 200);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * pixels * 4);
}
BENCHMARK(BM_RadialBlur);

// The yardstick for the blur: one copy of a whole plane.
void BM_Memcpy480000(benchmark::State &state) {
    const std::vector<RGBA> src = random_plane(2);
    std::vector<RGBA> dst(pixels);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), pixels * sizeof(RGBA));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * pixels * 4);
}
BENCHMARK(BM_Memcpy480000);

// Screen point of the line curve at parameter s, as the timeline computes it.
void curve_point(float s, int &sx, int &sy) {
    const long double u = 3.1415L * s;
    const float x = float(180 * std::cos(4 * u / 1000 - std::sin(6 * u / 1000)) *
                          std::sin(std::cos(8 * u / 1000) + 10 * u / 1000));
    const float y = float(130 * std::cos(6 * u / 1000 - std::sin(4 * u / 1000)) *
                          std::cos(std::cos(4 * u / 1000) + 14 * u / 1000));
    const float z = float(100 * std::sin(6 * u / 1000 - std::sin(8 * u / 1000)) *
                          std::cos(std::cos(6 * u / 1000) + 8 * u / 1000));
    sx = int(256.0L * x / (z + 200.0L) + 200);
    sy = int(256.0L * y / (z + 200.0L) + 150);
}

// 500 segments of the curve a frame; the end points are worked out once, so
// only the drawing is timed.
void BM_LineCurve500(benchmark::State &state) {
    struct Segment {
        double x0, y0, x1, y1;
    };
    std::vector<Segment> segments;
    const float t = 1.7f;
    for (int i = 0; i < 1000; i += 2) {
        const float s = float(i) + 9.0f * t;
        int ax, ay, bx, by;
        curve_point(s, ax, ay);
        curve_point(s + 1.0f, bx, by);
        segments.push_back({double(ax), double(ay), double(bx), double(by)});
    }
    std::vector<RGBA> plane(pixels);
    const RGBA grey250{250, 250, 250, 0};
    for (auto _ : state) {
        std::memset(plane.data(), 0, pixels * sizeof(RGBA));
        for (const Segment &g : segments)
            draw_line_aa(g.x0, g.y0, g.x1, g.y1, grey250, plane.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 500);
}
BENCHMARK(BM_LineCurve500);

void BM_ClearPlane(benchmark::State &state) { // to subtract from the line figure
    std::vector<RGBA> plane(pixels);
    for (auto _ : state) {
        std::memset(plane.data(), 0, pixels * sizeof(RGBA));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ClearPlane);

void BM_DrawFlare(benchmark::State &state) {
    std::vector<uint8_t> map(65536);
    build_glow_map(map.data(), 70.0f, 1000.0f);
    std::vector<RGBA> plane(pixels);
    for (auto _ : state) {
        draw_flare(200, 150, 255, 240, 120, map.data(), plane.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawFlare);

void BM_BuildGlowMap(benchmark::State &state) {
    std::vector<uint8_t> map(65536);
    for (auto _ : state) {
        build_glow_map(map.data(), 70.0f, 1000.0f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BuildGlowMap);

// Mosaics with every flag on; the argument is use_mmx (0 plain, 128 packed).
void BM_HexTilesA(benchmark::State &state) {
    use_mmx = int(state.range(0));
    std::vector<uint8_t> mask(1600, 3);
    std::vector<RGBA> plane = random_plane(3);
    std::memset(hex_tiles_a, 1, 100);
    for (auto _ : state) {
        draw_hex_tiles_a(mask.data(), plane.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HexTilesA)->Arg(0)->Arg(128);

void BM_HexTilesB(benchmark::State &state) {
    use_mmx = int(state.range(0));
    std::vector<uint8_t> mask(1600, 3);
    std::vector<RGBA> plane = random_plane(4);
    std::memset(hex_tiles_b, 1, 100);
    for (auto _ : state) {
        draw_hex_tiles_b(mask.data(), plane.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HexTilesB)->Arg(0)->Arg(128);

void BM_CircleTiles(benchmark::State &state) {
    use_mmx = int(state.range(0));
    std::vector<RGBA> tile(1600, RGBA{2, 2, 2, 0});
    std::vector<RGBA> plane = random_plane(5);
    std::memset(circle_tiles, 1, 100);
    for (auto _ : state) {
        draw_circle_tiles(tile.data(), plane.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CircleTiles)->Arg(0)->Arg(128);

} // namespace

BENCHMARK_MAIN();
