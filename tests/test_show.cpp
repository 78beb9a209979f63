// The whole show, offline: it runs from the first order to the end, Escape
// skips the rest, runs repeat exactly, packed and plain pixel loops agree,
// and the loading failures end the program as they should.
#include "effects/tiles.h"
#include "engine/rgb.h"
#include "kit/libwrite.h"
#include "main/assets.h"
#include "main/driver.h"
#include "main/music_sync.h"
#include "main/offline.h"
#include "main/show_data.h"
#include "main/timeline.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "tests/support/process.h"
#include "tests/support/show_run.h"
#include "video/vgovbe20.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs the demo offline at `fps` in a child and prints one digest per frame.
std::string frame_digests(int fps, bool plain) {
    ProcessResult r = run_in_child([=] {
        enter_data_dir();
        Options options;
        options.fps = fps;
        options.plain = plain;
        music_options.offline = true;
        std::string digests;
        std::unique_ptr<VideoBios> display =
            make_offline_display(fps, [&](long long, const int16_t *, int) {
                char line[32];
                std::snprintf(line, sizeof line, "%016llx\n", (unsigned long long)colour_digest());
                digests += line;
            });
        set_video_bios(display.get());
        const int status = run_demo(options);
        set_video_bios(nullptr);
        std::printf("status %d\n%s", status, digests.c_str());
    });
    EXPECT_EQ(r.status, 0) << r.err;
    const size_t at = r.out.find("status ");
    return at == std::string::npos ? std::string() : r.out.substr(at);
}

// The whole show at 30 frames a second as the real program: every scene
// draws, the run ends at order 37 through the normal teardown.
TEST(Show, RunsToTheEndOfTheMusic) {
    ProcessResult r =
        run_program({bin_path("velmora"), "--bench", "--fps", "30", "--data", demo_data_path("")});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.rfind("ruvoza velmora i demo\n", 0), 0u) << r.out;
    for (int s = 1; s <= 11; ++s) {
        const std::string key = "scene " + std::to_string(s) + ": frames ";
        const size_t at = r.out.find(key);
        ASSERT_NE(at, std::string::npos) << r.out;
        EXPECT_GT(std::atoi(r.out.c_str() + at + key.size()), 100) << key;
    }
}

// Two runs give the same frames, and the plain pixel loops give the same
// colour bytes as the packed ones, frame for frame.
TEST(Show, FramesRepeatAndPlainMatchesPacked) {
    const std::string packed = frame_digests(10, false);
    ASSERT_GT(std::count(packed.begin(), packed.end(), '\n'), 2000) << packed.substr(0, 200);
    EXPECT_EQ(packed.substr(0, 9), "status 0\n");
    EXPECT_TRUE(frame_digests(10, false) == packed) << "two runs differ";
    EXPECT_TRUE(frame_digests(10, true) == packed) << "plain and packed forms differ";
}

// Escape in scene 5 (queued during its tenth frame, read at the start of the
// eleventh): that frame is finished, scenes 6 to 11 draw no
// frame but their entry actions each run once, then teardown.
int entries[kSceneCount], frames[kSceneCount];
template <int S> void counted_enter() {
    ++entries[S];
    timeline[S].enter();
}
template <int S> void counted_draw() {
    ++frames[S];
    if (S == 4 && frames[S] == 10) push_key(kKeyEscape);
    timeline[S].draw();
}
template <int... S> std::array<SceneSteps, kSceneCount> counted(std::integer_sequence<int, S...>) {
    return {SceneSteps{timeline[S].bound, counted_enter<S>, counted_draw<S>}...};
}

TEST(Show, EscapeInSceneFiveSkipsTheRest) {
    ProcessResult r = run_in_child([] {
        enter_data_dir();
        music_options.offline = true;
        std::unique_ptr<VideoBios> display =
            make_offline_display(30, [](long long, const int16_t *, int) {});
        set_video_bios(display.get());
        load_assets();
        choose_video_mode(false);
        show_start();
        const auto steps = counted(std::make_integer_sequence<int, kSceneCount>());
        run_scenes(steps.data(), kSceneCount);
        vbe_close();
        release_assets();
        set_video_bios(nullptr);
        for (int s = 0; s < kSceneCount; ++s)
            std::printf("counts %d %d %d\n", s, entries[s], frames[s]);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    for (int s = 0; s < kSceneCount; ++s) {
        const std::string key = "counts " + std::to_string(s) + " ";
        const size_t at = r.out.find(key);
        ASSERT_NE(at, std::string::npos) << r.out;
        int e = -1, f = -1;
        ASSERT_EQ(std::sscanf(r.out.c_str() + at + key.size(), "%d %d", &e, &f), 2);
        EXPECT_EQ(e, 1) << "scene " << s + 1;
        if (s < 4) {
            EXPECT_GT(f, 100) << "scene " << s + 1;
        } else if (s == 4) {
            EXPECT_EQ(f, 11); // the frame that reads the Escape is still drawn
        } else {
            EXPECT_EQ(f, 0) << "scene " << s + 1;
        }
    }
}

// Frames that must show what their scene draws: in scene 6 the corners,
// away from the gears, particles and credits, stay black on the cleared
// frame; after 16 s of the last scene the landscape is faded out entirely
// and the work buffer shows exactly the sun layer.
TEST(Show, FramesShowWhatTheirScenesDraw) {
    ProcessResult r = run_in_child([] {
        enter_data_dir();
        music_options.offline = true;
        float start = -1;
        int gear_frames = 0, black_corners = 0, checked = 0, equal = 0;
        std::unique_ptr<VideoBios> display =
            make_offline_display(30, [&](long long, const int16_t *, int) {
                if (current_scene == 5) {
                    ++gear_frames;
                    bool black = true;
                    for (int y = 0; y < 10; ++y)
                        for (int x = 0; x < 10; ++x) {
                            const RGBA a = work_buffer[y * 400 + x],
                                       b = work_buffer[(299 - y) * 400 + 399 - x];
                            black = black && !a.b && !a.g && !a.r && !b.b && !b.g && !b.r;
                        }
                    black_corners += black;
                }
                if (current_scene != 10) return;
                if (start < 0) start = music_seconds;
                if (music_seconds - start < 16.5f) return;
                ++checked;
                bool same = true;
                for (size_t i = 0; i < 400 * 300 && same; ++i)
                    same = work_buffer[i].b == show.scratch[i].b &&
                           work_buffer[i].g == show.scratch[i].g &&
                           work_buffer[i].r == show.scratch[i].r;
                equal += same;
            });
        set_video_bios(display.get());
        Options options;
        run_demo(options);
        set_video_bios(nullptr);
        std::printf("gears %d black %d checked %d equal %d\n", gear_frames, black_corners, checked,
                    equal);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    int gears = 0, black = 0, checked = 0, equal = 0;
    const size_t at = r.out.find("gears ");
    ASSERT_NE(at, std::string::npos) << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at, "gears %d black %d checked %d equal %d", &gears,
                          &black, &checked, &equal),
              4);
    EXPECT_GT(gears, 100);
    EXPECT_EQ(black, gears);
    EXPECT_GT(checked, 10);
    EXPECT_EQ(equal, checked);
}

// A data directory made from the kit's own, with one change.
std::string data_dir_with(const std::string &drop, const std::string &damage, bool with_music) {
    const std::string dir = temp_dir();
    std::vector<uint8_t> lib;
    if (!read_file_bytes(demo_data_path("super.sex"), lib, kLibraryLimit, nullptr)) std::abort();
    std::vector<LibraryEntry> entries;
    if (!library_walk(lib, entries, nullptr)) std::abort();
    std::vector<uint8_t> out;
    for (const LibraryEntry &e : entries) {
        if (e.name == drop) continue;
        std::vector<uint8_t> bytes(lib.begin() + long(e.offset),
                                   lib.begin() + long(e.offset + e.length));
        if (e.name == damage) bytes[1] = 4; // PCX version 4: not a file the reader takes
        library_append(out, e.name, bytes.data(), bytes.size(), nullptr);
    }
    write_file_bytes(dir + "/super.sex", out, nullptr);
    if (with_music) write_file(dir + "/muzo.xm", read_file(demo_data_path("muzo.xm")));
    return dir;
}

TEST(Show, LoadingFailuresEndTheProgram) {
    const struct {
        const char *what;
        std::string dir;
        int status;
        const char *tail; // what standard output ends with
    } cases[] = {
        {"missing member", data_dir_with("kugg.3ds", "", true), 0, "oh no!\n"},
        {"missing module", data_dir_with("", "", false), 0, "[IMS ERROR]: could not open\r\n"},
        {"damaged picture", data_dir_with("", "stol.pcx", true), 1,
         "[RUVOZA ENGINE ERROR]:\nThis is not a pcx file.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ProcessResult r = run_program({bin_path("velmora"), "--no-sound"}, "", c.dir);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        const std::string tail = c.tail;
        ASSERT_GE(r.out.size(), tail.size()) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
    }
}

} // namespace

namespace {

// The capture of the whole show (at a low frame rate, to keep the test
// short) is an MP4 with a video and a sound stream as long as the show.
TEST(Show, CaptureHoldsTheWholeShowWithSound) {
    const std::string out = temp_dir() + "/show.mp4";
    ProcessResult r = run_program(
        {bin_path("velmora"), "--capture", out, "--fps", "5", "--data", demo_data_path("")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("velmora: wrote " + out), std::string::npos) << r.err;
    ProcessResult probe =
        run_program({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                     "stream=codec_type,codec_name,duration", "-of", "csv=p=0", out});
    ASSERT_EQ(probe.status, 0) << probe.err;
    // The show ends when order 37 starts: 35 orders of 7.68 s, then 5.76 s and 4.08 s.
    double video = 0, audio = 0;
    const size_t v = probe.out.find("h264,video,"), a = probe.out.find("aac,audio,");
    ASSERT_NE(v, std::string::npos) << probe.out;
    ASSERT_NE(a, std::string::npos) << probe.out;
    video = std::atof(probe.out.c_str() + v + 11);
    audio = std::atof(probe.out.c_str() + a + 10);
    EXPECT_NEAR(video, 35 * 7.68 + 5.76 + 4.08, 0.5);
    EXPECT_NEAR(audio, video, 0.1);
}

// Without ffmpeg the capture stops before anything is loaded or drawn.
TEST(Show, CaptureWithoutFfmpegSaysSoFirst) {
    const std::string empty = temp_dir();
    ProcessResult r = run_in_child([&] {
        setenv("PATH", empty.c_str(), 1);
        execl(bin_path("velmora").c_str(), "velmora", "--capture", "x.mp4", "--data",
              demo_data_path("").c_str(), static_cast<char *>(nullptr));
        _exit(127);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--capture needs the ffmpeg program"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("loading heavy memory"), std::string::npos) << r.out;
}

} // namespace
