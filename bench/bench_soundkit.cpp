// Cost of music replay: one iteration renders one second of music through
// the sound kit (offline, so that nothing but the replay is measured). The
// time per iteration is the CPU cost of a second of music.
#include <benchmark/benchmark.h>

#include "music/soundkit.h"

#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The real modules of the shared test data, next to the repository or next
// to the worktree folder.
std::string module_path(const std::string &name) {
    std::string root = __FILE__;
    root = root.substr(0, root.rfind("/bench/"));
    for (const char *up : {"/../shared/testdata/xm/", "/../../shared/testdata/xm/"}) {
        std::string p = root + up + name;
        struct stat st;
        if (stat(p.c_str(), &st) == 0) return p;
    }
    return name;
}

// Arguments: interpolation filter length, module (0: 10 channels, 1: 6 channels).
void BM_ReplayOneSecond(benchmark::State &state) {
    const char *const modules[] = {"milky_milky.xm", "milky_sv_ttt.xm"};
    SOUNDKIT_PARAMS params;
    soundkit_fill_defaults(params);
    params.device = SOUNDKIT_DEVICE_OFFLINE;
    params.interpolation = int(state.range(0));
    soundkit_init(params);
    sbinfile file;
    MODULE module;
    if (!soundkit_file_open(file, module_path(modules[state.range(1)]).c_str(), SOUNDKIT_READ) ||
        soundkit_load_xm(module, file) != 0 || !soundkit_upload(module) || !soundkit_play(module)) {
        state.SkipWithError("test module not found");
        soundkit_close();
        return;
    }
    soundkit_file_close(file);
    std::vector<int16_t> second(48000 * 2);
    for (auto _ : state) {
        soundkit_offline_render(second.data(), 48000);
        benchmark::DoNotOptimize(second.data());
    }
    state.counters["channels"] = module.channels;
    soundkit_stop();
    soundkit_free_module(module);
    soundkit_close();
}
BENCHMARK(BM_ReplayOneSecond)
    ->ArgsProduct({{1, 2, 4, 8}, {0, 1}})
    ->ArgNames({"taps", "module"})
    ->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
