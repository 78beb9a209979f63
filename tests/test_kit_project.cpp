// velmora-kit unpack, build and manifest, run as the program: the demo's own
// data through a project folder and back, a user's edits, and the guide's
// table against the manifest.
#include "kit/xm_write.h"
#include "platform/png.h"
#include "show/manifest.h"
#include "tests/support/process.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Runs velmora-kit and velmora as child processes and judges them by exit status, output streams
// and the files they leave. Most tests unpack the demo's data into a project folder, change
// something in it, build into a separate folder and compare the result with the demo's files or
// with pictures rendered from it. The order is unpack, edit, build, then read, since each step
// works on files the previous one wrote. Status checks that later steps depend on are ASSERTs, so
// a test stops there instead of reading files that were never made.
ProcessResult kit(const std::vector<std::string> &args) {
    std::vector<std::string> argv = {bin_path("velmora-kit")};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv);
}

// A project folder unpacked from the kit's own data.
std::string unpacked() {
    const std::string dir = temp_dir() + "/show";
    const ProcessResult r = kit({"unpack", demo_data_path("super.sex"), dir});
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. A failed unpack
    // is therefore recorded, but the caller carries on with the path it gets.
    EXPECT_EQ(r.status, 0) << r.err;
    return dir;
}

// Every sample is 77, so an RGB picture is one flat grey with equal channels. Tests that look for
// the value 77, or for equal red, green and blue, depend on this.
void write_png(const std::string &path, int w, int h, bool indexed) {
    std::vector<uint8_t> png, px(size_t(w) * h * (indexed ? 1 : 3), 77);
    std::vector<uint8_t> palette(768, 0);
    std::string error;
    const bool ok =
        indexed ? encode_png_indexed(png, w, h, px.data(), size_t(w), palette.data(), &error)
                : encode_png_rgb(png, w, h, px.data(), size_t(w) * 3, &error);
    // A failure here returns from this helper only; the calling test goes on without the file.
    ASSERT_TRUE(ok) << error;
    write_file(path, std::string(png.begin(), png.end()));
}

TEST(KitProject, UnpackThenBuildGivesTheSameBytes) {
    const std::string dir = unpacked();
    for (const PictureSpec &p : kShowPictures) {
        std::string base = p.member;
        // Swaps the dot and the three letters after it, so intro.pcx becomes intro.png. A member
        // name without a dot would make replace throw.
        base.replace(base.rfind('.'), 4, ".png");
        EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/pictures/" + base)) << base;
    }
    for (const SceneSpec &s : kShowScenes)
        EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/scenes/" + s.member)) << s.member;
    EXPECT_EQ(read_file(dir + "/members.md"), show_manifest_markdown());
    // The output goes outside the project folder because build refuses a target that would
    // overwrite its own inputs.
    const std::string out = temp_dir() + "/out";
    const ProcessResult r = kit({"build", dir, out});
    ASSERT_EQ(r.status, 0) << r.err;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole binary files into the
    // log.
    EXPECT_TRUE(read_file(out + "/super.sex") == read_file(demo_data_path("super.sex")));
    EXPECT_TRUE(read_file(out + "/muzo.xm") == read_file(demo_data_path("muzo.xm")));
}

TEST(KitProject, AnOwnPictureOfTheRightSizeIsPacked) {
    const std::string dir = unpacked();
    write_png(dir + "/pictures/intro.png", 400, 300, false);
    const std::string out = temp_dir() + "/out";
    const ProcessResult r = kit({"build", dir, out});
    ASSERT_EQ(r.status, 0) << r.err;
    // A changed library only shows that something was packed differently; the extraction below
    // ties the change to the picture itself.
    EXPECT_FALSE(read_file(out + "/super.sex") == read_file(demo_data_path("super.sex")));
    // The demo's own reader sees the new picture: one grey everywhere.
    const std::string png = temp_dir() + "/intro.png";
    ASSERT_EQ(kit({"extract", out + "/super.sex", "intro.pcx", out + "/intro.pcx"}).status, 0);
    ASSERT_EQ(kit({"pcx2png", out + "/intro.pcx", png}).status, 0);
    PngImage img;
    std::string error;
    ASSERT_TRUE(read_png_rgb(png, img, &error)) << error;
    ASSERT_EQ(img.width, 400);
    // Looks at the first sample of the first pixel and the last sample of the last one, so a
    // picture cut short or shifted at either end is noticed.
    EXPECT_EQ(img.pixels[0], 77);
    EXPECT_EQ(img.pixels[img.pixels.size() - 1], 77);
}

// Each broken folder gives one line naming the file, status 1 and no output.
TEST(KitProject, ProblemsNameTheFileAndNothingIsWritten) {
    struct Case {
        const char *what;
        // A plain function pointer, so the lambdas in the table may not capture anything; the
        // folder reaches them as the argument.
        void (*spoil)(const std::string &dir);
        // Searched for as a part of the error output. The traedzb entry ends after the colon, so
        // it fixes the file named but leaves the wording of the reason free.
        const char *line;
    };
    const Case cases[] = {
        {"picture of the wrong size",
         [](const std::string &d) { write_png(d + "/pictures/intro.png", 320, 200, false); },
         "pictures/intro.png: 320 x 200, its plane needs 400 x 300"},
        {"colour picture where index bytes are needed",
         [](const std::string &d) { write_png(d + "/pictures/traedzb.png", 400, 300, false); },
         "pictures/traedzb.png: "},
        {"missing picture",
         [](const std::string &d) { std::filesystem::remove(d + "/pictures/stol.png"); },
         "pictures/stol.png: missing"},
        {"missing module", [](const std::string &d) { std::filesystem::remove(d + "/muzo.xm"); },
         "muzo.xm: missing"},
        {"scene that is no 3DS file",
         [](const std::string &d) { write_file(d + "/scenes/vag.3ds", "not a scene"); },
         "scenes/vag.3ds: not a 3DS file"},
        {"scene without the objects the show turns",
         [](const std::string &d) {
             // The target already exists in an unpacked folder, and without overwrite_existing
             // copy_file would throw. The copy is a real scene, so it gets past the format check
             // and fails on its lights instead.
             std::filesystem::copy_file(d + "/scenes/dooleys.3ds", d + "/scenes/kugg.3ds",
                                        std::filesystem::copy_options::overwrite_existing);
         },
         "scenes/kugg.3ds: fewer than 8 omni lights"},
    };
    for (const Case &c : cases) {
        // Puts the case's label on every failure below, including those raised inside unpacked()
        // and write_png().
        SCOPED_TRACE(c.what);
        const std::string dir = unpacked();
        c.spoil(dir);
        const std::string out = temp_dir() + "/out";
        const ProcessResult r = kit({"build", dir, out});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        // Even the folder itself must be absent, so build has to find the problem before it
        // creates its output directory.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// Neither command writes over a file it reads: unpack into the library's
// own folder would replace the module beside it, build into the project
// folder its module.
TEST(KitProject, OutputsOntoInputsAreRefused) {
    // Works on copies, so a refusal that fails damages these files and not the demo's data.
    const std::string data = temp_dir();
    write_file(data + "/super.sex", read_file(demo_data_path("super.sex")));
    write_file(data + "/muzo.xm", read_file(demo_data_path("muzo.xm")));
    const ProcessResult u = kit({"unpack", data + "/super.sex", data});
    EXPECT_EQ(u.status, 1);
    EXPECT_NE(u.err.find("is also an input"), std::string::npos) << u.err;
    EXPECT_TRUE(read_file(data + "/muzo.xm") == read_file(demo_data_path("muzo.xm")));
    EXPECT_FALSE(std::filesystem::exists(data + "/pictures"));
    const std::string dir = unpacked();
    // A short text unlike any module the kit would write, so an overwrite shows at once in the
    // comparison below.
    write_file(dir + "/muzo.xm", "the project's own module");
    const ProcessResult b = kit({"build", dir, dir});
    EXPECT_EQ(b.status, 1);
    EXPECT_EQ(read_file(dir + "/muzo.xm"), "the project's own module");
    EXPECT_FALSE(std::filesystem::exists(dir + "/super.sex"));
}

// The guide's table is the manifest's, word for word.
TEST(KitProject, GuideTableIsTheManifest) {
    const ProcessResult r = kit({"manifest"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, show_manifest_markdown());
    const std::string guide = read_file(std::string(VELMORA_SOURCE_DIR) + "/docs/own-show.md");
    const std::string open = "<!-- members: velmora-kit manifest -->\n", close = "<!-- end -->";
    // Takes the first end marker in the whole guide, so no other block closed by the same marker
    // may stand before the table.
    const size_t from = guide.find(open), to = guide.find(close);
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    // The text starts just after the 39 characters of the opening marker: with from 100 and to 500
    // it begins at 139 and runs for 361. The added newline means the guide keeps one more line
    // break before the end marker than the program prints.
    EXPECT_EQ(guide.substr(from + open.size(), to - from - open.size()), r.out + "\n")
        << "docs/own-show.md: put the output of `velmora-kit manifest` between the markers";
    // Checks the names against the tables directly, since the comparison with
    // show_manifest_markdown() would still pass if both sides left out the same member.
    for (const PictureSpec &p : kShowPictures) EXPECT_NE(r.out.find(p.member), std::string::npos);
    for (const SceneSpec &s : kShowScenes) EXPECT_NE(r.out.find(s.member), std::string::npos);
}

// A module of its own: 38 orders of one 16-row pattern, a beat on every
// fourth row; each order lasts 16 rows x 6 ticks at 125 BPM, 1.92 s.
std::string own_module() {
    XmModule m;
    m.name = "own";
    m.channels = 4;
    XmPattern p(16, 4);
    for (int row = 0; row < 16; row += 4) {
        p.at(row, 0).note = xm_note(4, 0);
        // XM numbers instruments from 1, with 0 for none, so this is the first entry of
        // m.instruments.
        p.at(row, 0).instrument = 1;
    }
    m.patterns.push_back(p);
    // All 38 orders play pattern 0, which gives 72.96 s of music with 37 as the last order number.
    m.orders.assign(38, 0);
    XmInstrument beat;
    beat.name = "beat";
    beat.sample.name = "beat";
    // A decaying sine that starts below 20000 and so fits 16 bits. The envelope falls to about
    // 7358 at sample 600 and to about 25 at the end, so the beat stops without a hard cut.
    for (int i = 0; i < 4000; ++i)
        beat.sample.data.push_back(int16_t(20000.0 * std::exp(-i / 600.0) * std::sin(i * 0.05)));
    m.instruments.push_back(beat);
    const std::vector<uint8_t> bytes = xm_write(m);
    return std::string(bytes.begin(), bytes.end());
}

// A show of one's own, all from a project folder: a picture, an imported
// model and a module. The scenes follow the module's orders.
TEST(KitProject, AnOwnShowFollowsItsOwnModule) {
    const std::string dir = unpacked();
    write_png(dir + "/pictures/seks.png", 400, 300, false);
    write_file(dir + "/muzo.xm", own_module());
    // A closed tetrahedron with its faces wound to look outward; OBJ counts vertices from 1.
    write_file(dir + "/spike.obj", "o spike\nv 0 0 0\nv 4 0 0\nv 0 4 0\nv 1 1 3\n"
                                   "f 1 3 2\nf 1 2 4\nf 2 3 4\nf 3 1 4\n");
    const ProcessResult imported = kit({"import", dir + "/spike.obj", dir + "/scenes/dooleys.3ds"});
    // Without libassimp the import cannot replace dooleys.3ds, so the unpacked scene stays and the
    // rest of the test still runs on it. Any other failure is a real one.
    if (imported.err.find("built without libassimp") == std::string::npos) {
        ASSERT_EQ(imported.status, 0) << imported.err;
    }
    const std::string out = temp_dir() + "/data";
    const ProcessResult built = kit({"build", dir, out});
    ASSERT_EQ(built.status, 0) << built.err;
    const ProcessResult bench =
        run_program({bin_path("velmora"), "--data", out, "--bench", "--fps", "30"});
    ASSERT_EQ(bench.status, 0) << bench.out << bench.err;
    EXPECT_NE(bench.err.find("reached order 37"), std::string::npos) << bench.err;
    // The orders each scene spans, and so its frames at 30 a second.
    const int orders[11] = {4, 4, 4, 4, 2, 2, 4, 4, 4, 2, 3};
    // The spans add up to 37, so the scenes cover orders 0 to 36 and the module's last order comes
    // after them.
    for (int n = 0; n < 11; ++n) {
        // The colon right after the number keeps the search for scene 1 from matching scene 10 or
        // 11.
        const std::string tag = "scene " + std::to_string(n + 1) + ": frames ";
        const size_t at = bench.out.find(tag);
        ASSERT_NE(at, std::string::npos) << bench.out;
        const int frames = std::atoi(bench.out.c_str() + at + tag.size());
        // Four orders give 4 x 1.92 x 30 = 230.4 frames and three give 172.8; the tolerance of 2
        // absorbs the rounding to whole frames at both ends.
        EXPECT_NEAR(frames, orders[n] * 1.92 * 30, 2) << tag;
    }
    // A still of scene 4 (orders 12 to 15, from 23.04 s) over the own grey
    // background: only grey is added or taken away at its corner.
    const std::string still = temp_dir() + "/own.png";
    const ProcessResult shot =
        run_program({bin_path("velmora"), "--data", out, "--shot", "26", still});
    ASSERT_EQ(shot.status, 0) << shot.err;
    PngImage img;
    std::string error;
    ASSERT_TRUE(read_png_rgb(still, img, &error)) << error;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            // Three bytes a pixel in rows of 400: pixel (9, 9) starts at (3600 + 9) x 3 = 10827.
            const uint8_t *p = &img.pixels[(size_t(y) * 400 + x) * 3];
            ASSERT_TRUE(p[0] == p[1] && p[1] == p[2])
                << "pixel (" << x << ", " << y << ") is not the own grey picture";
        }
}

// build --watch builds again when a file of the folder changes.
TEST(KitProject, BuildWatchBuildsAgainOnAChange) {
    const std::string dir = unpacked();
    const std::string out = temp_dir() + "/data", png = temp_dir() + "/grey.png";
    // Made outside the project folder, so the later cp is the script's only change to what the
    // watcher sees.
    write_png(png, 400, 300, false);
    // Each wait polls up to 200 times at 0.05 s, about 10 s, first for the library to appear and
    // then for its checksum to change. The trap ends the watcher, which would otherwise outlive
    // the script. If no rebuild comes, nothing is echoed.
    const std::string script = R"(
kit="$1"; dir="$2"; out="$3"; png="$4"
"$kit" build --watch "$dir" "$out" >/dev/null 2>&1 & pid=$!
trap 'kill $pid' EXIT
for i in $(seq 200); do [ -f "$out/super.sex" ] && break; sleep 0.05; done
first=$(cksum < "$out/super.sex")
cp "$png" "$dir/pictures/intro.png"
now="$first"
for i in $(seq 200); do now=$(cksum < "$out/super.sex"); [ "$now" != "$first" ] && break; sleep 0.05; done
[ "$now" != "$first" ] && echo rebuilt
)";
    // With bash -c the word after the script becomes $0, so "watch" fills that place and the kit's
    // path arrives as $1.
    const ProcessResult r =
        run_program({"/bin/bash", "-c", script, "watch", bin_path("velmora-kit"), dir, out, png});
    EXPECT_EQ(r.out, "rebuilt\n") << r.err;
}

// The guide's example, as written there, from a folder where build/ is this
// build: its stills show the own title picture and the imported model.
TEST(KitProject, GuideExampleRuns) {
    if (run_program({"/bin/sh", "-c", "command -v convert"}).status != 0)
        GTEST_SKIP() << "ImageMagick's convert is not installed (scripts/packages.txt has it)";
    // The input need not exist: only the message about libassimp is looked for, and any other
    // error lets the test go on.
    if (run_program({bin_path("velmora-kit"), "import", "/none.obj", "/none.3ds"})
            .err.find("built without libassimp") != std::string::npos)
        GTEST_SKIP() << "velmora-kit was built without libassimp";
    const std::string guide = read_file(std::string(VELMORA_SOURCE_DIR) + "/docs/own-show.md");
    const std::string mark =
        "<!-- example: run by the test KitProject.GuideExampleRuns -->\n```sh\n";
    const size_t from = guide.find(mark);
    ASSERT_NE(from, std::string::npos);
    const size_t to = guide.find("\n```\n", from + mark.size());
    ASSERT_NE(to, std::string::npos);
    // The + 1 keeps the newline that ends the last command while leaving out the closing fence.
    const std::string script = guide.substr(from + mark.size(), to + 1 - from - mark.size());
    const std::string dir = temp_dir();
    std::filesystem::create_directory_symlink(bin_path(""), dir + "/build");
    // With -e and pipefail a failing command anywhere in the example, even inside a pipe, fails
    // the test; -u does the same for an unset variable.
    const ProcessResult r = run_program({"/bin/bash", "-euo", "pipefail", "-c", script}, "", dir);
    ASSERT_EQ(r.status, 0) << script << r.out << r.err;
    // The names must match the stills the guide's script leaves in the folder, and the seconds
    // must match its shots, or the comparison would be between different moments.
    for (const auto &[still, seconds] : {std::pair{"title", "10"}, std::pair{"model", "40"}}) {
        SCOPED_TRACE(still);
        PngImage mine, theirs;
        std::string error;
        ASSERT_TRUE(read_png_rgb(dir + "/" + still + ".png", mine, &error)) << error;
        const std::string own = dir + "/own-" + still + ".png";
        const ProcessResult o =
            run_program({bin_path("velmora"), "--data", bin_path("data"), "--shot", seconds, own});
        ASSERT_EQ(o.status, 0) << o.err;
        ASSERT_TRUE(read_png_rgb(own, theirs, &error)) << error;
        // Equal sizes first, so that the difference required below comes from the picture's
        // content and not from its dimensions.
        ASSERT_EQ(mine.pixels.size(), theirs.pixels.size());
        EXPECT_FALSE(mine.pixels == theirs.pixels) << "the own member does not show";
    }
}

} // namespace
