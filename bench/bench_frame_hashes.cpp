// Prints a hash of every frame of the show rendered offline, as --shot and
// --bench render it: "frame N SECONDS HASH", HASH the 32-bit FNV-1a of the
// red, green and blue bytes of the 400 x 300 frame, row by row. The web
// build's ?shot page gives the same list with &hashes, so that two builds can
// be compared frame by frame over the whole show. With "plain" the scalar
// loops draw (as --plain), so that the two forms can be compared too.
//
//   bench_frame_hashes DATA_DIR [FPS [plain]]
#include "main/assets.h"
#include "main/data_dir.h"
#include "main/driver.h"
#include "main/music_sync.h"
#include "main/offline.h"
#include "music/soundkit.h"
#include "platform/bios.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fputs("usage: bench_frame_hashes DATA_DIR [FPS [plain]]\n", stderr);
        return 2;
    }
    Options options;
    if (argc > 2) options.fps = std::atoi(argv[2]);
    if (argc > 3) {
        if (std::string(argv[3]) != "plain") {
            std::fputs("bench_frame_hashes: the third argument can only be plain\n", stderr);
            return 2;
        }
        options.plain = true;
    }
    if (options.fps < 1) {
        std::fputs("bench_frame_hashes: FPS must be at least 1\n", stderr);
        return 2;
    }
    std::string error;
    if (!enter_data_dir(argv[1], error)) {
        std::fprintf(stderr, "bench_frame_hashes: %s\n", error.c_str());
        return 1;
    }
    music_options.offline = true;
    std::unique_ptr<VideoBios> display =
        make_offline_display(options.fps, [](long long n, const int16_t *, int) {
            uint32_t h = 2166136261u;
            for (int i = 0; i < 400 * 300; ++i)
                for (uint8_t byte : {work_buffer[i].r, work_buffer[i].g, work_buffer[i].b})
                    h = (h ^ byte) * 16777619u;
            std::printf("frame %lld %.6f %08x\n", n, double(music_seconds), unsigned(h));
            if (running && soundkit_song_ended()) running = 0;
        });
    set_video_bios(display.get());
    const int status = run_demo(options);
    set_video_bios(nullptr);
    return status;
}
