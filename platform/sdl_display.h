// A display in an SDL2 window. Its BIOS lists 400 x 300 and 640 x 480 (and a
// few more) at 16, 24 and 32 bits per pixel; setting a mode opens a window
// with a streaming texture in the mode's pixel format; the frame buffer is
// host memory, uploaded and shown at the end of every frame. Text mode 3
// closes the window.
#pragma once

#include "platform/vbe_bios.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

struct WindowOptions {
    bool vsync = true;
    bool fullscreen = false;
    int scale = 0; // whole scale factor of the window; 0: the largest that fits the desktop
    // Frames a second at most when the renderer does not wait for the
    // display's refresh; 0: four times the display's rate.
    int max_fps = 0;
};

// The mode table of the window display.
std::vector<VbeModeSpec> sdl_display_modes();

// The scale of a width x height picture in a window on a desktop whose
// usable area is usable_w x usable_h: the asked factor, but no larger than
// the largest whole factor that fits (at least 1); asked 0 means that
// largest one. The window's frame takes 16 x 48 pixels of the area.
int window_scale(int asked, int width, int height, int usable_w, int usable_h);

// Why no window can open, from the display variables (null or empty when
// unset): the display that could not be opened, or that none is set.
std::string no_display_reason(const char *x11_display, const char *wayland_display);

class SdlDisplay : public VbeBios {
  public:
    explicit SdlDisplay(WindowOptions options = {});
    ~SdlDisplay() override;

    bool has_window() const { return window_ != nullptr; }
    bool can_show() override;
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
    int fitting_scale(int width, int height);
    void start_pacing();
    void pace();

    WindowOptions options_;
    bool start();
    static bool video_up(std::string &why);

    bool started_ = false, tried_ = false;
    std::string why_; // why the video did not start, until it is said
    bool scale_noted_ = false;
    bool paced_ = false; // presenting does not wait for the refresh: pace() caps the rate
    std::chrono::steady_clock::duration frame_period_{};
    std::chrono::steady_clock::time_point next_frame_{};
    bool fullscreen_ = false;
    int scale_ = 1;
    SDL_Window *window_ = nullptr;
    SDL_Renderer *renderer_ = nullptr;
    SDL_Texture *texture_ = nullptr;
    int pitch_ = 0;
};
