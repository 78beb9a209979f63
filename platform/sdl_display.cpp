#include "platform/sdl_display.h"

#include "platform/keyboard.h"

#include <SDL.h>
#include <cstdio>
#include <cstring>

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

// SDL's video starts with the first window, so that nothing of it (its
// signal handlers among others) is in place while the program loads.
bool SdlDisplay::start() {
    if (started_) return true;
    if (tried_) return false;
    tried_ = true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "velmora: no window: %s\n", SDL_GetError());
        return false;
    }
    // Without a display SDL falls back to drivers that show nothing; the show
    // would then run unseen. Those count only when asked for by name.
    const char *asked = SDL_getenv("SDL_VIDEODRIVER");
    const char *driver = SDL_GetCurrentVideoDriver();
    if ((!asked || !*asked) && driver &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        std::fprintf(stderr, "velmora: no window: no display to show it on (DISPLAY and "
                             "WAYLAND_DISPLAY are not set; --capture FILE renders to a video)\n");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    started_ = true;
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

int SdlDisplay::fitting_scale(int width, int height) const {
    if (options_.scale > 0) return options_.scale;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    // Room for the window's title bar and frame.
    const int w = usable.w - 16, h = usable.h - 48;
    int k = 1;
    while ((k + 1) * width <= w && (k + 1) * height <= h) ++k;
    return k;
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
