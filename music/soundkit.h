// The sound kit: XM replay with libopenmpt, played through an audio output
// (platform/audio.h), with a music clock and position that follow what the
// listener hears.
//
// Calling order:
//   soundkit_fill_defaults(params); soundkit_init(params)       settings (set-up screen)
//   soundkit_file_open(file, "muzo.xm", SOUNDKIT_READ)          the module file
//   soundkit_load_xm(module, file); soundkit_file_close(file)
//   soundkit_upload(module)                                 output and rendering
//   soundkit_play(module)                                   replay starts, clock 0
//   soundkit_position(), soundkit_clock()                        any time, any number
//   soundkit_stop(); soundkit_free_module(module); soundkit_close()
//
// Offline mode (params.device = SOUNDKIT_DEVICE_OFFLINE) plays nothing: after
// soundkit_play the caller advances replay with soundkit_offline_render, an exact
// number of frames at a time, and receives those frames. Position and clock
// then describe the first frame the next soundkit_offline_render will return, so
// a frame drawn from them and the samples rendered after it line up exactly.
//
// There is one kit per process. Functions that can fail return nonzero on
// success, except soundkit_load_xm, which returns 0 on success.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

enum SoundKitDevice {
    SOUNDKIT_DEVICE_AUDIO = 0,   // an SDL audio device (device_name; empty: default)
    SOUNDKIT_DEVICE_NOSOUND = 1, // replay on the steady clock, samples discarded
    SOUNDKIT_DEVICE_OFFLINE = 2, // replay advanced by soundkit_offline_render
};

// When soundkit_init shows the set-up screen; it never does unless standard input
// and output are a terminal.
enum SoundKitSetupScreen {
    SOUNDKIT_SETUP_AUTO = 0,   // on the first run: no remembered settings yet
    SOUNDKIT_SETUP_NEVER = 1,  // remembered or default settings, no screen
    SOUNDKIT_SETUP_ALWAYS = 2, // asked for (--setup), remembered settings or not
};

struct SOUNDKIT_PARAMS {
    int device = SOUNDKIT_DEVICE_AUDIO;
    std::string device_name;     // SDL output device; empty: the system's default
    int mixing_rate = 48000;     // 44100 or 48000
    int interpolation = 8;       // libopenmpt filter length: 1, 2, 4 or 8 taps
    int stereo_separation = 100; // percent, 0 to 200
    int volume = 100;            // percent, 0 to 100
    int buffer_frames = 1024;    // frames per output block
    int audio_offset_ms = 0;     // extra output latency: position and clock lag by this
    int setup_screen = SOUNDKIT_SETUP_AUTO;
    bool force_nosound = false; // no-sound chosen by the caller (--no-sound)
    bool repeat = true;         // at the song's end, go on from its restart position
    // The output opens at soundkit_upload but waits: after soundkit_play the caller
    // advances replay with soundkit_offline_render, as offline, until
    // soundkit_release_output lets the output play on from there.
    bool hold_output = false;
    // Where the settings are remembered; empty: $XDG_CONFIG_HOME (default
    // ~/.config) /velmora/soundkit.conf.
    std::string settings_path;
};

// The module record. soundkit_load_xm fills the header fields.
struct SoundKitModuleState;
struct MODULE {
    SoundKitModuleState *state = nullptr;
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

enum { SOUNDKIT_READ = 0 };

// The module file: read whole by soundkit_load_xm.
class sbinfile {
  public:
    sbinfile() = default;
    sbinfile(const sbinfile &) = delete;
    sbinfile &operator=(const sbinfile &) = delete;
    ~sbinfile();
    FILE *handle = nullptr;
};

void soundkit_fill_defaults(SOUNDKIT_PARAMS &params);
// Reads the remembered settings, shows the set-up screen (see SOUNDKIT_PARAMS),
// remembers what the user confirmed. 0 when the user leaves the screen.
int soundkit_init(SOUNDKIT_PARAMS &params);
int soundkit_file_open(sbinfile &file, const char *name, int mode);
// 0 on success; nonzero when the file is not a readable XM module.
int soundkit_load_xm(MODULE &module, sbinfile &file);
void soundkit_file_close(sbinfile &file);
// Opens the output (falling back to no sound when no device opens) and
// prepares the module's rendering.
int soundkit_upload(MODULE &module);
int soundkit_play(MODULE &module);
void soundkit_stop();
void soundkit_free_module(MODULE &module);
void soundkit_close();

// Holds replay still (paused true) or lets it go on, output and clock
// together: while paused, position and clock stay where they were. Only for
// replay on an output (not offline); does nothing before soundkit_play or after
// soundkit_stop.
void soundkit_pause(bool paused);
bool soundkit_paused();

// Ends the hold of hold_output: the output starts where soundkit_offline_render
// left replay, and position and clock go on from there.
void soundkit_release_output();
// True from soundkit_play under hold_output until soundkit_release_output.
bool soundkit_output_held();

// Replay from the start of `order` (row 0), placed where a straight run
// from the song's start reaches that row (libopenmpt's song time for it, in
// whole frames); position and clock then describe `frame`, which must be at
// or after that start, as if replay had run there without a break. The
// clock may go back. A live output is held as under hold_output (see
// soundkit_release_output) and a pause ends; offline, the next
// soundkit_offline_render goes on from `frame`. Rendering in slices from frame 0
// on, the positions after it are those the straight run has. Returns 0 when
// the kit is not playing or the song has no such order.
int soundkit_seek(int order, int64_t frame);
// Replay goes on with the song of `next` in place of the playing `module`'s,
// from its start, as soundkit_seek(0, 0) leaves it (a live output held).
// Afterwards `module` holds the new song and `next` the old one, to be freed
// with soundkit_free_module. Returns 0 when nothing plays `module` or `next`
// holds no song.
int soundkit_replace_module(MODULE &module, MODULE &next);
// Orders in the song of the module uploaded (0 before soundkit_upload), and the
// rows of one of them (0 for an order outside the song).
int soundkit_song_orders();
int soundkit_order_rows(int order);

// order << 8 | row of the sample being heard.
uint16_t soundkit_position();
// 1/65536 s of replay up to the sample being heard; never goes backwards.
uint32_t soundkit_clock();

// Offline mode: renders the next frames stereo frames into out (2 * frames
// values). Returns the frames of music rendered; fewer than asked only when
// the song has ended without repeat, the rest of out then being silence.
int soundkit_offline_render(int16_t *out, int frames);
// True once replay has reached the song's end with repeat off.
bool soundkit_song_ended();

// What the kit settled on (after soundkit_init or soundkit_upload): the device in use,
// rate and frames per block.
struct SoundKitOutputInfo {
    int device;
    int rate;
    int frames;
    int latency_frames;
};
SoundKitOutputInfo soundkit_output_info();

// Writes message to the console one character at a time, leaving the
// terminal in its normal mode, and ends the program with status 0.
[[noreturn]] void soundkit_fatal(const char *message);
