// How bright the show is, second by second, rendered offline at 60 frames a
// second: no stretch of more than 2 s stays nearly black, apart from the
// fades from black at scene starts and the closing fade of the last scene.
// The per-second means are printed (scripts/brightness shows them).
#include "engine/rgb.h"
#include "main/assets.h"
#include "main/driver.h"
#include "main/music_sync.h"
#include "main/offline.h"
#include "main/timeline.h"
#include "tests/support/process.h"
#include "video/vgovbe20.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFps = 60;
constexpr double kDark = 4.0;    // mean brightness, 0..255, below which a frame reads black
constexpr double kLongest = 2.0; // seconds of black that may follow one another
constexpr double kFadeIn = 255.0 / 130.0; // a scene's fade from black: 255 levels at 130 a second
// The last scene darkens its landscape by 40 levels per unit of its time (0.4
// a second) and has faded it out after this; what is left is the sun, whose
// colour the timeline fades to black in about 2.3 s more.
constexpr double kLandscapeGone = 255.0 / (40.0 * 0.4);

struct Frame {
    double seconds; // music time of the frame
    int scene;      // 0..10
    double mean;    // mean Rec. 601 luma of the frame, 0..255
};

// Mean Rec. 601 luma of the work buffer.
double mean_luma() {
    uint64_t sum = 0;
    for (size_t i = 0; i < 400 * 300; ++i) {
        const RGBA p = work_buffer[i];
        sum += 299u * p.r + 587u * p.g + 114u * p.b;
    }
    return double(sum) / 1000.0 / (400.0 * 300.0);
}

// Frames that may be black by design: the first kFadeIn seconds of every
// scene (not all scenes fade in, but none may be black longer) and the
// closing fade, the last scene once its landscape has gone.
bool excused(const Frame &f, double scene_start) {
    if (f.seconds - scene_start < kFadeIn) return true;
    return f.scene == kSceneCount - 1 && f.seconds - scene_start >= kLandscapeGone;
}

struct DarkRun {
    double from, to; // music seconds of the first and last dark frame
    double length;   // seconds of dark frames that are not excused
};

// Runs of dark frames. Excused frames neither end a run nor lengthen it, so
// black on both sides of a fade-in adds up; a frame at or above kDark ends it.
std::vector<DarkRun> dark_runs(const std::vector<Frame> &frames, int fps) {
    std::vector<DarkRun> runs;
    int scene = -1;
    double scene_start = 0.0;
    bool open = false;
    for (const Frame &f : frames) {
        if (f.scene != scene) scene = f.scene, scene_start = f.seconds;
        if (f.mean >= kDark) {
            open = false;
            continue;
        }
        const bool counts = !excused(f, scene_start);
        if (!open) {
            if (!counts) continue;
            runs.push_back({f.seconds, f.seconds, 0.0});
            open = true;
        }
        runs.back().to = f.seconds;
        if (counts) runs.back().length += 1.0 / fps;
    }
    return runs;
}

// A table of cases for the run finder: frames given as (scene, mean) at
// 10 frames a second.
std::vector<Frame> frames_of(const std::vector<std::pair<int, double>> &v) {
    std::vector<Frame> out;
    for (size_t i = 0; i < v.size(); ++i)
        out.push_back({double(i) / 10.0, v[i].first, v[i].second});
    return out;
}

std::vector<std::pair<int, double>> repeat(int scene, double mean, int n) {
    return std::vector<std::pair<int, double>>(size_t(n), {scene, mean});
}

std::vector<std::pair<int, double>> operator+(std::vector<std::pair<int, double>> a,
                                              const std::vector<std::pair<int, double>> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(ShowBrightness, DarkRunsAreFoundAndFadesExcused) {
    const struct {
        const char *what;
        std::vector<Frame> frames;
        std::vector<double> lengths; // of the runs found, in seconds
    } cases[] = {
        {"bright throughout", frames_of(repeat(1, 50, 100)), {}},
        {"a fade-in at the scene start is excused",
         frames_of(repeat(1, 50, 10) + repeat(2, 0, 19) + repeat(2, 50, 50)),
         {}},
        {"black past the fade-in counts from its end",
         frames_of(repeat(1, 50, 10) + repeat(2, 0, 50) + repeat(2, 50, 10)),
         {5.0 - 2.0}},
        {"mid-scene black counts in full", frames_of(repeat(3, 50, 30) + repeat(3, 1, 25)), {2.5}},
        {"a bright frame splits a run",
         frames_of(repeat(3, 50, 30) + repeat(3, 1, 15) + repeat(3, 9, 1) + repeat(3, 1, 15)),
         {1.5, 1.5}},
        {"black on both sides of a fade-in adds up",
         frames_of(repeat(3, 50, 30) + repeat(3, 1, 15) + repeat(4, 1, 35)),
         {1.5 + 1.5}},
        {"the closing fade of the last scene is excused",
         frames_of(repeat(kSceneCount - 1, 50, 160) + repeat(kSceneCount - 1, 0, 60)),
         {}},
        {"black in the last scene before its closing fade counts",
         frames_of(repeat(kSceneCount - 1, 50, 100) + repeat(kSceneCount - 1, 0, 90)),
         {6.0}},
        {"the closing fade belongs to the last scene only",
         frames_of(repeat(3, 50, 160) + repeat(3, 0, 60)),
         {6.0}},
    };
    for (const auto &c : cases) {
        const std::vector<DarkRun> runs = dark_runs(c.frames, 10);
        ASSERT_EQ(runs.size(), c.lengths.size()) << c.what;
        for (size_t i = 0; i < runs.size(); ++i)
            EXPECT_NEAR(runs[i].length, c.lengths[i], 1e-9) << c.what;
    }
}

// The whole show at 60 frames a second, from the kit's data (or the data
// directory in VELMORA_BRIGHTNESS_DATA).
TEST(ShowBrightness, NoLongBlackOutsideTheFades) {
    const char *env = std::getenv("VELMORA_BRIGHTNESS_DATA");
    const std::string dir = env && *env ? env : std::string(VELMORA_BIN_DIR) + "/data";
    ProcessResult r = run_in_child([&] {
        if (chdir(dir.c_str()) != 0) std::abort();
        music_options.offline = true;
        std::unique_ptr<VideoBios> display = make_offline_display(kFps, [&](long long,
                                                                            const int16_t *, int) {
            std::printf("frame %.6f %d %.4f\n", double(music_seconds), current_scene, mean_luma());
        });
        set_video_bios(display.get());
        Options options;
        options.fps = kFps;
        const int status = run_demo(options);
        set_video_bios(nullptr);
        std::printf("status %d\n", status);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.out.find("status 0\n"), std::string::npos) << r.err;
    std::vector<Frame> frames;
    for (size_t at = r.out.find("frame "); at != std::string::npos;
         at = r.out.find("frame ", at + 1)) {
        Frame f{};
        ASSERT_EQ(
            std::sscanf(r.out.c_str() + at, "frame %lf %d %lf", &f.seconds, &f.scene, &f.mean), 3);
        frames.push_back(f);
    }
    ASSERT_GT(frames.size(), size_t(270 * kFps)) << "the show ended early";

    // The report: mean brightness of every second, ten to a line.
    std::vector<double> sum, count;
    for (const Frame &f : frames) {
        const size_t s = size_t(f.seconds);
        if (s >= sum.size()) sum.resize(s + 1), count.resize(s + 1);
        sum[s] += f.mean;
        count[s] += 1;
    }
    std::printf("mean brightness (0..255) of each second of the show at %d fps:\n", kFps);
    for (size_t s = 0; s < sum.size(); ++s) {
        if (s % 10 == 0) std::printf("%4zu s:", s);
        std::printf(" %6.2f", count[s] ? sum[s] / count[s] : 0.0);
        if (s % 10 == 9 || s + 1 == sum.size()) std::printf("\n");
    }
    const std::vector<DarkRun> runs = dark_runs(frames, kFps);
    for (const DarkRun &run : runs)
        std::printf("below %.0f from %.2f s to %.2f s: %.2f s counted\n", kDark, run.from, run.to,
                    run.length);
    for (const DarkRun &run : runs)
        EXPECT_LE(run.length, kLongest) << "black from " << run.from << " s to " << run.to << " s";
}
