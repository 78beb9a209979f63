// Speed of presenting the work buffer: every depth, filling a 400 x 300 mode
// or centred in a 640 x 480 one, into plain memory.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "video/flips.h"

namespace {

void BM_PresentFrame(benchmark::State &state) {
    const int bpp = int(state.range(0));
    const int centred = int(state.range(1));
    std::vector<RGBA> work(kWorkPixels);
    std::mt19937 gen(7);
    for (RGBA &p : work) p = RGBA{uint8_t(gen()), uint8_t(gen()), uint8_t(gen()), 0};
    std::vector<uint8_t> screen(size_t(centred ? 640 * 480 : 400 * 300) * (bpp / 8));
    VBE_MODE mode{0, 0, 0, bpp, bpp / 8, screen.data()};
    video_mode = &mode;
    video_bpp = bpp;
    video_centred = centred;
    for (auto _ : state) {
        present_frame(work.data());
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWorkPixels);
    video_mode = nullptr;
    video_bpp = 32;
    video_centred = 0;
}
BENCHMARK(BM_PresentFrame)->ArgsProduct({{32, 24, 16}, {0, 1}})->ArgNames({"bpp", "centred"});

} // namespace
BENCHMARK_MAIN();
