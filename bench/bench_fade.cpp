// Fade passes over the 400 x 300 work buffer in both forms, against a plain
// memcpy of the same 480000 bytes.
#include "effects/fade.h"
#include "engine/screen.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr size_t kPixels = SCREEN_PIXELS;

struct Frame {
    std::vector<RGBA> work, image;
    Frame() : work(kPixels), image(kPixels) {
        std::mt19937 rng(1);
        for (size_t i = 0; i < kPixels; ++i) {
            const unsigned a = rng(), b = rng();
            std::memcpy(&work[i], &a, 4);
            std::memcpy(&image[i], &b, 4);
        }
    }
};

Frame &frame() {
    static Frame f;
    return f;
}

void BM_memcpy(benchmark::State &state) {
    Frame &f = frame();
    for (auto _ : state) {
        std::memcpy(f.work.data(), f.image.data(), kPixels * sizeof(RGBA));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixels * sizeof(RGBA)));
}

// The passes have no branches on the pixels, so their time does not depend
// on what the earlier passes left in the buffer. The argument is 1 for the
// packed form with AVX2 where the processor has it, 0 for SSE2 alone.
template <void (*Pass)(RGBA *, size_t, int, ByteRule), ByteRule Rule>
void BM_pass(benchmark::State &state) {
    Frame &f = frame();
    const bool saved = use_avx2;
    use_avx2 = saved && state.range(0) != 0;
    for (auto _ : state) {
        Pass(f.work.data(), kPixels, 37, Rule);
        benchmark::ClobberMemory();
    }
    use_avx2 = saved;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixels * sizeof(RGBA)));
}

template <void (*Pass)(RGBA *, const RGBA *, size_t, int, ByteRule), ByteRule Rule>
void BM_image_pass(benchmark::State &state) {
    Frame &f = frame();
    const bool saved = use_avx2;
    use_avx2 = saved && state.range(0) != 0;
    for (auto _ : state) {
        Pass(f.work.data(), f.image.data(), kPixels, 37, Rule);
        benchmark::ClobberMemory();
    }
    use_avx2 = saved;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixels * sizeof(RGBA)));
}

} // namespace

BENCHMARK(BM_memcpy);
BENCHMARK(BM_pass<fade_darken, ByteRule::Plain>)->Name("darken/plain")->Arg(0);
BENCHMARK(BM_pass<fade_darken, ByteRule::Packed>)
    ->Name("darken/packed")
    ->ArgName("avx2")
    ->Arg(0)
    ->Arg(1);
BENCHMARK(BM_pass<fade_brighten, ByteRule::Plain>)->Name("brighten/plain")->Arg(0);
BENCHMARK(BM_pass<fade_brighten, ByteRule::Packed>)
    ->Name("brighten/packed")
    ->ArgName("avx2")
    ->Arg(0)
    ->Arg(1);
BENCHMARK(BM_image_pass<fade_add_darkened, ByteRule::Plain>)->Name("add_darkened/plain")->Arg(0);
BENCHMARK(BM_image_pass<fade_add_darkened, ByteRule::Packed>)
    ->Name("add_darkened/packed")
    ->ArgName("avx2")
    ->Arg(0)
    ->Arg(1);

BENCHMARK_MAIN();
