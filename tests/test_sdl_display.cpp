#include "platform/keyboard.h"
#include "platform/sdl_display.h"
#include "video/flips.h"
#include "video/vgovbe20.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// A window under SDL's dummy video driver, with a fixed scale so that the
// picture's place in the window is known.
class Window : public testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        WindowOptions o;
        o.scale = 2;
        o.vsync = false;
        display = std::make_unique<SdlDisplay>(o);
        set_video_bios(display.get());
        clear_keys();
    }
    void TearDown() override {
        vbe_close();
        video_mode = nullptr;
        video_bpp = 32;
        video_centred = 0;
        set_video_bios(nullptr);
        display.reset();
        clear_keys();
    }
    std::unique_ptr<SdlDisplay> display;
};

// Colours that every depth shows exactly: each channel 0 or 255.
const RGBA kColours[] = {
    {0, 0, 255, 0},   {0, 255, 0, 0},   {255, 0, 0, 0},     {255, 255, 255, 0},
    {0, 255, 255, 9}, {255, 0, 255, 0}, {255, 255, 0, 200}, {0, 0, 0, 0},
};

// Eight vertical stripes of 50 pixels.
std::vector<RGBA> stripes() {
    std::vector<RGBA> w(kWorkPixels);
    for (int i = 0; i < kWorkPixels; ++i) w[i] = kColours[(i % 400) / 50];
    return w;
}

uint32_t argb(RGBA p) { return 0xFF000000u | uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b; }

TEST_F(Window, ShowsTheFrameInEveryDepthAndLayout) {
    const struct {
        int bpp;
        bool centred;
    } cases[] = {{32, false}, {24, false}, {16, false}, {32, true}, {24, true}, {16, true}};
    const std::vector<RGBA> work = stripes();
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpp << (c.centred ? " in 640 x 480" : ""));
        const int sw = c.centred ? 640 : 400, sh = c.centred ? 480 : 300;
        video_mode = vbe_set_mode(sw, sh, c.bpp);
        ASSERT_NE(video_mode, nullptr);
        ASSERT_TRUE(display->has_window());
        video_bpp = c.bpp;
        video_centred = c.centred;
        present_frame(work.data());
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        ASSERT_TRUE(display->read_pixels(px, w, h));
        ASSERT_EQ(w, sw * 2);
        ASSERT_EQ(h, sh * 2);
        const int x0 = c.centred ? 120 : 0, y0 = c.centred ? 90 : 0;
        int bad = 0;
        for (int y = 0; y < sh; y += 7) {
            for (int x = 0; x < sw; x += 5) {
                const bool inside = x >= x0 && x < x0 + 400 && y >= y0 && y < y0 + 300;
                const uint32_t want = inside ? argb(work[(y - y0) * 400 + (x - x0)]) : 0xFF000000u;
                // Each screen pixel is a 2 x 2 block of the window.
                for (int k = 0; k < 4; ++k)
                    bad += px[size_t(2 * y + k / 2) * w + 2 * x + k % 2] != want;
            }
        }
        EXPECT_EQ(bad, 0);
        vbe_close();
        EXPECT_FALSE(display->has_window()); // text mode closes the window
    }
}

TEST_F(Window, KeysFromTheWindow) {
    ASSERT_NE(vbe_set_mode(400, 300, 32), nullptr);
    const struct {
        SDL_Keycode sym;
        SDL_Scancode scancode;
        Uint16 mod;
        int key; // what read_key gives; -1: nothing queued
    } cases[] = {
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0, 27},
        {SDLK_a, SDL_SCANCODE_A, 0, 'a'},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, 0, 13},
        {SDLK_SPACE, SDL_SCANCODE_SPACE, 0, ' '},
        {SDLK_UP, SDL_SCANCODE_UP, 0, SDL_SCANCODE_UP << 8},
        {SDLK_F1, SDL_SCANCODE_F1, 0, SDL_SCANCODE_F1 << 8},
        {SDLK_F11, SDL_SCANCODE_F11, 0, -1},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = c.sym;
        e.key.keysym.scancode = c.scancode;
        e.key.keysym.mod = c.mod;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        if (c.key < 0) {
            EXPECT_FALSE(key_waiting());
        } else {
            ASSERT_TRUE(key_waiting());
            EXPECT_EQ(read_key(), c.key);
            EXPECT_FALSE(key_waiting());
        }
    }
}

TEST_F(Window, ClosingTheWindowIsEscape) {
    ASSERT_NE(vbe_set_mode(640, 480, 16), nullptr);
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    ASSERT_TRUE(key_waiting());
    EXPECT_EQ(read_key(), kKeyEscape);
}

TEST_F(Window, FullscreenToggles) {
    ASSERT_NE(vbe_set_mode(400, 300, 32), nullptr);
    EXPECT_FALSE(display->fullscreen());
    const struct {
        SDL_Keycode sym;
        Uint16 mod;
        Uint8 repeat;
        bool fullscreen_after;
    } presses[] = {
        {SDLK_F11, 0, 0, true},
        {SDLK_F11, 0, 1, true}, // a held key toggles once
        {SDLK_RETURN, KMOD_RALT, 0, false},
        {SDLK_RETURN, 0, 0, false}, // Enter alone is a key
    };
    for (const auto &p : presses) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = p.sym;
        e.key.keysym.mod = p.mod;
        e.key.repeat = p.repeat;
        SDL_PushEvent(&e);
        key_waiting();
        EXPECT_EQ(display->fullscreen(), p.fullscreen_after);
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), p.fullscreen_after ? SDL_DISABLE : SDL_ENABLE);
    }
    EXPECT_EQ(read_key(), 13);
}

TEST(WindowScale, LargestWholeFactorThatFits) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SdlDisplay display;
    set_video_bios(&display);
    ASSERT_NE(vbe_set_mode(400, 300, 32), nullptr);
    SDL_Rect usable;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
    const int k = display.scale();
    EXPECT_GE(k, 1);
    // It fits, and the next factor would not (allowing for the frame).
    EXPECT_LE(400 * k, usable.w);
    EXPECT_LE(300 * k, usable.h);
    EXPECT_TRUE(k == 1 || 400 * (k + 1) > usable.w - 16 || 300 * (k + 1) > usable.h - 48);
    vbe_close();
    set_video_bios(nullptr);
}

// The scale of a window: the largest whole factor that fits the usable area
// (less 16 x 48 for the window's frame), or the asked one if it is smaller.
TEST(WindowScale, AskedFactorsAreClampedToTheScreen) {
    const struct {
        int asked, width, height, usable_w, usable_h, want;
    } cases[] = {
        {0, 400, 300, 1920, 1080, 3},  // 1200 x 900 fits 1904 x 1032
        {0, 400, 300, 1216, 948, 3},   // exactly 1200 x 900 after the frame
        {0, 400, 300, 1215, 948, 2},   // one pixel short
        {0, 640, 480, 1920, 1080, 2},  // 1280 x 960
        {0, 400, 300, 300, 200, 1},    // never below 1
        {2, 400, 300, 1920, 1080, 2},  // asked and fits
        {16, 400, 300, 1920, 1080, 3}, // too large: the largest that fits
        {16, 640, 480, 1280, 1024, 1}, {5, 400, 300, 3840, 2160, 5},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(window_scale(c.asked, c.width, c.height, c.usable_w, c.usable_h), c.want)
            << c.asked << " " << c.width << "x" << c.height << " on " << c.usable_w << "x"
            << c.usable_h;
    }
}

// The line that says why no window opens names what is missing.
TEST(WindowScale, NoDisplayReasonNamesTheDisplay) {
    EXPECT_EQ(no_display_reason(nullptr, nullptr).rfind("no display to show it on", 0), 0u);
    EXPECT_EQ(no_display_reason("", "").rfind("no display to show it on", 0), 0u);
    EXPECT_NE(no_display_reason(":99", nullptr).find("the X display \":99\""), std::string::npos);
    EXPECT_NE(no_display_reason(nullptr, "wayland-1").find("\"wayland-1\""), std::string::npos);
    const std::string both = no_display_reason(":1", "wayland-0");
    EXPECT_NE(both.find("\":1\""), std::string::npos);
    EXPECT_NE(both.find("\"wayland-0\""), std::string::npos);
    EXPECT_NE(both.find("--capture FILE"), std::string::npos);
}

} // namespace
