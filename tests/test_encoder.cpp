// The ffmpeg encoder pipe: a short clip comes out as an MP4 with one H.264
// video stream and one AAC audio stream of the clip's length.
#include "platform/encoder.h"
#include "tests/support/folder.h"
#include "tests/support/process.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <gtest/gtest.h>
#include <random>
#include <sched.h>
#include <sstream>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

// Writes `frames` black 400 x 300 frames with 800 sample frames each, then
// finishes; false at the first step that fails.
namespace {

// An executable "ffmpeg" in `dir` running the shell script `body`; its path.
std::string fake_ffmpeg(const std::string &dir, const std::string &body) {
    const std::string path = dir + "/ffmpeg";
    write_file(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
    return path;
}

bool write_blank_frames(Encoder &enc, int frames) {
    std::vector<uint8_t> frame(400 * 300 * 4);
    std::vector<int16_t> samples(2 * 800);
    for (int n = 0; n < frames; ++n)
        if (!enc.write(frame.data(), samples.data(), 800)) return false;
    return enc.finish();
}

} // namespace

TEST(Encoder, FindsProgramsOnPath) {
    EXPECT_NE(find_program("sh"), "");
    EXPECT_EQ(find_program("no-such-program-velmora"), "");
    EXPECT_EQ(find_program("/bin/sh"), "/bin/sh");
}

// The queue in front of a pipe: random pushes and partial pops, through its
// growth and across the wrap, give back the bytes in the order they came.
TEST(Encoder, QueueGivesBytesBackInOrder) {
    std::mt19937 rng(3);
    ByteRing ring;
    std::deque<uint8_t> model;
    uint8_t next = 0;
    for (int round = 0; round < 3000; ++round) {
        const size_t add = rng() % (round < 1500 ? 9000 : 3000);
        std::vector<uint8_t> bytes(add);
        for (uint8_t &b : bytes) b = next++;
        ring.push(bytes.data(), bytes.size());
        model.insert(model.end(), bytes.begin(), bytes.end());
        // Take a part of the front piece, as a short write to a pipe does.
        for (int k = int(rng() % 3); k >= 0 && ring.size() > 0; --k) {
            const size_t piece = ring.front_size();
            ASSERT_GT(piece, 0u);
            const size_t take = 1 + rng() % piece;
            for (size_t i = 0; i < take; ++i)
                ASSERT_EQ(ring.front()[i], model[i]) << "round " << round << " byte " << i;
            ring.pop(take);
            model.erase(model.begin(), model.begin() + long(take));
        }
        ASSERT_EQ(ring.size(), model.size()) << round;
    }
    ring.clear();
    EXPECT_EQ(ring.size(), 0u);
    // Nothing to add (a frame without samples) adds nothing.
    ring.push(nullptr, 0);
    EXPECT_EQ(ring.size(), 0u);
}

TEST(Encoder, WritesVideoAndSoundOfTheClipsLength) {
    const std::string ffmpeg = find_program("ffmpeg"), ffprobe = find_program("ffprobe");
    ASSERT_NE(ffmpeg, "") << "ffmpeg is installed by scripts/setup";
    const std::string out = temp_dir() + "/clip.mp4";
    EncoderSettings s;
    s.ffmpeg = ffmpeg;
    s.output = out;
    s.fps = 30;
    s.sample_rate = 48000;
    Encoder enc;
    std::string error;
    ASSERT_TRUE(enc.start(s, error)) << error;
    std::vector<uint8_t> frame(400 * 300 * 4);
    std::vector<int16_t> samples(2 * 1600);
    for (int n = 0; n < 45; ++n) { // 1.5 s
        for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 7 + size_t(n) * 3);
        for (size_t k = 0; k < 1600; ++k) {
            const double ph = 2 * M_PI * 440.0 * double(size_t(n) * 1600 + k) / 48000.0;
            samples[2 * k] = samples[2 * k + 1] = int16_t(8000 * std::sin(ph));
        }
        ASSERT_TRUE(enc.write(frame.data(), samples.data(), 1600));
    }
    EXPECT_TRUE(enc.finish()) << enc.error();
    EXPECT_EQ(enc.frames_sent(), 45);

    ProcessResult r = run_program({ffprobe, "-v", "error", "-show_entries",
                                   "stream=codec_type,codec_name,duration", "-of", "csv=p=0", out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("h264,video,1.5"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("aac,audio,1.5"), std::string::npos) << r.out;
}

TEST(Encoder, ReportsAProgramThatCannotStart) {
    EncoderSettings s;
    s.ffmpeg = "/bin/false";
    s.output = temp_dir() + "/none.mp4";
    Encoder enc;
    std::string error;
    ASSERT_TRUE(enc.start(s, error));
    std::vector<uint8_t> frame(400 * 300 * 4);
    std::vector<int16_t> samples(2 * 800);
    bool ok = true;
    for (int n = 0; n < 200 && ok; ++n) ok = enc.write(frame.data(), samples.data(), 800);
    EXPECT_FALSE(ok) << "writes to an encoder that has exited must fail";
    EXPECT_FALSE(enc.finish());
    EXPECT_NE(enc.error(), "");
}

// Programs standing in for ffmpeg that fail the ways a real one does: each
// ends the encoder with a reason, and the unfinished file is removed. The
// output's path is the last argument.
TEST(Encoder, AFailingEncoderEndsTheRunAndLeavesNoFile) {
    const struct {
        const char *name;
        const char *script;
        const char *reason;
    } cases[] = {
        {"stops reading", "for a; do out=$a; done; : >\"$out\"; exec sleep 600", "took nothing"},
        {"reports a full disk",
         "for a; do out=$a; done; : >\"$out\"; head -c 100000 <&3 >/dev/null; "
         "echo \"$out: No space left on device\" >&2; exec sleep 600",
         "reported an error"},
        {"exits at once", "for a; do out=$a; done; : >\"$out\"; exit 1", "ffmpeg"},
        {"exits with success without reading", "exit 0", "ended before the end of its input"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = temp_dir();
        EncoderSettings s;
        s.ffmpeg = fake_ffmpeg(dir, std::string(c.script) + "\n");
        s.output = dir + "/out.mp4";
        Encoder enc;
        std::string error;
        ASSERT_TRUE(enc.start(s, error)) << error;
        // 3000 frames are 1.4 GB: far more than any pipe holds.
        EXPECT_FALSE(write_blank_frames(enc, 3000));
        EXPECT_NE(enc.error().find(c.reason), std::string::npos) << enc.error();
        EXPECT_NE(access(s.output.c_str(), F_OK), 0) << "the unfinished file is removed";
    }
}

// A device named as the output is never removed, even when writing fails.
TEST(Encoder, AnOutputThatRefusesWritesFailsAndIsLeftAlone) {
    const std::string ffmpeg = find_program("ffmpeg");
    ASSERT_NE(ffmpeg, "") << "ffmpeg is installed by scripts/setup";
    EncoderSettings s;
    s.ffmpeg = ffmpeg;
    // A full device of the test's own where it may make one, so that a
    // fault here cannot cost the system its /dev/full.
    const std::string own = temp_dir() + "/full";
    s.output = make_full_device(own) ? own : "/dev/full";
    Encoder enc;
    std::string error;
    ASSERT_TRUE(enc.start(s, error)) << error;
    EXPECT_FALSE(write_blank_frames(enc, 600));
    EXPECT_NE(enc.error(), "");
    struct stat st;
    ASSERT_EQ(stat(s.output.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// Frames lent to the pipe from the encoder's own slots reach the reader as
// they were written, even when the reader lags by more frames than there are
// slots and the caller's buffer changes right after each write: a slot may
// be reused only once the reader has taken all of it. Small frames (many
// fit in the pipe: the encoder asks the pipe what is read) and full frames
// (a few fill it: the pipe's size settles it).
TEST(Encoder, ALaggingReaderGetsEveryFrameAsWritten) {
    // Frames written from the caller's buffer, and frames drawn in place in
    // the slot next_frame() gives (as a capture draws them).
    // 61 x 47 frames are not a whole number of 16-byte pieces, so every
    // other slot starts between them.
    for (const auto &[width, height, in_place] :
         {std::tuple{64, 48, false}, std::tuple{61, 47, false}, std::tuple{400, 300, false},
          std::tuple{400, 300, true}}) {
        SCOPED_TRACE(std::to_string(width) + (in_place ? " in place" : ""));
        const std::string dir = temp_dir();
        EncoderSettings s;
        // Starts reading late, then takes the frames in small pieces.
        s.ffmpeg =
            fake_ffmpeg(dir, "for a; do out=$a; done\nsleep 0.5\n"
                             "dd bs=7001 status=none <&3 >\"$out\" &\ncat <&4 >/dev/null\nwait\n");
        s.output = dir + "/frames.raw";
        s.width = width;
        s.height = height;
        Encoder enc;
        std::string error;
        ASSERT_TRUE(enc.start(s, error)) << error;
        const size_t bytes = size_t(s.width) * size_t(s.height) * 4;
        const int frames = 5 * Encoder::kFrameSlots;
        std::vector<uint8_t> frame(bytes);
        std::vector<int16_t> samples(2 * 800);
        std::string expected;
        for (int n = 0; n < frames; ++n) {
            uint8_t *to = in_place ? enc.next_frame() : frame.data();
            ASSERT_NE(to, nullptr);
            for (size_t i = 0; i < bytes; ++i) to[i] = uint8_t(n * 37 + i * 11 + i / 251);
            expected.append(reinterpret_cast<const char *>(to), bytes);
            ASSERT_TRUE(enc.write(to, samples.data(), 800)) << enc.error();
            std::fill(frame.begin(), frame.end(), uint8_t(0xEE)); // the caller's buffer moves on
        }
        ASSERT_TRUE(enc.finish()) << enc.error();
        EXPECT_EQ(enc.frames_sent(), frames);
        const std::string got = read_file(s.output);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t n = 0; n < size_t(frames); ++n)
            ASSERT_TRUE(got.compare(n * bytes, bytes, expected, n * bytes, bytes) == 0)
                << "frame " << n;
    }
}

// ffmpeg runs on the processors velmora may use but the one it runs on, so
// that it never takes the drawing's processor; with two or fewer it shares
// them, and it gets a thread for each processor it has.
TEST(Encoder, FfmpegLeavesTheDrawingItsProcessor) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    std::vector<int> mine;
    for (int c = 0; c < CPU_SETSIZE && mine.size() < 3; ++c)
        if (CPU_ISSET(c, &saved)) mine.push_back(c);
    if (mine.size() < 3) GTEST_SKIP() << "needs three processors, has " << mine.size();
    // Cpus_allowed_list ("0-2,5") as processor numbers.
    auto parse = [](const std::string &list) {
        std::vector<int> cpus;
        std::istringstream in(list);
        std::string part;
        while (std::getline(in, part, ',')) {
            int a = -1, b = -1;
            const int k = std::sscanf(part.c_str(), "%d-%d", &a, &b);
            for (int c = a; k >= 1 && c <= (k == 2 ? b : a); ++c) cpus.push_back(c);
        }
        return cpus;
    };
    for (size_t allowed : {size_t(1), size_t(2), size_t(3)}) {
        SCOPED_TRACE(std::to_string(allowed) + " processors");
        cpu_set_t set;
        CPU_ZERO(&set);
        for (size_t i = 0; i < allowed; ++i) CPU_SET(mine[i], &set);
        ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
        const std::string dir = temp_dir();
        EncoderSettings s;
        // Writes the processors it may use and the thread count it was given.
        s.ffmpeg = fake_ffmpeg(
            dir, "for a; do [ \"$prev\" = -threads ] && t=$a; prev=$a; out=$a; done\n"
                 "sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/$$/status >\"$out\"\n"
                 "echo \"$t\" >>\"$out\"\ncat <&3 >/dev/null &\ncat <&4 >/dev/null\nwait\n");
        s.output = dir + "/cpus.txt";
        Encoder enc;
        std::string error;
        const bool started = enc.start(s, error);
        sched_setaffinity(0, sizeof saved, &saved);
        ASSERT_TRUE(started) << error;
        ASSERT_TRUE(write_blank_frames(enc, 2)) << enc.error();
        std::istringstream got(read_file(s.output));
        std::string list;
        int threads = 0;
        std::getline(got, list);
        got >> threads;
        const std::vector<int> cpus = parse(list);
        const std::vector<int> given(mine.begin(), mine.begin() + long(allowed));
        if (allowed <= 2) {
            EXPECT_EQ(cpus, given) << list;
        } else {
            ASSERT_EQ(cpus.size(), allowed - 1) << list;
            for (int c : cpus)
                EXPECT_NE(std::find(given.begin(), given.end(), c), given.end()) << list;
        }
        EXPECT_EQ(threads, int(cpus.size()));
    }
}
