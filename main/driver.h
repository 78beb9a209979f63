// The demo driver: start-up, the choice of the video mode, the scene loops
// and teardown.
#pragma once

#include "main/options.h"
#include "main/show_loop.h"
#include "main/timeline.h"
#include "platform/bios.h"

#include <cstdint>
#include <memory>

// When set, Space pauses and resumes the show: picture and music stand still
// together (the frame is shown again, nothing is drawn, the music clock
// holds) until the next Space. Set for the live show only; offline runs and
// the bare scene loops read every key but Escape as nothing.
extern bool space_pauses;
constexpr int kKeySpace = 32;

// The whole program: parses the command line, opens the display the options
// ask for and runs the demo on it. Returns the exit status.
int velmora_main(int argc, char **argv);

// The display the options choose: the SDL window (platform/sdl_display.h).
std::unique_ptr<VideoBios> make_display(const Options &options);

// The demo on the display set with set_video_bios: start-up lines, loading,
// the video mode, the scene loops, teardown. Returns 0 after a normal end or
// Escape; the fatal paths end the program.
int run_demo(const Options &options);

// Sets the first mode that works, 400 x 300 before 640 x 480 (only 640 x 480
// when force_640), into video_mode, video_bpp and video_centred. Prints the
// mode message and ends the program with status 0 when none can be set.
void choose_video_mode(bool force_640);

// The scene loops over `count` scenes from the state show_start() sets, in
// passes of main/show_loop.h, each with its entry, its bound and the frame
// steps: keyboard, sync_music, the scene's drawing, present_frame. While
// paused (space_pauses), a pass only reads the keys and presents the last
// frame again. With show_jumps set (main/checkpoint.h), Left and Right
// replace the show's state; the loops then go on in the loop of the scene
// the restored state belongs to, without running its entry again.
void run_scenes(const SceneSteps *scenes, int count);

// Prints "out of memory" and ends the program with status 0.
void out_of_memory();
