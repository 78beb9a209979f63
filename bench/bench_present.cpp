// Speed of presenting the work buffer: every depth, filling a 400 x 300 mode
// or centred in a 640 x 480 one, into plain memory; and of scaling it for a
// capture into eight frames taken in turn, as the encoder's slots are.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "cpu/forms.h"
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

// scale; vector 0: the scalar widening.
void BM_ScaleWorkBuffer(benchmark::State &state) {
    const int scale = int(state.range(0));
    vector_loops = state.range(1) != 0;
    std::vector<RGBA> work(kWorkPixels);
    std::mt19937 gen(7);
    for (RGBA &p : work) p = RGBA{uint8_t(gen()), uint8_t(gen()), uint8_t(gen()), 0};
    const size_t frame = size_t(kWorkPixels) * size_t(scale * scale);
    std::vector<RGBA> slots(frame * 8);
    size_t next = 0;
    for (auto _ : state) {
        scale_work_buffer(work.data(), scale, slots.data() + frame * next);
        next = (next + 1) % 8;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(frame * sizeof(RGBA)));
    vector_loops = VELMORA_SSE2 || VELMORA_NEON;
}
BENCHMARK(BM_ScaleWorkBuffer)->ArgsProduct({{2, 4}, {0, 1}})->ArgNames({"scale", "vector"});

} // namespace
BENCHMARK_MAIN();
