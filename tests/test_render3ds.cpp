/*
 * Runs the velmora-kit render3ds command as a separate process and judges it by its exit status,
 * its output and the PNG it writes. For good files, render() runs the command and reads the
 * picture back, and coverage() reduces that picture to a count and a box that tolerate small
 * changes in shading. The frame test compares whole pixel buffers instead. The failure test runs
 * the program directly, since it expects messages and no picture.
 */
#include "platform/png.h"
#include "tests/support/process.h"
#include "tests/support/testdata.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Rendered {
    ProcessResult run;
    PngImage image;
    // Kept apart from the exit status, so a run that ends with 0 but leaves no readable PNG still
    // shows up.
    bool read = false;
};

// Asserts nothing itself: callers must check run.status or read before they use image. The extra
// arguments go after the output path.
Rendered render(const std::string &file, const std::vector<std::string> &extra = {}) {
    Rendered r;
    const std::string out = temp_dir() + "/out.png";
    std::vector<std::string> argv = {bin_path("velmora-kit"), "render3ds",
                                     testdata_path("3ds/" + file), out};
    argv.insert(argv.end(), extra.begin(), extra.end());
    r.run = run_program(argv);
    std::string error;
    r.read = read_png_rgb(out, r.image, &error);
    return r;
}

// Lit pixels and the box around them.
struct Coverage {
    int lit = 0;
    // Starts inside out for a 400 x 300 picture, so the first lit pixel sets both ends: one at (7,
    // 9) gives x0 = x1 = 7 and y0 = y1 = 9. With nothing lit it stays inverted.
    int x0 = 400, y0 = 300, x1 = -1, y1 = -1;
};

Coverage coverage(const PngImage &img) {
    Coverage c;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            // Rows are packed at three bytes a pixel: in a 400-wide picture, (2, 1) starts at byte
            // (400 + 2) * 3 = 1206.
            const uint8_t *p = &img.pixels[size_t(y * img.width + x) * 3];
            // Near-black counts as background: 8 + 8 + 7 = 23 is skipped, 8 + 8 + 8 = 24 is lit.
            if (p[0] + p[1] + p[2] < 24) continue;
            ++c.lit;
            c.x0 = std::min(c.x0, x), c.x1 = std::max(c.x1, x);
            c.y0 = std::min(c.y0, y), c.y1 = std::max(c.y1, y);
        }
    return c;
}

struct FileCase {
    const char *file;
    bool has_camera;
};

TEST(Render3ds, RealFilesRenderRecognisably) {
    NEED_TESTDATA();
    const FileCase cases[] = {
        {"assimp-nonbsd_jeep1.3ds", false},
        {"assimp-nonbsd_mar_rifle.3ds", false},
        {"assimp_CameraRollAnim.3ds", true},
        {"assimp_RotatingCube.3DS", false},
        {"assimp_TargetCameraAnim.3ds", true},
        {"assimp_UVTransform_Normal.3DS", false},
        {"assimp_cube_with_diffuse_texture.3DS", false},
        {"assimp_cubes_with_alpha.3DS", false},
        {"assimp_fels.3ds", false},
        {"assimp_test1.3ds", false},
        {"irrlicht_room.3ds", false},
        {"o3dv_cube_two_instances.3ds", false},
        {"o3dv_cube_with_materials.3ds", false},
    };
    for (const FileCase &fc : cases) {
        const Rendered r = render(fc.file);
        ASSERT_EQ(r.run.status, 0) << fc.file << ": " << r.run.out << r.run.err;
        ASSERT_TRUE(r.read) << fc.file;
        EXPECT_EQ(r.image.width, 400);
        EXPECT_EQ(r.image.height, 300);
        // Of 120000 pixels, between 2401 and 119999 must be lit.
        const Coverage c = coverage(r.image);
        // Something sizeable is drawn, and it is not a blank fill.
        EXPECT_GT(c.lit, 400 * 300 / 50) << fc.file;
        EXPECT_LT(c.lit, 400 * 300) << fc.file;
        if (!fc.has_camera) {
            // The added camera frames the whole bounding box near the middle.
            EXPECT_GT(c.x0, 0) << fc.file;
            EXPECT_LT(c.x1, 399) << fc.file;
            // Integer midpoints: x must fall in 140 to 260 and y in 90 to 210.
            EXPECT_NEAR((c.x0 + c.x1) / 2, 200, 60) << fc.file;
            EXPECT_NEAR((c.y0 + c.y1) / 2, 150, 60) << fc.file;
        }
    }
}

TEST(Render3ds, FrameSelectsTheKeyframerPosition) {
    NEED_TESTDATA();
    const Rendered a = render("assimp_TargetCameraAnim.3ds", {"--frame", "0"});
    const Rendered b = render("assimp_TargetCameraAnim.3ds", {"--frame", "50"});
    const Rendered c = render("assimp_TargetCameraAnim.3ds");
    const Rendered d = render("assimp_TargetCameraAnim.3ds", {"--frame", "50"});
    // Stops here if a picture could not be read, as the comparisons below would then mean nothing.
    ASSERT_TRUE(a.read && b.read && c.read && d.read);
    // Without this check, a program that ignored --frame would pass the two equalities below.
    EXPECT_NE(a.image.pixels, b.image.pixels);
    EXPECT_EQ(a.image.pixels, c.image.pixels) << "the default is the start frame";
    EXPECT_EQ(b.image.pixels, d.image.pixels) << "the same frame renders the same";
}

struct FailCase {
    std::vector<std::string> args;
    int status;
    std::string err_has; // in standard error; standard output stays empty
};

TEST(Render3ds, BadArgumentsAndFilesFail) {
    const std::string dir = temp_dir();
    const std::string good = demo_member_file("vag.3ds");
    // Not a 3DS file: its first chunk is no main chunk.
    const std::string wrong = dir + "/wrong.3ds";
    write_file(wrong, "This is text, not a scene.\n");
    // Status 2 goes with a bad command line, 1 with a file that cannot be read or written. "-5" is
    // taken as the value of --frame, not as another option.
    const FailCase cases[] = {
        {{}, 2, "usage: velmora-kit render3ds"},
        {{good}, 2, "usage: velmora-kit render3ds"},
        {{good, dir + "/a.png", "--frame"}, 2, "--frame wants a value"},
        {{good, dir + "/a.png", "--frame", "x1"}, 2, "--frame wants a whole number"},
        {{good, dir + "/a.png", "--frame", "-5"}, 2, "--frame wants a whole number from 0"},
        {{good, dir + "/a.png", "--frame=1000001"}, 2, "--frame wants a whole number from 0"},
        {{good, dir + "/a.png", "--fram", "3"}, 2, "unknown option '--fram'"},
        {{good, dir + "/a.png", "extra"}, 2, "unexpected argument 'extra'"},
        {{dir + "/missing.3ds", dir + "/a.png"},
         1,
         "velmora-kit render3ds: " + dir + "/missing.3ds: Could not open file.\n"},
        {{wrong, dir + "/a.png"},
         1,
         "velmora-kit render3ds: " + wrong + ": This doesn't seems to be a .3ds file.\n"},
        {{good, dir + "/no/such/dir/a.png"},
         1,
         "velmora-kit render3ds: " + dir +
             "/no/such/dir/a.png: cannot be written: No such file or directory\n"},
    };
    for (const FailCase &fc : cases) {
        std::vector<std::string> argv = {bin_path("velmora-kit"), "render3ds"};
        argv.insert(argv.end(), fc.args.begin(), fc.args.end());
        const ProcessResult r = run_program(argv);
        EXPECT_EQ(r.status, fc.status) << testing::PrintToString(fc.args);
        EXPECT_EQ(r.out, "") << testing::PrintToString(fc.args);
        EXPECT_NE(r.err.find(fc.err_has), std::string::npos) << r.err;
        // All cases share dir, so a picture left by one would fail the later ones too.
        EXPECT_EQ(std::fopen((dir + "/a.png").c_str(), "rb"), nullptr);
    }
}

} // namespace
