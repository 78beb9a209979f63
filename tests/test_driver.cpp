#include "effects/tiles.h"
#include "engine/rgb.h"
#include "main/driver.h"
#include "main/music_sync.h"
#include "music/soundkit.h"
#include "platform/keyboard.h"
#include "platform/sim_bios.h"
#include "tests/support/process.h"
#include "tests/support/show_run.h"
#include "video/flips.h"
#include "video/vgovbe20.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

VbeBiosConfig offering(std::vector<VbeModeSpec> modes) {
    VbeBiosConfig c;
    c.modes = std::move(modes);
    return c;
}

// The demo reads "muzo.xm" from the working directory: a fresh one holding
// the kit's module, with the sound kit's settings kept there too and SDL's
// silent audio driver as the device.
void enter_music_dir() {
    const std::string dir = temp_dir();
    write_file(dir + "/muzo.xm", read_file(demo_data_path("muzo.xm")));
    link_demo_library(dir);
    if (chdir(dir.c_str()) != 0) std::abort();
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

void reset_video_globals() {
    video_mode = nullptr;
    video_bpp = 32;
    video_centred = 0;
}

// Which mode is chosen from what the display offers.
TEST(VideoModeChoice, OrderOfCandidates) {
    const VbeModeSpec m400_32{0x153, 400, 300, 32}, m400_24{0x152, 400, 300, 24},
        m400_16{0x151, 400, 300, 16}, m400_15{0x150, 400, 300, 15}, m640_32{0x120, 640, 480, 32},
        m640_24{0x112, 640, 480, 24}, m640_16{0x111, 640, 480, 16}, m800_32{0x121, 800, 600, 32};
    const struct {
        const char *name;
        std::vector<VbeModeSpec> modes;
        bool force_640;
        int width, bpp, centred;
    } cases[] = {
        {"all", {m640_16, m640_24, m640_32, m400_16, m400_24, m400_32}, false, 400, 32, 0},
        {"400 at 24 beats 640 at 32", {m640_32, m400_24, m400_16}, false, 400, 24, 0},
        {"400 at 16 only", {m640_32, m400_16}, false, 400, 16, 0},
        {"15 bits are no 400 mode", {m400_15, m640_16}, false, 640, 16, 1},
        {"640 fallback 32", {m640_16, m640_32, m800_32}, false, 640, 32, 1},
        {"640 fallback 24", {m640_24, m640_16}, false, 640, 24, 1},
        {"640 forced", {m400_32, m640_16, m640_32}, true, 640, 32, 1},
        {"640 forced 16", {m400_32, m400_24, m640_16}, true, 640, 16, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedBios bios(offering(c.modes));
        set_video_bios(&bios);
        reset_video_globals();
        choose_video_mode(c.force_640);
        ASSERT_NE(video_mode, nullptr);
        EXPECT_EQ(video_mode->width, c.width);
        EXPECT_EQ(video_mode->bits_per_pixel, c.bpp);
        EXPECT_EQ(video_bpp, c.bpp);
        EXPECT_EQ(video_centred, c.centred);
        EXPECT_EQ(bios.current_spec()->width, c.width);
        vbe_close();
        set_video_bios(nullptr);
    }
    reset_video_globals();
}

TEST(VideoModeChoice, NoModeEndsWithTheMessage) {
    const struct {
        const char *name;
        std::vector<VbeModeSpec> modes;
        bool force_640;
    } cases[] = {
        {"nothing offered", {}, false},
        {"wrong sizes", {{0x121, 800, 600, 32}, {0x10E, 320, 200, 16}}, false},
        {"640 forced, only 400 offered", {{0x153, 400, 300, 32}}, true},
        {"15 and 8 bits", {{0x150, 400, 300, 15}, {0x101, 640, 480, 8}}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ProcessResult r = run_in_child([&] {
            SimulatedBios bios(offering(c.modes));
            set_video_bios(&bios);
            choose_video_mode(c.force_640);
            std::printf("returned\n");
        });
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, kNoModeMessage);
    }
}

// A timeline of recording scenes: each frame moves the music on as a script says.
struct Recorder {
    std::vector<std::string> log;
    std::vector<uint8_t> orders; // music_order set by the n-th frame drawn
    size_t frame = 0;
    int typed_at = -1; // the frame (0-based) during which the keys are typed
    std::vector<int> keys;
};
Recorder *rec = nullptr;

template <int N> void enter() { rec->log.push_back("enter " + std::to_string(N)); }
// Each frame logs itself, sets the music order of the script and, in the
// chosen frame, types the keys.
template <int N> void draw() {
    rec->log.push_back("draw " + std::to_string(N));
    // Past the end of the script the music ends.
    music_order = rec->frame < rec->orders.size() ? rec->orders[rec->frame] : 255;
    if (int(rec->frame) == rec->typed_at) {
        for (int k : rec->keys) push_key(k);
    }
    ++rec->frame;
}

const SceneSteps kThree[3] = {
    {2, enter<1>, draw<1>}, {4, enter<2>, draw<2>}, {5, enter<3>, draw<3>}};

class SceneLoops : public testing::Test {
  protected:
    void SetUp() override {
        rec = &recorder;
        music_order = 0;
        show_start();
        clear_keys();
        set_video_bios(&bios);
    }
    void TearDown() override {
        set_video_bios(nullptr);
        rec = nullptr;
        music_order = 0;
        running = 0;
        clear_keys();
    }
    Recorder recorder;
    SimulatedBios bios{offering({})};
};

TEST_F(SceneLoops, BoundsOnTheMusicOrder) {
    // The frame in which the order reaches a bound is still the old scene's.
    recorder.orders = {0, 1, 2, 3, 4, 9};
    run_scenes(kThree, 3);
    const std::vector<std::string> want = {"enter 1", "draw 1", "draw 1",  "draw 1", "enter 2",
                                           "draw 2",  "draw 2", "enter 3", "draw 3"};
    EXPECT_EQ(recorder.log, want);
    EXPECT_EQ(bios.frames, 6); // every frame presented
}

TEST_F(SceneLoops, PassedScenesStillRunTheirEntries) {
    recorder.orders = {4, 5};
    run_scenes(kThree, 3);
    const std::vector<std::string> want = {"enter 1", "draw 1", "enter 2", "enter 3", "draw 3"};
    EXPECT_EQ(recorder.log, want);
}

TEST_F(SceneLoops, EscapeFinishesTheFrameThenSkipsTheRest) {
    const struct {
        int typed_at;
        std::vector<int> keys;
        std::vector<std::string> want;
    } cases[] = {
        {0, {27}, {"enter 1", "draw 1", "draw 1", "enter 2", "enter 3"}},
        // Several keys at once, Escape among them.
        {3,
         {'a', 13, 27, 'x'},
         {"enter 1", "draw 1", "draw 1", "draw 1", "enter 2", "draw 2", "draw 2", "enter 3"}},
        // Escape's low byte is what counts.
        {1, {0x11B}, {"enter 1", "draw 1", "draw 1", "draw 1", "enter 2", "enter 3"}},
    };
    for (const auto &c : cases) {
        SetUp();
        recorder = Recorder{};
        recorder.orders = {0, 1, 2, 3, 3, 3};
        recorder.typed_at = c.typed_at;
        recorder.keys = c.keys;
        bios.frames = 0;
        run_scenes(kThree, 3);
        EXPECT_EQ(recorder.log, c.want) << c.typed_at;
        EXPECT_EQ(running, 0);
        // Typed while frame n was drawn, Escape is read at the start of frame
        // n + 1, which is still drawn and presented.
        EXPECT_EQ(bios.frames, c.typed_at + 2);
        EXPECT_FALSE(key_waiting()); // every waiting key consumed
    }
}

// A display that types a key once a given number of frames has been shown.
class TypingBios : public SimulatedBios {
  public:
    TypingBios() : SimulatedBios(offering({})) {}
    void frame_done() override {
        SimulatedBios::frame_done();
        for (const auto &[at, key] : typed)
            if (frames == at) push_key(key);
    }
    std::vector<std::pair<int, int>> typed; // (frames shown, key)
};

// In the live show Space holds the picture and the timeline: the frame is
// shown again, nothing is drawn and the music is not read, until the next
// Space; Escape ends a paused show at once.
TEST_F(SceneLoops, SpacePausesAndResumesWhenAsked) {
    const struct {
        const char *what;
        std::vector<std::pair<int, int>> typed;
        int frames;
        std::vector<std::string> want;
    } cases[] = {
        {"paused for five frames",
         {{7, kKeySpace}},
         11,
         {"enter 1", "draw 1", "draw 1", "draw 1", "enter 2", "draw 2", "draw 2", "enter 3",
          "draw 3"}},
        {"Escape while paused",
         {{4, kKeyEscape}},
         4,
         {"enter 1", "draw 1", "draw 1", "enter 2", "enter 3"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        recorder = Recorder{};
        recorder.orders = {0, 1, 2, 3, 4, 9};
        recorder.typed_at = 1;
        recorder.keys = {kKeySpace};
        TypingBios typing;
        typing.typed = c.typed;
        set_video_bios(&typing);
        space_pauses = true;
        run_scenes(kThree, 3);
        space_pauses = false;
        EXPECT_EQ(recorder.log, c.want);
        EXPECT_EQ(typing.frames, c.frames);
        EXPECT_FALSE(key_waiting());
    }
}

TEST_F(SceneLoops, OtherKeysAreIgnored) {
    recorder.orders = {0, 1, 5};
    recorder.typed_at = 1;
    // Scan-code keys carry 1Bh in their high byte only.
    recorder.keys = {int('q'), int(' '), 13, 0x4800, 0x1B00, 26, 28};
    run_scenes(kThree, 3);
    EXPECT_EQ(running, 1);
    EXPECT_EQ(recorder.frame, 3u);
}

// The whole program with the window display under SDL's dummy video driver,
// ended by an Escape that is already waiting.
TEST(Program, RunsUntilEscape) {
    const struct {
        std::vector<std::string> args;
        int width, bpp, centred;
    } cases[] = {
        {{}, 400, 32, 0},
        {{"640"}, 640, 32, 1},
        {{"641"}, 400, 32, 0},
        {{"6400"}, 400, 32, 0},
        {{"640", "--no-vsync", "--scale", "1"}, 640, 32, 1},
        {{"--no-vsync"}, 400, 32, 0},
        {{"--scale=1", "--no-vsync", "--fps=30"}, 400, 32, 0},
        {{"640", "ignored", "--scale", "2"}, 640, 32, 1},
        {{"--no-sound", "--audio-offset", "-40"}, 400, 32, 0},
    };
    for (const auto &c : cases) {
        std::string name = "velmora";
        for (const std::string &a : c.args) name += " " + a;
        SCOPED_TRACE(name);
        ProcessResult r = run_in_child([&] {
            enter_music_dir();
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            std::vector<std::string> args = {"velmora"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            std::vector<char *> argv;
            for (std::string &a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            push_key(kKeyEscape);
            // Left over from an earlier run; the start of the show clears them.
            std::memset(hex_tiles_a, 1, 100);
            std::memset(hex_tiles_b, 1, 100);
            std::memset(circle_tiles, 1, 100);
            const int status = velmora_main(int(args.size()), argv.data());
            int tiles = 0;
            for (int i = 0; i < 100; ++i)
                tiles += hex_tiles_a[i] + hex_tiles_b[i] + circle_tiles[i];
            std::printf("tiles %d status %d mode %dx%dx%d bpp %d centred %d set %d\n", tiles,
                        status, video_mode ? video_mode->width : 0,
                        video_mode ? video_mode->height : 0,
                        video_mode ? video_mode->bits_per_pixel : 0, video_bpp, video_centred,
                        vbe_mode_is_set());
        });
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string want =
            startup_lines() + "tiles 0 status 0 mode " + std::to_string(c.width) + "x" +
            std::to_string(c.width == 640 ? 480 : 300) + "x" + std::to_string(c.bpp) + " bpp " +
            std::to_string(c.bpp) + " centred " + std::to_string(c.centred) + " set 0\n";
        EXPECT_EQ(r.out, want) << r.err;
    }
}

// --start: the show is run unseen at the fixed rate up to the order, then the
// window and the sound take over from there. A watcher sees the kit held,
// then released with its clock at the order's start, and closes the window.
TEST(Program, StartBeginsTheLiveShowAtAnOrder) {
    ProcessResult r = run_in_child([] {
        enter_show_folder_with_dummy_drivers();
        std::atomic<bool> done{false};
        std::thread watcher([&done] {
            bool held = false;
            while (!done) {
                if (soundkit_output_held()) {
                    held = true;
                } else if (held) {
                    const uint32_t clock = soundkit_clock();
                    std::printf("released at order %d, %.2f s\n", soundkit_position() >> 8,
                                clock / 65536.0);
                    SDL_Event quit{};
                    quit.type = SDL_QUIT;
                    SDL_PushEvent(&quit); // closing the window is Escape
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        char a0[] = "velmora", a1[] = "--start", a2[] = "2", a3[] = "--no-sound";
        char *argv[] = {a0, a1, a2, a3, nullptr};
        const int status = velmora_main(4, argv);
        done = true;
        watcher.join();
        std::printf("status %d scene %d order %d\n", status, current_scene, music_order);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    // The kit's own song: orders of 7.68 s, so order 2 begins at 15.36 s.
    int released_order = -1, scene = -1, order = -1, status = -1;
    double seconds = 0;
    const size_t at = r.out.find("released at order");
    ASSERT_NE(at, std::string::npos) << r.out << r.err;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at,
                          "released at order %d, %lf s\nstatus %d scene %d order %d",
                          &released_order, &seconds, &status, &scene, &order),
              5)
        << r.out;
    EXPECT_EQ(released_order, 2);
    EXPECT_GE(seconds, 15.36);
    EXPECT_LT(seconds, 15.5);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(scene, 10); // Escape: every later scene ran its entry
    EXPECT_GE(order, 2);
}

TEST(Program, CommandLine) {
    const struct {
        std::vector<std::string> args;
        int status;
        const char *out_has; // in standard output, or null
        const char *err_has; // in standard error, or null
    } cases[] = {
        {{"--help"}, 0, "usage: velmora [640] [options]", nullptr},
        {{"640", "--help"}, 0, "--no-vsync", nullptr},
        {{"640", "--bogus"}, 2, nullptr, "unknown option \"--bogus\""},
        {{"x", "--bogus"}, 2, nullptr, "unknown option \"--bogus\""},
        {{"640", "--scale"}, 2, nullptr, "--scale wants a value"},
        {{"640", "--scale", "0"}, 2, nullptr, "--scale wants a whole number"},
        {{"640", "--scale", "2x"}, 2, nullptr, "--scale wants a whole number"},
        {{"--help"}, 0, "--audio-offset MS", nullptr},
        {{"640", "--audio-offset"}, 2, nullptr, "--audio-offset wants a value"},
        {{"640", "--audio-offset", "1001"}, 2, nullptr, "--audio-offset wants milliseconds"},
        {{"640", "--audio-offset", "5ms"}, 2, nullptr, "--audio-offset wants milliseconds"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> argv = {bin_path("velmora")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ProcessResult r = run_program(argv);
        EXPECT_EQ(r.status, c.status) << argv.back();
        if (c.out_has) {
            EXPECT_NE(r.out.find(c.out_has), std::string::npos) << r.out;
        }
        if (c.err_has) {
            EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
        }
        // A bad command line ends before anything starts.
        if (c.status != 0) {
            EXPECT_EQ(r.out, "");
        }
    }
}

// A video driver that does not start, and no display at all (where SDL would
// otherwise fall back to a driver that shows nothing), both give no mode.
TEST(Program, NoWindowGivesTheModeMessage) {
    for (const bool no_display : {false, true}) {
        ProcessResult r = run_in_child([no_display] {
            enter_music_dir();
            if (no_display) {
                unsetenv("SDL_VIDEODRIVER");
                unsetenv("DISPLAY");
                unsetenv("WAYLAND_DISPLAY");
            } else {
                setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
            }
            char name[] = "velmora";
            char *argv[] = {name, nullptr};
            velmora_main(1, argv);
        });
        EXPECT_EQ(r.status, 0) << no_display;
        EXPECT_EQ(r.out, startup_lines() + kNoModeMessage) << no_display;
        EXPECT_NE(r.err.find("velmora: no window"), std::string::npos) << r.err;
    }
}

TEST(Program, OutOfMemoryMessage) {
    ProcessResult r = run_in_child([] {
        std::set_new_handler(out_of_memory);
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer's allocator ends the process itself on an impossible
        // size; call the handler as a failed allocation would.
        std::get_new_handler()();
#else
        volatile size_t huge = size_t(1) << 62;
        char *p = new char[huge];
        std::printf("allocated %p\n", static_cast<void *>(p));
#endif
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "out of memory\n");
}

// Under a small address-space limit the program's allocations fail from the
// start (the display's, the loading's): the handler is in place before any
// of them, so the program ends with the message and status 0 instead of an
// uncaught bad_alloc.
TEST(Program, OutOfMemoryFromTheStart) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit under an address-space limit";
#else
    const ProcessResult r =
        run_program({"/bin/sh", "-c", "ulimit -v 30000 && exec \"$0\" --data \"$1\"",
                     bin_path("velmora"), bin_path("data")},
                    "", temp_dir());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.size() >= 14 && r.out.compare(r.out.size() - 14, 14, "out of memory\n") == 0)
        << r.out;
#endif
}

} // namespace
