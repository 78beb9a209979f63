// A display in an SDL2 window. Its BIOS lists 400 x 300 and 640 x 480 (and a
// few more) at 16, 24 and 32 bits per pixel; setting a mode opens a window
// with a streaming texture in the mode's pixel format; the frame buffer is
// host memory, uploaded and shown at the end of every frame. Text mode 3
// closes the window.
#pragma once

#include "platform/vbe_bios.h"

#include <cstdint>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

struct WindowOptions {
    bool vsync = true;
    bool fullscreen = false;
    int scale = 0; // whole scale factor of the window; 0: the largest that fits the desktop
};

// The mode table of the window display.
std::vector<VbeModeSpec> sdl_display_modes();

class SdlDisplay : public VbeBios {
  public:
    explicit SdlDisplay(WindowOptions options = {});
    ~SdlDisplay() override;

    bool has_window() const { return window_ != nullptr; }
    bool fullscreen() const { return fullscreen_; }
    void set_fullscreen(bool on);
    // The scale factor the window was opened with.
    int scale() const { return scale_; }

    void frame_done() override;
    bool pump_keys() override;

    // What the window shows now, as 0xAARRGGBB words, row after row.
    bool read_pixels(std::vector<uint32_t> &out, int &width, int &height);

  protected:
    bool open_mode(const VbeModeSpec &m) override;
    void close_mode() override;

  private:
    void handle_events();
    void draw();
    void destroy();
    int fitting_scale(int width, int height) const;

    WindowOptions options_;
    bool start();

    bool started_ = false, tried_ = false;
    bool fullscreen_ = false;
    int scale_ = 1;
    SDL_Window *window_ = nullptr;
    SDL_Renderer *renderer_ = nullptr;
    SDL_Texture *texture_ = nullptr;
    int pitch_ = 0;
};
