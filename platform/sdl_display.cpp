#include "platform/sdl_display.h"

#include "platform/keyboard.h"
#include "platform/library_noise.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

VbeBiosConfig window_config() {
    VbeBiosConfig c;
    c.modes = sdl_display_modes();
    c.oem = "velmora SDL2 window";
    c.product = "SDL2 window";
    return c;
}

uint32_t texture_format(int bits) {
    switch (bits) {
    case 15:
        return SDL_PIXELFORMAT_RGB555;
    case 16:
        return SDL_PIXELFORMAT_RGB565;
    case 24:
        return SDL_PIXELFORMAT_BGR24; // bytes blue, green, red in memory
    default:
        return SDL_PIXELFORMAT_XRGB8888;
    }
}

// Keys as the program reads them: ASCII where the key has it, else the scan
// code in the high byte.
int key_code(const SDL_Keysym &k) {
    if (k.sym > 0 && k.sym < 128) return int(k.sym);
    return int(k.scancode & 0xFF) << 8;
}

} // namespace

std::vector<VbeModeSpec> sdl_display_modes() {
    return {
        {0x110, 640, 480, 15}, {0x111, 640, 480, 16}, {0x112, 640, 480, 24}, {0x120, 640, 480, 32},
        {0x113, 800, 600, 15}, {0x114, 800, 600, 16}, {0x115, 800, 600, 24}, {0x121, 800, 600, 32},
        {0x150, 400, 300, 15}, {0x151, 400, 300, 16}, {0x152, 400, 300, 24}, {0x153, 400, 300, 32},
        {0x10E, 320, 200, 16}, {0x10F, 320, 200, 24}, {0x122, 320, 200, 32},
    };
}

SdlDisplay::SdlDisplay(WindowOptions options) : VbeBios(window_config()), options_(options) {}

SdlDisplay::~SdlDisplay() {
    destroy();
    if (started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int window_scale(int asked, int width, int height, int usable_w, int usable_h) {
    // Room for the window's title bar and frame.
    const int w = usable_w - 16, h = usable_h - 48;
    int k = 1;
    while ((k + 1) * width <= w && (k + 1) * height <= h) ++k;
    return asked > 0 && asked < k ? asked : k;
}

std::string no_display_reason(const char *x11_display, const char *wayland_display) {
    const bool x11 = x11_display && *x11_display;
    const bool wayland = wayland_display && *wayland_display;
    std::string why;
    if (x11 && wayland)
        why = std::string("neither the X display \"") + x11_display +
              "\" (DISPLAY) nor the Wayland display \"" + wayland_display +
              "\" (WAYLAND_DISPLAY) could be opened";
    else if (x11)
        why = std::string("the X display \"") + x11_display +
              "\" (DISPLAY) could not be opened (is an X server running there?)";
    else if (wayland)
        why = std::string("the Wayland display \"") + wayland_display +
              "\" (WAYLAND_DISPLAY) could not be opened";
    else
        why = "no display to show it on (DISPLAY and WAYLAND_DISPLAY are not set)";
    return why + "; run it on a display, or render a video with --capture FILE";
}

// SDL's video starts with the first window, so that nothing of it (its
// signal handlers among others) is in place while the program loads.
bool SdlDisplay::start() {
    if (started_) return true;
    if (!tried_) {
        tried_ = true;
        started_ = video_up(why_);
    }
    // Why there is no window is said once, when the first one is asked for.
    if (!started_ && !why_.empty()) {
        std::fprintf(stderr, "velmora: no window: %s\n", why_.c_str());
        why_.clear();
    }
    return started_;
}

bool SdlDisplay::video_up(std::string &why) {
    const char *asked = SDL_getenv("SDL_VIDEODRIVER");
    const bool named = asked && *asked;
    int rc;
    {
        LibraryNoiseGuard quiet;
        rc = SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
    if (rc != 0) {
        if (named)
            why = std::string("video driver \"") + asked + "\": " + SDL_GetError();
        else
            why = no_display_reason(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
        return false;
    }
    // Without a display SDL falls back to drivers that show nothing; the show
    // would then run unseen. Those count only when asked for by name.
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!named && driver &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        why = no_display_reason(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    return true;
}

// Starts the video once to see that it works, then stops it again until the
// first window; when it does not work, the first window says why.
bool SdlDisplay::can_show() {
    if (started_) return true;
    if (tried_) return false;
    tried_ = true;
    if (!video_up(why_)) return false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    tried_ = false;
    return true;
}

void SdlDisplay::destroy() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    if (started_) SDL_ShowCursor(SDL_ENABLE);
}

int SdlDisplay::fitting_scale(int width, int height) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return options_.scale > 0 ? options_.scale : 1;
    // The drivers that show nothing have a made-up desktop: a window of any
    // size fits there.
    const char *driver = SDL_GetCurrentVideoDriver();
    const bool real =
        !driver || (std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0);
    if (options_.scale > 0 && !real) return options_.scale;
    const int k = window_scale(options_.scale, width, height, usable.w, usable.h);
    if (options_.scale > k && !scale_noted_) {
        scale_noted_ = true;
        std::fprintf(stderr, "velmora: --scale %d does not fit the screen (%d x %d); using %d\n",
                     options_.scale, usable.w, usable.h, k);
    }
    return k;
}

// Without a wait for the refresh, frames would follow as fast as they are
// drawn and keep a core busy for nothing: at most max_fps a second, by
// default four times the display's rate.
void SdlDisplay::start_pacing() {
    SDL_RendererInfo info{};
    paced_ =
        SDL_GetRendererInfo(renderer_, &info) != 0 || !(info.flags & SDL_RENDERER_PRESENTVSYNC);
    int fps = options_.max_fps;
    if (fps <= 0) {
        SDL_DisplayMode mode{};
        const int index = SDL_GetWindowDisplayIndex(window_);
        const int refresh =
            index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate > 0
                ? mode.refresh_rate
                : 60;
        fps = 4 * refresh;
    }
    frame_period_ = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / fps));
    next_frame_ = std::chrono::steady_clock::now();
}

void SdlDisplay::pace() {
    if (!paced_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < next_frame_) {
        std::this_thread::sleep_until(next_frame_);
        next_frame_ += frame_period_;
    } else {
        // Behind: no sleep, and no burst of short frames to catch up.
        next_frame_ = now + frame_period_;
    }
}

bool SdlDisplay::open_mode(const VbeModeSpec &m) {
    if (!start()) return false;
    const int bytes = (m.bits_per_pixel + 7) / 8;
    const uint32_t format = texture_format(m.bits_per_pixel);
    scale_ = fitting_scale(m.width, m.height);
    if (!window_) {
        fullscreen_ = options_.fullscreen;
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window_ = SDL_CreateWindow("velmora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   m.width * scale_, m.height * scale_, flags);
        if (!window_) {
            std::fprintf(stderr, "velmora: no window: %s\n", SDL_GetError());
            return false;
        }
        const Uint32 vsync = options_.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | vsync);
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer_) {
            std::fprintf(stderr, "velmora: no renderer: %s\n", SDL_GetError());
            destroy();
            return false;
        }
        SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
        start_pacing();
    } else {
        if (!fullscreen_) SDL_SetWindowSize(window_, m.width * scale_, m.height * scale_);
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = nullptr;
    }
    // Whole-factor nearest-neighbour scaling with the aspect kept; the rest
    // of the window is black.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_RenderSetLogicalSize(renderer_, m.width, m.height);
    SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
    texture_ = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, m.width, m.height);
    if (!texture_) {
        std::fprintf(stderr, "velmora: no texture: %s\n", SDL_GetError());
        destroy();
        return false;
    }
    // Smaller than the mode, the whole-factor scaling would show nothing.
    SDL_SetWindowMinimumSize(window_, m.width, m.height);
    pitch_ = m.width * bytes;
    return true;
}

void SdlDisplay::close_mode() { destroy(); }

void SdlDisplay::set_fullscreen(bool on) {
    if (!window_) return;
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return;
    fullscreen_ = on;
    SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
}

void SdlDisplay::draw() {
    SDL_UpdateTexture(texture_, nullptr, frame_memory().data(), pitch_);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
}

void SdlDisplay::frame_done() {
    if (!texture_) return;
    draw();
    SDL_RenderPresent(renderer_);
    pace();
    handle_events();
}

bool SdlDisplay::pump_keys() {
    if (!window_) return false;
    handle_events();
    return true;
}

void SdlDisplay::handle_events() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) {
            push_key(kKeyEscape); // closing the window is Escape
        } else if (e.type == SDL_KEYDOWN) {
            const SDL_Keysym &k = e.key.keysym;
            const bool toggle =
                k.sym == SDLK_F11 || (k.sym == SDLK_RETURN && (k.mod & KMOD_ALT) != 0);
            if (toggle) {
                if (!e.key.repeat) set_fullscreen(!fullscreen_);
                continue;
            }
            push_key(key_code(k));
        }
    }
}

bool SdlDisplay::read_pixels(std::vector<uint32_t> &out, int &width, int &height) {
    if (!texture_) return false;
    draw();
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return false;
    out.assign(size_t(width) * height, 0);
    // Read the whole output, not the logical area.
    SDL_Rect all{0, 0, width, height};
    SDL_RenderSetLogicalSize(renderer_, 0, 0);
    const int rc =
        SDL_RenderReadPixels(renderer_, &all, SDL_PIXELFORMAT_ARGB8888, out.data(), width * 4);
    if (const VbeModeSpec *m = current_spec()) {
        SDL_RenderSetLogicalSize(renderer_, m->width, m->height);
        SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
    }
    return rc == 0;
}
