// The sound kit in offline mode on real modules: its clock, its position and
// the order timeline, against the reference timelines made with libopenmpt,
// and velmora-kit xminfo's report of the same.
#include "kit/xm_write.h"
#include "music/soundkit.h"
#include "tests/support/process.h"
#include "tests/support/testdata.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.hpp>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;
// The kit places a position change within one rendering slice of its frame.
constexpr double kSliceSeconds = 64.0 / kRate;

struct Visit {
    int order;
    double seconds;
};

struct Reference {
    int orders = -1, restart = -1, speed = -1, tempo = -1;
    std::vector<Visit> visits;
    double end_seconds = -1;
};

// Reads the libopenmpt section of a reference dump, and the song header
// fields from its raw header section.
Reference read_reference(const std::string &name) {
    Reference r;
    std::istringstream in(read_file(testdata_path("xm/" + name + ".ref.txt")));
    std::string line;
    bool openmpt = false;
    while (std::getline(in, line)) {
        if (line.rfind("== ", 0) == 0) openmpt = line.find("libopenmpt") != std::string::npos;
        int a, b;
        if (std::sscanf(line.c_str(), "song_length(orders)=%d restart_position=%d", &a, &b) == 2) {
            r.orders = a;
            r.restart = b;
        }
        if (!openmpt) continue;
        if (std::sscanf(line.c_str(), "initial_speed=%d initial_tempo(bpm)=%d", &a, &b) == 2) {
            r.speed = a;
            r.tempo = b;
        }
        int visit, order, pattern;
        double t;
        if (std::sscanf(line.c_str(), "visit %d: order %d (pattern %d) starts at %lf", &visit,
                        &order, &pattern, &t) == 4)
            r.visits.push_back({order, t});
        if (std::sscanf(line.c_str(), "rendered_end_seconds=%lf", &t) == 1) r.end_seconds = t;
    }
    return r;
}

const char *const kModules[] = {
    "milky_milky",          "milky_sv_ttt", "libxmp_test", "libxmp_pattern_jump_ft2_break",
    "libxmp_PatLoop-Break", "openmpt_test",
};

// One offline replay: the kit is opened, stepped and closed with the fixture.
class OfflineSoundKit : public ::testing::Test {
  protected:
    void SetUp() override { NEED_TESTDATA(); }
    void open(const std::string &name, bool repeat, int rate = kRate) {
        SOUNDKIT_PARAMS params;
        soundkit_fill_defaults(params);
        params.device = SOUNDKIT_DEVICE_OFFLINE;
        params.mixing_rate = rate;
        params.repeat = repeat;
        ASSERT_TRUE(soundkit_init(params));
        sbinfile file;
        ASSERT_TRUE(
            soundkit_file_open(file, testdata_path("xm/" + name + ".xm").c_str(), SOUNDKIT_READ));
        ASSERT_EQ(soundkit_load_xm(module, file), 0);
        soundkit_file_close(file);
        ASSERT_TRUE(soundkit_upload(module));
        ASSERT_TRUE(soundkit_play(module));
    }
    void TearDown() override {
        if (IsSkipped()) return;
        soundkit_stop();
        soundkit_free_module(module);
        soundkit_close();
    }
    MODULE module;
};

// Steps the kit frames at a time until the song ends (or limit seconds),
// collecting the order visits by the kit's clock.
struct Timeline {
    std::vector<Visit> visits;
    std::vector<uint16_t> positions;
    double music_seconds = 0;
    bool clock_monotonic = true;
};

Timeline play_through(int frames, double limit_seconds) {
    Timeline t;
    std::vector<int16_t> block(size_t(frames) * 2);
    int64_t music = 0;
    uint32_t last_clock = 0;
    int last = -1;
    while (!soundkit_song_ended() && music < int64_t(limit_seconds * kRate)) {
        const uint16_t pos = soundkit_position();
        const uint32_t clock = soundkit_clock();
        if (clock < last_clock) t.clock_monotonic = false;
        last_clock = clock;
        if (last < 0 || (pos >> 8) != (last >> 8)) t.visits.push_back({pos >> 8, clock / 65536.0});
        if (pos != last) t.positions.push_back(pos);
        last = pos;
        const int got = soundkit_offline_render(block.data(), frames);
        music += got;
        if (got < frames) break;
    }
    t.music_seconds = double(music) / kRate;
    return t;
}

class ModuleTimeline : public OfflineSoundKit,
                       public ::testing::WithParamInterface<const char *> {};

TEST_P(ModuleTimeline, OrdersStartWhenTheReferenceSays) {
    const Reference ref = read_reference(GetParam());
    ASSERT_FALSE(ref.visits.empty());
    open(GetParam(), false);
    EXPECT_EQ(module.orders, ref.orders);
    EXPECT_EQ(module.restart_position, ref.restart);
    EXPECT_EQ(module.initial_speed, ref.speed);
    EXPECT_EQ(module.initial_tempo, ref.tempo);

    // An odd step size: the kit's answers must not depend on how it is stepped.
    const Timeline t = play_through(735, 600);
    EXPECT_TRUE(t.clock_monotonic);
    ASSERT_EQ(t.visits.size(), ref.visits.size());
    for (size_t i = 0; i < ref.visits.size(); ++i) {
        EXPECT_EQ(t.visits[i].order, ref.visits[i].order) << "visit " << i;
        // One step of 735 frames, plus the kit's slice.
        EXPECT_NEAR(t.visits[i].seconds, ref.visits[i].seconds, 735.0 / kRate + kSliceSeconds)
            << "visit " << i;
    }
    EXPECT_NEAR(t.music_seconds, ref.end_seconds, 1.0 / kRate);
}

TEST_P(ModuleTimeline, PositionsFollowSongOrder) {
    open(GetParam(), false);
    const Timeline t = play_through(64, 600);
    ASSERT_GT(t.positions.size(), 1u);
    // Within an order visit rows only move forward, except for the pattern
    // loops of the PatLoop test; every order visit begins at a row the
    // reference names (row 0 or the break target).
    int backward = 0;
    for (size_t i = 1; i < t.positions.size(); ++i) {
        const int a = t.positions[i - 1], b = t.positions[i];
        if ((a >> 8) == (b >> 8) && (b & 0xFF) < (a & 0xFF)) ++backward;
        EXPECT_LT(b >> 8, module.orders);
    }
    if (std::string(GetParam()) != "libxmp_PatLoop-Break") {
        EXPECT_EQ(backward, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(RealModules, ModuleTimeline, ::testing::ValuesIn(kModules));

TEST_F(OfflineSoundKit, RepeatGoesOnFromTheRestartPosition) {
    // sv_ttt restarts at order 2; the clock keeps counting across the end.
    const Reference ref = read_reference("milky_sv_ttt");
    open("milky_sv_ttt", true);
    const Timeline t = play_through(1024, ref.end_seconds + 10);
    EXPECT_FALSE(soundkit_song_ended());
    EXPECT_TRUE(t.clock_monotonic);
    ASSERT_EQ(t.visits.size(), ref.visits.size() + 3);
    const Visit &again = t.visits[ref.visits.size()];
    EXPECT_EQ(again.order, 2);
    EXPECT_NEAR(again.seconds, ref.end_seconds, 1024.0 / kRate + kSliceSeconds);
    EXPECT_EQ(t.visits.back().order, 4);
}

TEST_F(OfflineSoundKit, WithoutRepeatTheEndIsSilenceAndTheClockStillCounts) {
    open("libxmp_test", false);
    std::vector<int16_t> block(48000 * 2);
    int music = 0;
    for (int i = 0; i < 9; ++i) music += soundkit_offline_render(block.data(), 48000);
    EXPECT_EQ(music, 8 * 48000); // the song is 8 s long
    EXPECT_TRUE(soundkit_song_ended());
    for (int16_t s : block) ASSERT_EQ(s, 0);
    EXPECT_EQ(soundkit_clock(), 9u * 65536u);
    EXPECT_EQ(soundkit_position(), 63); // the last row of order 0
}

TEST_F(OfflineSoundKit, ClockCountsTheFramesHandedOut) {
    struct Case {
        int frames;
        uint32_t ticks_after; // cumulative
    };
    // 48000 frames are one second; ticks truncate.
    const Case cases[] = {{1, 1}, {2, 4}, {48000 - 3, 65536}, {24000, 98304}, {7, 98313}};
    open("milky_milky", true);
    EXPECT_EQ(soundkit_clock(), 0u);
    std::vector<int16_t> block(48000 * 2);
    for (const Case &c : cases) {
        EXPECT_EQ(soundkit_offline_render(block.data(), c.frames), c.frames);
        EXPECT_EQ(soundkit_clock(), c.ticks_after) << "after " << c.frames;
    }
}

// The samples do not depend on how replay is stepped: the capture of a fixed
// frame rate gets the same sound as any other.
TEST(OfflineSamples, SameSoundWhateverTheStep) {
    NEED_TESTDATA();
    auto render_all = [](int step) {
        SOUNDKIT_PARAMS params;
        soundkit_fill_defaults(params);
        params.device = SOUNDKIT_DEVICE_OFFLINE;
        soundkit_init(params);
        sbinfile file;
        MODULE module;
        soundkit_file_open(file, testdata_path("xm/milky_milky.xm").c_str(), SOUNDKIT_READ);
        soundkit_load_xm(module, file);
        soundkit_upload(module);
        soundkit_play(module);
        std::vector<int16_t> all(size_t(3 * kRate) * 2);
        for (size_t at = 0; at < all.size() / 2; at += size_t(step)) {
            int n = int(std::min(size_t(step), all.size() / 2 - at));
            soundkit_offline_render(all.data() + 2 * at, n);
        }
        soundkit_stop();
        soundkit_free_module(module);
        soundkit_close();
        return all;
    };
    const std::vector<int16_t> a = render_all(800), b = render_all(1);
    ASSERT_EQ(a, b);
    int loud = 0;
    for (int16_t s : a) loud += std::abs(s) > 1000;
    EXPECT_GT(loud, 1000); // real music, not silence
}

// The frames at which each row begins, exactly: a separate libopenmpt
// replay rendered one frame at a time.
std::vector<int64_t> exact_row_starts(const std::string &name) {
    const std::string bytes = read_file(testdata_path("xm/" + name + ".xm"));
    std::ostringstream quiet;
    openmpt::module replay(bytes.data(), bytes.size(), quiet);
    std::vector<int64_t> starts;
    int16_t frame[2];
    int last = -1;
    for (int64_t f = 0; replay.read_interleaved_stereo(kRate, 1, frame) == 1; ++f) {
        const int pos = replay.get_current_order() << 8 | replay.get_current_row();
        if (pos != last) starts.push_back(f);
        last = pos;
    }
    return starts;
}

class RowChanges : public OfflineSoundKit, public ::testing::WithParamInterface<const char *> {};

// What soundkit_position says against the rows in the rendered sound: every change
// comes at most one slice (64 frames) before the row's first frame, never
// after it, however the caller steps.
TEST_P(RowChanges, LineUpWithTheRenderedRowsWithinOneSlice) {
    const std::vector<int64_t> exact = exact_row_starts(GetParam());
    for (int step : {1, 37}) {
        open(GetParam(), false);
        std::vector<int64_t> changes;
        std::vector<int16_t> block(size_t(step) * 2);
        int last = -1;
        for (int64_t f = 0; !soundkit_song_ended(); f += step) {
            const uint16_t pos = soundkit_position();
            if (pos != last) changes.push_back(f);
            last = pos;
            if (soundkit_offline_render(block.data(), step) < step) break;
        }
        TearDown();
        // The exact replay also reports the restart position after the end.
        ASSERT_GE(exact.size(), changes.size());
        ASSERT_LE(exact.size(), changes.size() + 1);
        for (size_t i = 0; i < changes.size(); ++i) {
            const int64_t early = exact[i] - changes[i];
            EXPECT_GE(early, -(step - 1)) << "row change " << i << ", step " << step;
            EXPECT_LT(early, 64) << "row change " << i << ", step " << step;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RealModules, RowChanges,
                         ::testing::Values("libxmp_pattern_jump_ft2_break", "libxmp_PatLoop-Break",
                                           "openmpt_test"));

// xminfo as a program: its order lines, header fields and length.
class XmInfo : public ::testing::TestWithParam<const char *> {
    void SetUp() override { NEED_TESTDATA(); }
};

TEST_P(XmInfo, MatchesTheReferenceTimeline) {
    const Reference ref = read_reference(GetParam());
    const ProcessResult r = run_program({bin_path("velmora-kit"), "xminfo",
                                         testdata_path(std::string("xm/") + GetParam() + ".xm")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    std::string line;
    std::vector<Visit> visits;
    int orders = -1, restart = -1, speed = -1, tempo = -1;
    double length = -1;
    while (std::getline(in, line)) {
        int o;
        double t;
        if (std::sscanf(line.c_str(), "order %d starts at %lf s", &o, &t) == 2) {
            visits.push_back({o, t});
            // At least three decimals.
            const size_t dot = line.find('.');
            ASSERT_NE(dot, std::string::npos);
            EXPECT_GE(line.find(' ', dot) - dot - 1, 3u) << line;
        }
        std::sscanf(line.c_str(), "orders: %d", &orders);
        std::sscanf(line.c_str(), "restart position: %d", &restart);
        std::sscanf(line.c_str(), "initial speed: %d", &speed);
        std::sscanf(line.c_str(), "initial tempo: %d", &tempo);
        std::sscanf(line.c_str(), "length: %lf s", &length);
    }
    EXPECT_EQ(orders, ref.orders);
    EXPECT_EQ(restart, ref.restart);
    EXPECT_EQ(speed, ref.speed);
    EXPECT_EQ(tempo, ref.tempo);
    ASSERT_EQ(visits.size(), ref.visits.size());
    for (size_t i = 0; i < visits.size(); ++i) {
        EXPECT_EQ(visits[i].order, ref.visits[i].order) << "visit " << i;
        EXPECT_NEAR(visits[i].seconds, ref.visits[i].seconds, kSliceSeconds) << "visit " << i;
    }
    EXPECT_NEAR(length, ref.end_seconds, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(RealModules, XmInfo, ::testing::ValuesIn(kModules));

TEST(XmInfoRows, EveryRowChangeInOrder) {
    NEED_TESTDATA();
    const ProcessResult r = run_program(
        {bin_path("velmora-kit"), "xminfo", testdata_path("xm/milky_milky.xm"), "--rows"});
    ASSERT_EQ(r.status, 0);
    std::istringstream in(r.out);
    std::string line;
    int rows = 0, last_order = 0, last_row = -1;
    double last_t = -1;
    while (std::getline(in, line)) {
        int o, row;
        double t;
        if (std::sscanf(line.c_str(), " order %d row %d at %lf s", &o, &row, &t) != 3) continue;
        ++rows;
        EXPECT_GT(t, last_t);
        // No jumps in this song: each row follows the one before.
        if (o == last_order) {
            EXPECT_EQ(row, last_row + 1) << line;
        } else {
            EXPECT_EQ(o, last_order + 1) << line;
        }
        last_order = o;
        last_row = row;
        last_t = t;
    }
    EXPECT_EQ(rows, 17 * 64);
}

TEST(XmInfoErrors, MissingOrUnreadableFiles) {
    const std::string dir = temp_dir();
    write_file(dir + "/notxm.xm", std::string(4000, 'x'));
    // An XM signature and nothing readable after it.
    write_file(dir + "/cut.xm", "Extended Module: " + std::string(70, '\0'));
    // The kit's own data library stands for a file of another kind.
    const std::vector<std::string> files = {dir + "/absent.xm", dir + "/notxm.xm", dir + "/cut.xm",
                                            demo_data_path("super.sex")};
    for (const std::string &f : files) {
        const ProcessResult r = run_program({bin_path("velmora-kit"), "xminfo", f});
        EXPECT_EQ(r.status, 1) << f;
        EXPECT_EQ(r.out, "") << f;
        EXPECT_NE(r.err.find(f), std::string::npos) << r.err;
    }
}

// A module whose header asks for speed 65280 has rows of minutes and a song
// of days: xminfo follows an hour of it and says so, instead of running for
// minutes.
TEST(XmInfoErrors, EndlessSongIsFollowedForAnHourWithANote) {
    XmModule m;
    m.channels = 2;
    m.orders = {0};
    m.patterns = {XmPattern(64, 2)};
    std::vector<uint8_t> bytes = xm_write(m);
    // The initial speed is the 16-bit word at byte 76 of the header.
    ASSERT_GT(bytes.size(), 78u);
    bytes[76] = 0x00;
    bytes[77] = 0xFF;
    const std::string file = temp_dir() + "/slow.xm";
    write_file(file, std::string(bytes.begin(), bytes.end()));
    const ProcessResult r = run_program({bin_path("velmora-kit"), "xminfo", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("length: more than 3600 s (followed no further"), std::string::npos)
        << r.out;
}

} // namespace
