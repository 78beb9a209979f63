// velmora-kit list, pack, extract and pcx2png, run as the real program.
#include "engine/error.h"
#include "engine/pcx.h"
#include "platform/png.h"
#include "tests/support/process.h"
#include "tests/support/testdata.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Runs the velmora-kit binary as a child process and checks what a user would see: exit status,
// standard output, standard error and the files left behind. Each test builds its inputs in a
// temporary folder or takes them from the pcx test data, passes a command line through kit(), and
// compares the result with known bytes. Libraries are checked by a pack, list and extract round
// trip and by hand-written damaged ones. Converted pictures are compared with reference PPM files
// and with the engine's own index reader, and refusals with the engine's own error text.
ProcessResult kit(const std::vector<std::string> &args) {
    std::vector<std::string> argv = {bin_path("velmora-kit")};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv);
}

// Any stat failure counts as absent, and symlinks are followed, so a dangling link is absent too.
bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string pcx(const std::string &name) { return testdata_path("pcx/" + name); }

} // namespace

TEST(KitLibTools, PackListExtractRoundTrip) {
    NEED_TESTDATA();
    const std::string dir = temp_dir();
    // One input sits in a subfolder so that the listing shows members stored under their base
    // name: sub/notes.txt must come out as notes.txt.
    mkdir((dir + "/sub").c_str(), 0755);
    write_file(dir + "/sub/notes.txt", "hello\n");
    write_file(dir + "/empty.bin", "");
    const std::string lib = dir + "/out.sex";
    ProcessResult r = kit({"pack", lib, pcx("kde_rgb.pcx"), dir + "/sub/notes.txt",
                           dir + "/empty.bin", pcx("kde_indexed8.pcx")});
    ASSERT_EQ(r.status, 0) << r.err;

    r = kit({"list", lib});
    EXPECT_EQ(r.status, 0) << r.err;
    // Members are listed in command-line order, each as name, tab and size in bytes; "hello\n"
    // gives 6 and the empty file still gets a line with 0.
    EXPECT_EQ(r.out, "kde_rgb.pcx\t1825\nnotes.txt\t6\nempty.bin\t0\nkde_indexed8.pcx\t1377\n");

    const struct {
        std::string member, original;
    } cases[] = {{"kde_rgb.pcx", pcx("kde_rgb.pcx")},
                 {"notes.txt", dir + "/sub/notes.txt"},
                 {"empty.bin", dir + "/empty.bin"},
                 {"kde_indexed8.pcx", pcx("kde_indexed8.pcx")}};
    for (const auto &c : cases) {
        // The x_ prefix keeps the extracted copy apart from its original. Without it empty.bin
        // would be extracted onto the very file it is compared with.
        const std::string out = dir + "/x_" + c.member;
        r = kit({"extract", lib, c.member, out});
        EXPECT_EQ(r.status, 0) << c.member << r.err;
        // Checked apart from the contents because empty.bin has no bytes to compare: extracting it
        // must still create a file.
        EXPECT_TRUE(exists(out)) << c.member;
        EXPECT_EQ(read_file(out), read_file(c.original)) << c.member;
    }
}

TEST(KitLibTools, ErrorsAreClearAndLeaveNoOutput) {
    const std::string dir = temp_dir();
    mkdir((dir + "/a").c_str(), 0755);
    mkdir((dir + "/b").c_str(), 0755);
    write_file(dir + "/a/same.pcx", "1");
    write_file(dir + "/b/same.pcx", "2");
    // An entry is a NUL-ended name, a four-byte size with the low byte first, then the data. Here
    // "ok" is whole with size 1 and data Z, while "abc" declares 5 bytes and only 2 follow. The
    // explicit lengths 8 and 10 are needed because a plain C string would stop at the first NUL.
    write_file(dir + "/cut.sex",
               std::string("ok\0\x01\0\0\0Z", 8) + std::string("abc\0\x05\0\0\0xy", 10));
    // The whole counterpart: abc declares 2 bytes and has them. Asking it for ABC must fail, so
    // member names are matched by case.
    write_file(dir + "/good.sex", std::string("abc\0\x02\0\0\0xy", 10));
    // Status 1 is a command that was understood but failed, 2 a wrong argument count answered with
    // the usage text. An empty must_not_exist means the case has no output path to check.
    const struct {
        const char *what;
        std::vector<std::string> args;
        int status;
        const char *err_part;
        std::string must_not_exist;
    } cases[] = {
        {"same base name twice",
         {"pack", dir + "/l.sex", dir + "/a/same.pcx", dir + "/b/same.pcx"},
         1,
         "duplicate member name 'same.pcx'",
         dir + "/l.sex"},
        {"missing input",
         {"pack", dir + "/m.sex", dir + "/absent.pcx"},
         1,
         "absent.pcx",
         dir + "/m.sex"},
        {"pack without files", {"pack", dir + "/n.sex"}, 2, "usage: velmora-kit pack", ""},
        {"list of a missing file", {"list", dir + "/none.sex"}, 1, "none.sex", ""},
        {"list of a cut library", {"list", dir + "/cut.sex"}, 1, "runs past the end", ""},
        {"absent member",
         {"extract", dir + "/good.sex", "ABC", dir + "/o1"},
         1,
         "no member 'ABC'",
         dir + "/o1"},
        {"member in the cut part",
         {"extract", dir + "/cut.sex", "abc", dir + "/o2"},
         1,
         "runs past the end",
         dir + "/o2"},
        {"extract needs three", {"extract", dir + "/good.sex", "abc"}, 2, "usage:", ""},
        {"pcx2png needs two paths", {"pcx2png", pcx("kde_rgb.pcx")}, 2, "usage:", ""},
        {"pcx2png of a missing file",
         {"pcx2png", dir + "/no.pcx", dir + "/o3.png"},
         1,
         "no.pcx",
         dir + "/o3.png"},
    };
    for (const auto &c : cases) {
        ProcessResult r = kit(c.args);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_NE(r.err.find(c.err_part), std::string::npos) << c.what << ": " << r.err;
        if (!c.must_not_exist.empty()) {
            EXPECT_FALSE(exists(c.must_not_exist)) << c.what;
        }
    }
    // What the cut library holds before the damage is still listed.
    EXPECT_EQ(kit({"list", dir + "/cut.sex"}).out, "ok\t1\n");
    // Damage further on must not block a member that lies wholly before it.
    EXPECT_EQ(kit({"extract", dir + "/cut.sex", "ok", dir + "/ok"}).status, 0);
    EXPECT_EQ(read_file(dir + "/ok"), "Z");
    EXPECT_EQ(kit({"list", dir + "/good.sex"}).out, "abc\t2\n");
}

TEST(KitLibTools, HelpForEachCommand) {
    for (const char *cmd : {"list", "pack", "extract", "pcx2png"}) {
        ProcessResult r = kit({cmd, "--help"});
        EXPECT_EQ(r.status, 0) << cmd;
        // rfind with position 0 can match only at the start, so this demands that the help begins
        // with the command's own usage line.
        EXPECT_EQ(r.out.rfind(std::string("usage: velmora-kit ") + cmd, 0), 0u) << r.out;
    }
}

// The PNG holds the picture the reader decodes, without padding columns.
TEST(KitLibTools, Pcx2PngWritesTheDecodedPicture) {
    NEED_TESTDATA();
    const std::string dir = temp_dir();
    for (const char *name : {"kde_rgb", "imagers_256-palette", "pillow_odd_stride"}) {
        const std::string out = dir + "/" + name + ".png";
        ProcessResult r = kit({"pcx2png", pcx(std::string(name) + ".pcx"), out});
        ASSERT_EQ(r.status, 0) << name << r.err << r.out;
        PngImage img;
        std::string error;
        ASSERT_TRUE(read_png_rgb(out, img, &error)) << error;
        const std::string ppm = read_file(pcx(std::string(name) + ".ref.ppm"));
        std::istringstream in(ppm);
        std::string magic;
        int w = 0, h = 0, maxval = 0;
        in >> magic >> w >> h >> maxval;
        // Takes exactly the one whitespace byte after maxval, leaving tellg at the first pixel
        // byte. Skipping whitespace with >> instead could swallow pixel bytes such as 10 or 32.
        in.get();
        EXPECT_EQ(img.width, w) << name;
        EXPECT_EQ(img.height, h) << name;
        const std::string rgb = ppm.substr(size_t(in.tellg()));
        EXPECT_EQ(std::string(img.pixels.begin(), img.pixels.end()), rgb) << name;
    }

    // --indices: the index bytes as grey levels, the same the index reader gives.
    const std::string out = dir + "/idx.png";
    ProcessResult r = kit({"pcx2png", pcx("imagers_256-palette.pcx"), out, "--indices"});
    ASSERT_EQ(r.status, 0) << r.err;
    PngImage grey;
    ASSERT_TRUE(read_png_indexed(out, grey, nullptr));
    FILE *f = std::fopen(pcx("imagers_256-palette.pcx").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The decoded rows are 436 bytes wide, one more than the 435 visible pixels, so the buffer
    // needs 436 * 353 = 153908 bytes.
    std::vector<uint8_t> idx(436 * 353);
    uint8_t pal[768];
    read_pcx8(f, idx.data(), idx.size(), pal);
    std::fclose(f);
    // The size is asserted before the loop because the loop indexes by it. The two rows advance
    // differently: pixel (0, 1) is byte 435 in the PNG but byte 436 in the reader's buffer, whose
    // last column is never compared.
    ASSERT_EQ(grey.width, 435);
    ASSERT_EQ(grey.height, 353);
    for (int y = 0; y < 353; ++y)
        for (int x = 0; x < 435; ++x)
            ASSERT_EQ(grey.pixels[size_t(y * 435 + x)], idx[size_t(y * 436 + x)]) << x << "," << y;
}

// A file the reader refuses ends the tool with the reader's message and status.
TEST(KitLibTools, Pcx2PngRefusalsAreTheReaders) {
    NEED_TESTDATA();
    const std::string dir = temp_dir();
    // Two bytes, far less than the 128-byte header a PCX file starts with.
    write_file(dir + "/short.pcx", "\x0a\x05");
    const struct {
        std::string in;
        bool indices;
        unsigned code;
    } cases[] = {
        {pcx("kde_dice_rgba.pcx"), false, 0x402},
        {pcx("kde_rgb.pcx"), true, 0x402}, // three planes have no indices
        {pcx("pillow_pil184.pcx"), false, 0x401},
        {pcx("pillow_ossfuzz-4836216264589312.pcx"), true, 0x401},
        {dir + "/short.pcx", false, 0x401},
    };
    // All cases share the output name o.png, so a file left by one refusal would also fail the
    // cases after it.
    for (const auto &c : cases) {
        std::vector<std::string> args = {"pcx2png", c.in, dir + "/o.png"};
        if (c.indices) args.push_back("--indices");
        ProcessResult r = kit(args);
        EXPECT_EQ(r.status, 1) << c.in;
        // The reader's message goes to standard error as the tool's own error.
        std::string message = engine_error_message(c.code);
        message.pop_back(); // its newline
        EXPECT_EQ(r.out, "") << c.in;
        EXPECT_EQ(r.err, "velmora-kit pcx2png: " + c.in + ": " + message + "\n") << c.in;
        EXPECT_FALSE(exists(dir + "/o.png")) << c.in;
    }
}
