// The sound kit: XM replay with libopenmpt, played through an audio output
// (platform/audio.h), with a music clock and position that follow what the
// listener hears.
//
// Calling order:
//   kit_fill_defaults(params); kit_init(params)       settings (set-up screen)
//   kit_file_open(file, "muzo.xm", KIT_READ)          the module file
//   kit_load_xm(module, file); kit_file_close(file)
//   kit_upload(module)                                 output and rendering
//   kit_play(module)                                   replay starts, clock 0
//   kit_position(), kit_clock()                        any time, any number
//   kit_stop(); kit_free_module(module); kit_close()
//
// Offline mode (params.device = KIT_DEVICE_OFFLINE) plays nothing: after
// kit_play the caller advances replay with kit_offline_render, an exact
// number of frames at a time, and receives those frames. Position and clock
// then describe the first frame the next kit_offline_render will return, so
// a frame drawn from them and the samples rendered after it line up exactly.
//
// There is one kit per process. Functions that can fail return nonzero on
// success, except kit_load_xm, which returns 0 on success.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

enum KitDevice {
    KIT_DEVICE_AUDIO = 0,   // an SDL audio device (device_name; empty: default)
    KIT_DEVICE_NOSOUND = 1, // replay on the steady clock, samples discarded
    KIT_DEVICE_OFFLINE = 2, // replay advanced by kit_offline_render
};

// When kit_init shows the set-up screen; it never does unless standard input
// and output are a terminal.
enum KitSetupScreen {
    KIT_SETUP_AUTO = 0,   // on the first run: no remembered settings yet
    KIT_SETUP_NEVER = 1,  // remembered or default settings, no screen
    KIT_SETUP_ALWAYS = 2, // asked for (--setup), remembered settings or not
};

struct KIT_PARAMS {
    int device = KIT_DEVICE_AUDIO;
    std::string device_name;     // SDL output device; empty: the system's default
    int mixing_rate = 48000;     // 44100 or 48000
    int interpolation = 8;       // libopenmpt filter length: 1, 2, 4 or 8 taps
    int stereo_separation = 100; // percent, 0 to 200
    int volume = 100;            // percent, 0 to 100
    int buffer_frames = 1024;    // frames per output block
    int audio_offset_ms = 0;     // extra output latency: position and clock lag by this
    int setup_screen = KIT_SETUP_AUTO;
    bool force_nosound = false; // no-sound chosen by the caller (--no-sound)
    bool repeat = true;         // at the song's end, go on from its restart position
    // The output opens at kit_upload but waits: after kit_play the caller
    // advances replay with kit_offline_render, as offline, until
    // kit_release_output lets the output play on from there.
    bool hold_output = false;
    // Where the settings are remembered; empty: $XDG_CONFIG_HOME (default
    // ~/.config) /velmora/soundkit.conf.
    std::string settings_path;
};

// The module record. kit_load_xm fills the header fields.
struct KitModuleState;
struct MODULE {
    KitModuleState *state = nullptr;
    std::string title;
    int orders = 0;           // song length in orders
    int restart_position = 0; // order replay goes on from at the song's end
    int channels = 0;
    int patterns = 0;
    int instruments = 0;
    int initial_speed = 0;       // ticks per row
    int initial_tempo = 0;       // beats per minute
    double duration_seconds = 0; // libopenmpt's estimate of one pass
};

enum { KIT_READ = 0 };

// The module file: read whole by kit_load_xm.
class sbinfile {
  public:
    sbinfile() = default;
    sbinfile(const sbinfile &) = delete;
    sbinfile &operator=(const sbinfile &) = delete;
    ~sbinfile();
    FILE *handle = nullptr;
};

void kit_fill_defaults(KIT_PARAMS &params);
// Reads the remembered settings, shows the set-up screen (see KIT_PARAMS),
// remembers what the user confirmed. 0 when the user leaves the screen.
int kit_init(KIT_PARAMS &params);
int kit_file_open(sbinfile &file, const char *name, int mode);
// 0 on success; nonzero when the file is not a readable XM module.
int kit_load_xm(MODULE &module, sbinfile &file);
void kit_file_close(sbinfile &file);
// Opens the output (falling back to no sound when no device opens) and
// prepares the module's rendering.
int kit_upload(MODULE &module);
int kit_play(MODULE &module);
void kit_stop();
void kit_free_module(MODULE &module);
void kit_close();

// Holds replay still (paused true) or lets it go on, output and clock
// together: while paused, position and clock stay where they were. Only for
// replay on an output (not offline); does nothing before kit_play or after
// kit_stop.
void kit_pause(bool paused);
bool kit_paused();

// Ends the hold of hold_output: the output starts where kit_offline_render
// left replay, and position and clock go on from there.
void kit_release_output();
// True from kit_play under hold_output until kit_release_output.
bool kit_output_held();

// Replay from the start of `order` (row 0), placed where a straight run
// from the song's start reaches that row (libopenmpt's song time for it, in
// whole frames); position and clock then describe `frame`, which must be at
// or after that start, as if replay had run there without a break. The
// clock may go back. A live output is held as under hold_output (see
// kit_release_output) and a pause ends; offline, the next
// kit_offline_render goes on from `frame`. Rendering in slices from frame 0
// on, the positions after it are those the straight run has. Returns 0 when
// the kit is not playing or the song has no such order.
int kit_seek(int order, int64_t frame);
// Orders in the song of the module uploaded (0 before kit_upload), and the
// rows of one of them (0 for an order outside the song).
int kit_song_orders();
int kit_order_rows(int order);

// order << 8 | row of the sample being heard.
uint16_t kit_position();
// 1/65536 s of replay up to the sample being heard; never goes backwards.
uint32_t kit_clock();

// Offline mode: renders the next frames stereo frames into out (2 * frames
// values). Returns the frames of music rendered; fewer than asked only when
// the song has ended without repeat, the rest of out then being silence.
int kit_offline_render(int16_t *out, int frames);
// True once replay has reached the song's end with repeat off.
bool kit_song_ended();

// What the kit settled on (after kit_init or kit_upload): the device in use,
// rate and frames per block.
struct KitOutputInfo {
    int device;
    int rate;
    int frames;
    int latency_frames;
};
KitOutputInfo kit_output_info();

// Writes message to the console one character at a time, leaving the
// terminal in its normal mode, and ends the program with status 0.
[[noreturn]] void kit_fatal(const char *message);
