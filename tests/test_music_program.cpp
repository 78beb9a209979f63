// The demo with its music: the sound kit's failures as the program reports
// them, the set-up screen's Escape through a pseudo-terminal, and scene loops
// that end by the order of a real song.
#include "engine/rgb.h"
#include "kit/pcx_write.h"
#include "main/assets.h"
#include "main/driver.h"
#include "main/music_sync.h"
#include "platform/sim_bios.h"
#include "tests/support/process.h"
#include "tests/support/show_run.h"
#include "tests/support/testdata.h"
#include "video/vgovbe20.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// A small PCX picture, made by the kit's writer.
std::string picture_bytes() {
    const std::vector<uint8_t> rgb(size_t(16) * 16 * 3, 90);
    const std::vector<uint8_t> pcx = pcx_write_rgb(16, 16, rgb.data());
    return std::string(pcx.begin(), pcx.end());
}

// A fresh working directory, the kit's settings kept inside it.
std::string music_dir() {
    const std::string dir = temp_dir();
    link_demo_library(dir);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return dir;
}

TEST(MusicFailures, TheKitsMessagesEndTheProgram) {
    const struct {
        const char *name;
        std::string muzo; // contents of muzo.xm; "-": no file; "/": a folder
        const char *message;
    } cases[] = {
        {"no module", "-", "[IMS ERROR]: could not open\r\n"},
        {"a folder", "/", "[IMS ERROR]: could not load\r\n"},
        {"empty", "", "[IMS ERROR]: could not load\r\n"},
        {"text", std::string(3000, 'x'), "[IMS ERROR]: could not load\r\n"},
        {"a picture", picture_bytes(), "[IMS ERROR]: could not load\r\n"},
        {"signature only", "Extended Module: " + std::string(80, '\0'),
         "[IMS ERROR]: could not load\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = music_dir();
        if (c.muzo == "/")
            mkdir((dir + "/muzo.xm").c_str(), 0755);
        else if (c.muzo != "-")
            write_file(dir + "/muzo.xm", c.muzo);
        const ProcessResult r = run_program({bin_path("velmora"), "--no-sound"}, "", dir);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, startup_lines() + c.message);
    }
}

TEST(MusicSetupScreen, EscapeInTheDemoSaysCouldNotInit) {
    const std::string dir = music_dir();
    write_file(dir + "/muzo.xm", read_file(demo_data_path("muzo.xm")));
    const std::string program = bin_path("velmora");
    int master = -1;
    winsize ws{};
    ws.ws_row = 30;
    ws.ws_col = 90;
    std::fflush(stdout);
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("TERM", "xterm", 1);
        if (chdir(dir.c_str()) != 0) _exit(126);
        execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    std::string out;
    EXPECT_TRUE(read_until(master, out, "Escape: leave")) << out;
    EXPECT_EQ(write(master, "\x1b", 1), 1);
    read_until(master, out, "\x01"); // to the end
    int st = 0;
    waitpid(pid, &st, 0);
    termios after{};
    tcgetattr(master, &after);
    close(master);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    std::string text;
    for (char c : out)
        if (c != '\r') text += c;
    // The start-up lines come before the screen, the message after it.
    EXPECT_EQ(text.rfind("ruvoza velmora i demo\n", 0), 0u) << text;
    ASSERT_GE(text.size(), 15u);
    EXPECT_EQ(text.substr(text.size() - 15), "could not init\n");
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), tcflag_t(ICANON | ECHO));
}

// Scene loops over real replay: three scenes bounded by orders 1, 2 and 3 of
// a four-order song (0.2 s per order), each frame noting the order it saw.
std::vector<std::vector<int>> *seen = nullptr;
template <int N> void enter_scene() { seen->emplace_back(); }
template <int N> void draw_scene() { seen->back().push_back(music_order); }
const SceneSteps kByOrder[3] = {{1, enter_scene<1>, draw_scene<1>},
                                {2, enter_scene<2>, draw_scene<2>},
                                {3, enter_scene<3>, draw_scene<3>}};

TEST(MusicScenes, LoopsEndByTheSongsOrder) {
    NEED_TESTDATA();
    const std::string dir = music_dir();
    write_file(dir + "/muzo.xm", read_file(testdata_path("xm/libxmp_pattern_jump_ft2_break.xm")));
    const ProcessResult r = run_in_child([&] {
        if (chdir(dir.c_str()) != 0) std::abort();
        VbeBiosConfig config;
        config.modes = {{0x153, 400, 300, 32}};
        SimulatedBios bios(config);
        set_video_bios(&bios);
        std::vector<std::vector<int>> frames;
        seen = &frames;
        music_options.no_sound = true;
        load_assets();
        choose_video_mode(false);
        show_start();
        run_scenes(kByOrder, 3);
        vbe_close();
        release_assets();
        set_video_bios(nullptr);
        // Per scene: its frame count, then each order seen, without repeats.
        for (const std::vector<int> &f : frames) {
            std::printf("%zu:", f.size());
            for (size_t i = 0; i < f.size(); ++i)
                if (i == 0 || f[i] != f[i - 1]) std::printf(" %d", f[i]);
            std::printf("\n");
        }
    });
    ASSERT_EQ(r.status, 0) << r.err;
    // Each scene ends with the frame in which the order reached its bound.
    const char *const want[] = {" 0 1\n", " 1 2\n", " 2 3\n"};
    std::string rest = r.out;
    for (const char *w : want) {
        const size_t colon = rest.find(':');
        ASSERT_NE(colon, std::string::npos) << r.out;
        EXPECT_GT(std::atoi(rest.c_str()), 1) << r.out; // several frames per scene
        const size_t end = rest.find('\n', colon);
        EXPECT_EQ(rest.substr(colon + 1, end - colon), w) << r.out;
        rest = rest.substr(end + 1);
    }
}

} // namespace
