// --watch in the live show: a data file replaced while the show runs is
// taken at once and the show goes on at the same music time, each frame as
// a straight run with the new data draws it; a broken file is refused and
// the show keeps its data. The show runs on the kit's offline replay,
// advanced by a display at a fixed rate, so no window or sound device is
// needed.
#include "kit/assets.h"
#include "kit/libwrite.h"
#include "kit/pcx_write.h"
#include "main/assets.h"
#include "main/data_dir.h"
#include "main/driver.h"
#include "main/music_sync.h"
#include "main/offline.h"
#include "main/show_jumps.h"
#include "main/show_loop.h"
#include "main/timeline.h"
#include "main/watch.h"
#include "music/soundkit.h"
#include "platform/keyboard.h"
#include "platform/sdl_display.h"
#include "platform/vbe_bios.h"
#include "tests/support/process.h"
#include "tests/support/show_run.h"
#include "video/vgovbe20.h"

#include <SDL.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kFps = 10;

// The "live" display: when the frame's order first reaches `at_order`,
// `change` runs (it replaces a data file). Records the music clock and the
// digest of every frame shown.
class WatchedLive : public FixedRateLive {
  public:
    WatchedLive(int at_order, void (*change)())
        : FixedRateLive(kFps), at_order_(at_order), change_(change) {}
    void shown() override {
        frames[int(music_ticks)] = colour_digest();
        if (music_order >= 6) push_key(kKeyEscape);
        if (change_ && music_order >= at_order_) {
            change_();
            change_ = nullptr;
            changed_at = int(music_ticks);
        }
    }
    std::map<int, uint64_t> frames;
    int changed_at = -1;

  private:
    int at_order_;
    void (*change_)();
};

// The kit's library with intro.pcx (scene 1) and seks.pcx (scene 4) painted
// over in one colour.
std::string repainted_library() {
    std::vector<uint8_t> lib;
    std::string error;
    const std::string bytes = read_file(demo_data_path("super.sex"));
    const std::vector<uint8_t> old(bytes.begin(), bytes.end());
    std::vector<LibraryEntry> entries;
    if (!library_walk(old, entries, &error)) std::abort();
    std::vector<KitMember> members;
    const std::vector<uint8_t> flat(400 * 300 * 3, 90);
    for (const LibraryEntry &e : entries) {
        KitMember m{e.name, std::vector<uint8_t>(old.begin() + long(e.offset),
                                                 old.begin() + long(e.offset + e.length))};
        if (e.name == "intro.pcx" || e.name == "seks.pcx")
            m.bytes = pcx_write_rgb(400, 300, flat.data());
        members.push_back(std::move(m));
    }
    if (!library_build(members, lib, &error)) std::abort();
    return std::string(lib.begin(), lib.end());
}

// A folder with the kit's module and the given library, and the files that
// the changes put in place.
std::string g_folder;
void put(const std::string &name, const std::string &bytes) {
    // Written aside and renamed, as the kit writes its outputs.
    write_file(g_folder + "/new.tmp", bytes);
    if (rename((g_folder + "/new.tmp").c_str(), (g_folder + "/" + name).c_str()) != 0) std::abort();
}
void repaint() { put(kLibraryFile, read_file(g_folder + "/repainted.sex")); }
void break_library() { put(kLibraryFile, "not a library at all"); }
// The kit's module at another tempo: its header's BPM (bytes 78 and 79).
std::string faster_module() {
    std::string m = read_file(demo_data_path("muzo.xm"));
    m[78] = char(150);
    m[79] = 0;
    return m;
}
void faster_music() { put(kModuleFile, faster_module()); }

struct ShowRun {
    std::map<int, uint64_t> frames;
    int changed_at = -1;
    std::string err;
};

// The live show with --watch in a folder holding `library` and `module`, with `change`
// made when order `at_order` comes (none: a straight run).
ShowRun watched_show(const std::string &library, int at_order, void (*change)(),
                     const std::string &module = read_file(demo_data_path("muzo.xm"))) {
    g_folder = temp_dir();
    write_file(g_folder + "/" + kLibraryFile, library);
    write_file(g_folder + "/" + kModuleFile, module);
    write_file(g_folder + "/repainted.sex", repainted_library());
    const ProcessResult r = run_in_child([&] {
        if (chdir(g_folder.c_str()) != 0) std::abort();
        music_options = MusicOptions{};
        music_options.offline = true;
        WatchedLive live(at_order, change);
        set_video_bios(&live);
        load_assets();
        choose_video_mode(false);
        show_start();
        ShowJumps jumps(&live, kFps);
        jumps.begin();
        show_jumps = &jumps;
        DataWatch watch(kFps, 0); // a look at every frame
        data_watch = &watch;
        space_pauses = true;
        run_scenes(timeline, kSceneCount);
        data_watch = nullptr;
        show_jumps = nullptr;
        std::printf("changed %d\n", live.changed_at);
        for (const auto &[ticks, digest] : live.frames)
            std::printf("%d %016llx\n", ticks, (unsigned long long)digest);
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("changed "), std::string::npos) << r.out.substr(0, 2000) << r.err;
    ShowRun run;
    run.err = r.err;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        int ticks = 0;
        unsigned long long digest = 0;
        if (std::sscanf(line.c_str(), "changed %d", &run.changed_at) == 1) continue;
        if (std::sscanf(line.c_str(), "%d %llx", &ticks, &digest) == 2) run.frames[ticks] = digest;
    }
    return run;
}

// How many frames between music clocks `from` and `to` are not the same in
// `run` and `straight`: different, or shown in one only.
int differing(const ShowRun &run, const ShowRun &straight, int from, int to = 1 << 30) {
    int n = 0;
    for (const auto &[ticks, digest] : run.frames) {
        if (ticks < from || ticks >= to) continue;
        const auto it = straight.frames.find(ticks);
        n += it == straight.frames.end() || it->second != digest;
    }
    for (const auto &[ticks, digest] : straight.frames)
        n += ticks >= from && ticks < to && !run.frames.count(ticks);
    return n;
}

TEST(Watch, ANewLibraryIsTakenAtTheSameTime) {
    const std::string kit_library = read_file(demo_data_path("super.sex"));
    const ShowRun old_data = watched_show(kit_library, 99, nullptr);
    const ShowRun new_data = watched_show(repainted_library(), 99, nullptr);
    ASSERT_GT(old_data.frames.size(), 200u);
    // The repainted pictures show in scenes 1 and 4.
    ASSERT_GT(differing(old_data, new_data, 0), 100);

    const ShowRun changed = watched_show(kit_library, 2, repaint);
    ASSERT_GT(changed.changed_at, 0) << changed.err;
    EXPECT_NE(changed.err.find("super.sex changed: the show goes on with it"), std::string::npos)
        << changed.err;
    // Before the change the old data; from two frames after it (the change
    // is taken when a second look finds the file the same) the new data at
    // every frame, up to the end of the run in order 6.
    const int frame_ticks = 65536 / kFps;
    EXPECT_EQ(differing(changed, old_data, 0, changed.changed_at + 1), 0);
    EXPECT_EQ(differing(changed, new_data, changed.changed_at + 3 * frame_ticks,
                        changed.frames.rbegin()->first + 1),
              0);
    EXPECT_GT(changed.frames.rbegin()->first, 6 * 7 * 65536) << "the show went on to order 6";
}

TEST(Watch, ABrokenLibraryIsRefusedAndTheShowGoesOn) {
    const std::string kit_library = read_file(demo_data_path("super.sex"));
    const ShowRun old_data = watched_show(kit_library, 99, nullptr);
    const ShowRun broken = watched_show(kit_library, 2, break_library);
    ASSERT_GT(broken.changed_at, 0);
    EXPECT_NE(broken.err.find("super.sex changed but cannot be used"), std::string::npos)
        << broken.err;
    EXPECT_EQ(differing(broken, old_data, 0), 0);
}

TEST(Watch, ANewModuleIsTakenAtTheSameTime) {
    const std::string kit_library = read_file(demo_data_path("super.sex"));
    const ShowRun old_data = watched_show(kit_library, 99, nullptr);
    const ShowRun faster = watched_show(kit_library, 99, nullptr, faster_module());
    ASSERT_GT(differing(old_data, faster, 0), 100) << "the tempo changes the pictures' times";
    const ShowRun changed = watched_show(kit_library, 3, faster_music);
    ASSERT_GT(changed.changed_at, 0);
    EXPECT_NE(changed.err.find("muzo.xm changed: the show goes on with it"), std::string::npos)
        << changed.err;
    const int frame_ticks = 65536 / kFps;
    EXPECT_EQ(differing(changed, old_data, 0, changed.changed_at + 1), 0);
    EXPECT_EQ(differing(changed, faster, changed.changed_at + 3 * frame_ticks,
                        changed.frames.rbegin()->first + 1),
              0);
}

// The real program in a window (SDL's dummy drivers, no sound) with
// --watch: a new library put in place while scene 1 plays shows its title
// picture (one grey, where the kit's is in colour) within a second, and the
// music clock goes on from where it was.
TEST(Watch, LiveProgramTakesANewLibrary) {
    const std::string repainted = repainted_library();
    ProcessResult r = run_in_child([&repainted] {
        enter_show_folder_with_dummy_drivers();
        std::atomic<bool> done{false};
        std::thread changer([&] {
            const auto wait_for = [&done](auto ready, int ms) {
                for (int i = 0; i < ms && !done && !ready(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return !done && ready();
            };
            // A grey pixel of the title picture, away from the tiles.
            const auto grey_title = [] {
                if (!work_buffer) return false;
                const RGBA p = work_buffer[290 * 400 + 200];
                return p.r == p.g && p.g == p.b && p.r > 0;
            };
            if (!wait_for([] { return soundkit_clock() > 4 * 65536; }, 20000)) return;
            std::printf("grey before: %d\n", int(grey_title()));
            const double before = soundkit_clock() / 65536.0;
            write_file("new.tmp", repainted);
            if (rename("new.tmp", kLibraryFile) != 0) std::abort();
            // The new data runs unseen from the show's start first (the
            // output held), then the window shows it.
            wait_for([] { return soundkit_output_held(); }, 3000);
            wait_for([] { return !soundkit_output_held(); }, 3000);
            const bool seen = wait_for(grey_title, 1000);
            std::printf("seen %d, clock %.2f s then %.2f s\n", int(seen), before,
                        soundkit_clock() / 65536.0);
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit); // closing the window is Escape
        });
        char a0[] = "velmora", a1[] = "--watch", a2[] = "--no-sound";
        char *argv[] = {a0, a1, a2, nullptr};
        const int status = velmora_main(3, argv);
        done = true;
        changer.join();
        std::printf("status %d\n", status);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    int grey_before = -1, seen = -1, status = -1;
    double before = 0, after = 0;
    const size_t at = r.out.find("grey before");
    ASSERT_NE(at, std::string::npos) << r.out << r.err;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at,
                          "grey before: %d\nseen %d, clock %lf s then %lf s\nstatus %d",
                          &grey_before, &seen, &before, &after, &status),
              5)
        << r.out;
    EXPECT_EQ(grey_before, 0) << "the kit's title picture is in colour";
    EXPECT_EQ(seen, 1) << r.err;
    EXPECT_GE(after, before) << "the music went back";
    EXPECT_LT(after, before + 3.5);
    EXPECT_EQ(status, 0);
    EXPECT_NE(r.err.find("super.sex changed: the show goes on with it"), std::string::npos)
        << r.err;
}

} // namespace
