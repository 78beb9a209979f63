// Left and Right in the live show: the decision, and that a jump lands on
// exactly the frames a straight run at the fixed rate gives. The show runs
// on the kit's offline replay, advanced by a display at a fixed rate, so no
// window or sound device is needed.
#include "engine/rgb.h"
#include "kit/music.h"
#include "main/assets.h"
#include "main/driver.h"
#include "main/music_sync.h"
#include "main/offline.h"
#include "main/show_jumps.h"
#include "main/timeline.h"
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
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kFps = 10;

// The "live" display of these tests: a key is typed when the order of the
// frame reaches the next step of the script. Prints one line per frame
// shown: the frame's music clock and its digest.
class ScriptedLive : public FixedRateLive {
  public:
    explicit ScriptedLive(std::vector<std::pair<int, int>> script)
        : FixedRateLive(kFps), script_(std::move(script)) {}
    void shown() override {
        char line[64];
        std::snprintf(line, sizeof line, "%d %016llx\n", int(music_ticks),
                      (unsigned long long)colour_digest());
        out += line;
        if (step_ < script_.size() && music_order == script_[step_].first)
            push_key(script_[step_++].second);
    }
    std::string out;

  private:
    std::vector<std::pair<int, int>> script_;
    size_t step_ = 0;
};

// The show with jumps, from its start (or first unseen up to start_order, as
// --start runs it), on a ScriptedLive display, for a child process; prints
// "frames" and the frame lines, which orders have checkpoints and how the
// show ended.
std::function<void()> scripted_child(std::vector<std::pair<int, int>> script, int start_order = 0) {
    return [script, start_order] {
        enter_data_dir();
        music_options = MusicOptions{};
        music_options.offline = true;
        ScriptedLive live(script);
        set_video_bios(&live);
        load_assets();
        choose_video_mode(false);
        show_start();
        ShowJumps jumps(&live, kFps);
        jumps.begin();
        show_jumps = &jumps;
        if (start_order > 0) jumps.run_unseen_to(start_order);
        space_pauses = true;
        run_scenes(timeline, kSceneCount);
        show_jumps = nullptr;
        std::printf("frames\n%scheckpoints", live.out.c_str());
        size_t taken = 1; // the start's
        for (int o = 0; o < soundkit_song_orders(); ++o)
            if (jumps.checkpoint(o).taken) std::printf(" %d", o), ++taken;
        // Each checkpoint is one snapshot, made once.
        std::printf("\n%s\n", jumps.checkpoint_bytes() == taken * ShowSnapshot::size()
                                  ? "bytes: one snapshot each"
                                  : "bytes: not one snapshot each");
        std::printf("end: running %d scene %d order %d\n", running, current_scene, music_order);
        std::fflush(stdout);
        std::_Exit(0);
    };
}

// What scripted_child printed after "frames".
std::string scripted_output(const ProcessResult &r) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("frames\n"), std::string::npos) << r.out.substr(0, 2000) << r.err;
    const size_t at = r.out.find("frames\n");
    return at == std::string::npos ? std::string() : r.out.substr(at + 7);
}

std::string scripted_show(const std::vector<std::pair<int, int>> &script, int start_order = 0) {
    return scripted_output(run_in_child(scripted_child(script, start_order)));
}

struct Frame {
    int ticks;
    std::string digest;
};

// The order of the kit's song that a music time (16.16 seconds) falls in.
int order_at(int ticks) {
    int order = 0;
    while (order + 1 < MUSIC_ORDERS && ticks / 65536.0 >= music_order_first_row(order + 1) * 0.12)
        ++order;
    return order;
}

std::vector<Frame> parse_frames(const std::string &out, std::string &checkpoints) {
    std::vector<Frame> frames;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("checkpoints", 0) == 0) {
            checkpoints = line;
            break;
        }
        Frame f;
        char digest[32];
        if (std::sscanf(line.c_str(), "%d %31s", &f.ticks, digest) == 2) {
            f.digest = digest;
            frames.push_back(f);
        }
    }
    return frames;
}

} // namespace

TEST(Jumps, KeysAndPlans) {
    EXPECT_EQ(jump_direction(kKeyLeftWindow), -1);
    EXPECT_EQ(jump_direction(kKeyLeftTerminal), -1);
    EXPECT_EQ(jump_direction(kKeyRightWindow), 1);
    EXPECT_EQ(jump_direction(kKeyRightTerminal), 1);
    for (int key : {int(' '), 27, 0x4800, 0x5000 | 27, int('D'), int('C'), 0x4B00, 0x4D00})
        EXPECT_EQ(jump_direction(key), 0) << key;

    std::vector<bool> none(38, false), some(38, false);
    for (int o : {0, 1, 2, 3, 4, 12}) some[size_t(o)] = true;
    const struct {
        int order, direction;
        const std::vector<bool> &taken;
        bool go;
        int target, from;
    } cases[] = {
        {5, -1, none, true, 4, -1},   // nothing kept yet: from the show's start
        {5, -1, some, true, 4, 4},    // kept: restored at once
        {13, -1, some, true, 12, 12}, // the order's own checkpoint
        {11, 1, some, true, 12, 12},  // forward to an order already passed
        {13, 1, some, true, 14, 12},  // ahead: from the nearest earlier one
        {7, 1, some, true, 8, 4},
        {0, -1, some, true, 0, 0}, // Left in the first order: its start again
        {0, -1, none, true, 0, -1},
        {36, 1, none, true, 37, -1}, // the short ending, where the show ends
        {37, 1, some, false, 0, 0},  // past the song's last order: nowhere
    };
    for (const auto &c : cases) {
        JumpPlan plan{-5, -5};
        const bool go = plan_jump(c.order, c.direction, c.taken, 38, plan);
        EXPECT_EQ(go, c.go) << c.order << " " << c.direction;
        if (!go || !c.go) continue;
        EXPECT_EQ(plan.target, c.target) << c.order << " " << c.direction;
        EXPECT_EQ(plan.from, c.from) << c.order << " " << c.direction;
    }
}

TEST(Jumps, ProgressBarStaysInItsRows) {
    std::vector<RGBA> frame(400 * 300, RGBA{1, 2, 3, 4});
    draw_progress_bar(frame.data(), 0.5);
    int changed_outside = 0, white_left = 0, white_right = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            const RGBA p = frame[size_t(y) * 400 + x];
            const bool same = p.b == 1 && p.g == 2 && p.r == 3;
            if (y < 280 || y >= 290) changed_outside += !same;
            if (y == 285 && x > 50 && x < 200) white_left += p.r == 255;
            if (y == 285 && x > 201 && x < 349) white_right += p.r == 255;
        }
    EXPECT_EQ(changed_outside, 0);
    EXPECT_EQ(white_left, 149); // the done half filled
    EXPECT_EQ(white_right, 0);  // the rest not
}

// Left from order 2 goes back to order 1 (scene 1's tiles) from the show's
// start; Left from order 13 (the wobble of scene 4 under way) back to order
// 12 from the checkpoint of 1; Right from 14 renders ahead to 15 from the
// checkpoint of 12; Left from 15 restores 14, kept by that run. Every frame
// shown after each landing is the frame a straight run at the same rate
// shows at that music time.
TEST(Jumps, LandWhereAStraightRunIs) {
    std::string straight_checkpoints, jumped_checkpoints;
    const std::vector<Frame> straight =
        parse_frames(scripted_show({{16, kKeyEscape}}), straight_checkpoints);
    // Twice Left in order 5: first to order 4 through an unseen run, then to
    // its kept checkpoint, restored over the depth buffer that scene 2 leaves
    // (the first frame of order 4 draws against the one scene 1 left).
    const std::string jumped_out = scripted_show({{2, kKeyLeftTerminal},
                                                  {5, kKeyLeftWindow},
                                                  {5, kKeyLeftTerminal},
                                                  {13, kKeyLeftWindow},
                                                  {14, kKeyRightTerminal},
                                                  {15, kKeyLeftWindow},
                                                  {15, kKeyEscape}});
    const std::vector<Frame> jumped = parse_frames(jumped_out, jumped_checkpoints);
    ASSERT_GT(straight.size(), 16u * 7 * kFps);
    ASSERT_FALSE(jumped.empty());
    // Without a fixed-rate run nothing is kept; the jumps kept what they ran.
    EXPECT_EQ(straight_checkpoints, "checkpoints");
    EXPECT_EQ(jumped_checkpoints, "checkpoints 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15");
    EXPECT_NE(jumped_out.find("\nbytes: one snapshot each\n"), std::string::npos) << jumped_out;

    std::map<int, std::string> at;
    for (const Frame &f : straight) at[f.ticks] = f.digest;
    int backwards = 0, compared = 0;
    for (size_t i = 0; i < jumped.size(); ++i) {
        if (i > 0 && jumped[i].ticks < jumped[i - 1].ticks) ++backwards;
        const auto it = at.find(jumped[i].ticks);
        ASSERT_NE(it, at.end()) << "frame " << i << " at " << jumped[i].ticks;
        EXPECT_EQ(jumped[i].digest, it->second) << "frame " << i << " at " << jumped[i].ticks;
        ++compared;
    }
    EXPECT_EQ(backwards, 5); // Left five times
    // Orders are 7.68 s: the frames after the landings at 12 (from 13), at 15
    // and at 14 lie in order 15 and 14 and the next ones.
    EXPECT_GT(compared, 13 * 7 * kFps + 2 * 7 * kFps);
}

// Left and Right in each of the eleven scenes, at its first order and at
// its last: Left at the first order goes back into the scene before (or to
// the start of order 0 again), Right there into the scene's second order,
// Left at the last order back inside the scene, Right there into the next
// scene (past the last one: the ending). Each landing restores a checkpoint
// kept by an earlier unseen run while the live state comes from a later
// frame, often of another scene, so any state a scene keeps between frames
// that the snapshots leave out shows in the frames after the landing. Every
// frame shown must be the one a straight run shows at the same clock.
TEST(Jumps, InEverySceneLandWhereAStraightRunIs) {
    std::vector<std::pair<int, int>> script;
    int lefts = 0;
    for (int s = 0; s < kSceneCount; ++s) {
        const int first = s == 0 ? 0 : timeline[s - 1].bound, last = timeline[s].bound - 1;
        script.insert(script.end(), {{first, kKeyLeftWindow},
                                     {first, kKeyRightTerminal},
                                     {last, kKeyLeftTerminal},
                                     {last, kKeyRightWindow}});
        lefts += 2;
    }
    // The straight run and the one with jumps at the same time.
    const std::vector<ProcessResult> runs =
        run_in_children({scripted_child({}), scripted_child(script)});
    std::string straight_checkpoints, jumped_checkpoints;
    const std::vector<Frame> straight =
        parse_frames(scripted_output(runs[0]), straight_checkpoints);
    const std::string jumped_out = scripted_output(runs[1]);
    const std::vector<Frame> jumped = parse_frames(jumped_out, jumped_checkpoints);
    const int song_end = timeline[kSceneCount - 1].bound;
    ASSERT_GT(straight.size(), size_t(song_end) * 7 * kFps);
    // The script ran to its last key: Right into the ending, where the show ends.
    EXPECT_NE(jumped_out.find("\nend: running 1 scene 10 order 37\n"), std::string::npos)
        << jumped_out.substr(jumped_out.size() > 400 ? jumped_out.size() - 400 : 0);

    std::map<int, std::string> at;
    for (const Frame &f : straight) at[f.ticks] = f.digest;
    int backwards = 0, differ = 0;
    std::set<int> orders_seen;
    for (size_t i = 0; i < jumped.size(); ++i) {
        if (i > 0 && jumped[i].ticks < jumped[i - 1].ticks) ++backwards;
        const auto it = at.find(jumped[i].ticks);
        ASSERT_NE(it, at.end()) << "frame " << i << " at " << jumped[i].ticks;
        if (jumped[i].digest != it->second && ++differ <= 5)
            ADD_FAILURE() << "frame " << i << " at " << jumped[i].ticks / 65536.0
                          << " s differs from the straight run's";
    }
    EXPECT_EQ(differ, 0) << "frames that differ from the straight run's";
    // Each Left goes back but the first, typed at the show's first frame,
    // where there is nothing earlier to go to.
    EXPECT_EQ(backwards, lefts - 1);
    // Shown frames in every order but the ending's.
    for (const Frame &f : jumped) orders_seen.insert(order_at(f.ticks));
    EXPECT_EQ(orders_seen.size(), size_t(song_end));
}

// Right in order 36 goes to the short ending, order 37, where the show ends
// as a straight run's does; Right there is not read any more.
TEST(Jumps, RightIntoTheEndingEndsTheShow) {
    const std::string out = scripted_show({{36, kKeyRightWindow}, {36, kKeyRightWindow}}, 36);
    std::string checkpoints;
    const std::vector<Frame> frames = parse_frames(out, checkpoints);
    ASSERT_FALSE(frames.empty()) << out;
    EXPECT_NE(checkpoints.find(" 35 36 37"), std::string::npos) << checkpoints;
    EXPECT_NE(out.find("\nend: running 1 scene 10 order 37\n"), std::string::npos) << out;
    // One frame shown in order 36 (Right is read before the next), none after.
    EXPECT_EQ(frames.size(), 1u);
}

// The offline modes read Left and Right as nothing: the frames are those of
// a run without them, and no jumps exist there.
TEST(Jumps, IgnoredOffline) {
    auto run = [](bool keys) {
        ProcessResult r = run_in_child([keys] {
            enter_data_dir();
            Options options;
            options.fps = kFps;
            music_options.offline = true;
            std::string out;
            std::unique_ptr<VideoBios> display =
                make_offline_display(kFps, [&](long long frame, const int16_t *, int) {
                    char line[48];
                    std::snprintf(line, sizeof line, "%016llx %d\n",
                                  (unsigned long long)colour_digest(), show_jumps != nullptr);
                    out += line;
                    if (keys && (frame == 45 || frame == 50)) push_key(kKeyLeftWindow);
                    if (keys && frame == 60) push_key(kKeyRightTerminal);
                    if (frame == 80) push_key(kKeyEscape);
                });
            set_video_bios(display.get());
            const int status = run_demo(options);
            set_video_bios(nullptr);
            std::printf("status %d\n%s", status, out.c_str());
        });
        EXPECT_EQ(r.status, 0) << r.err;
        const size_t at = r.out.find("status ");
        return at == std::string::npos ? std::string() : r.out.substr(at);
    };
    const std::string plain = run(false);
    EXPECT_EQ(plain.rfind("status 0\n", 0), 0u) << plain;
    EXPECT_EQ(plain.find(" 1\n"), std::string::npos);
    EXPECT_EQ(run(true), plain);
}

// The real program in a window (SDL's dummy drivers, no sound): --start 3
// keeps the checkpoints of orders 0 to 3 on its way; then Left lands at
// order 2 and Right at order 3 again, each at the clock of that order's
// first frame in a straight run at 60 frames a second.
TEST(Jumps, LiveShowJumpsBackAndForth) {
    ProcessResult r = run_in_child([] {
        enter_show_folder_with_dummy_drivers();
        std::atomic<bool> done{false};
        std::thread watcher([&done] {
            auto wait_for = [&done](auto ready) {
                while (!done && !ready()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return !done;
            };
            auto key = [](SDL_Scancode code, SDL_Keycode sym) {
                SDL_Event e{};
                e.type = SDL_KEYDOWN;
                e.key.keysym.scancode = code;
                e.key.keysym.sym = sym;
                SDL_PushEvent(&e);
            };
            auto report = [](const char *what) {
                const uint32_t clock = soundkit_clock();
                std::printf("%s at order %d, %.2f s\n", what, soundkit_position() >> 8,
                            clock / 65536.0);
            };
            if (!wait_for([] { return soundkit_output_held(); })) return;
            if (!wait_for([] { return !soundkit_output_held(); })) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const uint32_t before = soundkit_clock();
            key(SDL_SCANCODE_LEFT, SDLK_LEFT);
            wait_for(
                [before] { return soundkit_clock() < before && soundkit_position() >> 8 == 2; });
            report("back");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            key(SDL_SCANCODE_RIGHT, SDLK_RIGHT);
            wait_for([] { return soundkit_clock() > 23 * 65536 && soundkit_position() >> 8 == 3; });
            report("forward");
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit); // closing the window is Escape
        });
        char a0[] = "velmora", a1[] = "--start", a2[] = "3", a3[] = "--no-sound";
        char *argv[] = {a0, a1, a2, a3, nullptr};
        const int status = velmora_main(4, argv);
        done = true;
        watcher.join();
        std::printf("status %d\n", status);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    // The kit's own song: orders of 7.68 s; the first frame of order 2 at 60
    // frames a second is at 15.37 s, the next frame's clock 1/60 s later.
    int back_order = -1, forward_order = -1, status = -1;
    double back = 0, forward = 0;
    const size_t at = r.out.find("back at order");
    ASSERT_NE(at, std::string::npos) << r.out << r.err;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at,
                          "back at order %d, %lf s\nforward at order %d, %lf s\nstatus %d",
                          &back_order, &back, &forward_order, &forward, &status),
              5)
        << r.out;
    EXPECT_EQ(back_order, 2);
    EXPECT_GE(back, 15.36);
    EXPECT_LT(back, 15.5);
    EXPECT_EQ(forward_order, 3);
    EXPECT_GE(forward, 23.04);
    EXPECT_LT(forward, 23.2);
    EXPECT_EQ(status, 0);
}
