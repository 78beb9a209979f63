#include "main/assets.h"

#include "main/data_dir.h"
#include "main/music_sync.h"
#include "main/show_data.h"
#include "music/soundkit.h"
#include "video/flips.h"

namespace {

// The sound kit's records, alive for the whole run.
SOUNDKIT_PARAMS init_params;
sbinfile music_file;
MODULE music_module;

// The kit is started, "muzo.xm" read and its rendering prepared; replay
// itself starts last (start_music), when everything else is loaded.
void load_music() {
    soundkit_fill_defaults(init_params);
    init_params.force_nosound = music_options.no_sound;
    init_params.audio_offset_ms = music_options.audio_offset_ms;
    init_params.hold_output = music_options.hold;
    // The set-up screen comes on the first run and when asked for; a run
    // without sound or without a display has nothing to set up.
    init_params.setup_screen = music_options.no_display ? SOUNDKIT_SETUP_NEVER
                               : music_options.setup    ? SOUNDKIT_SETUP_ALWAYS
                               : music_options.no_sound ? SOUNDKIT_SETUP_NEVER
                                                        : SOUNDKIT_SETUP_AUTO;
    if (music_options.offline) {
        // No set-up screen and no output: the caller advances replay. The
        // song is rendered once, so that a run ends whatever the module.
        init_params.device = SOUNDKIT_DEVICE_OFFLINE;
        init_params.setup_screen = SOUNDKIT_SETUP_NEVER;
        init_params.repeat = false;
    }
    if (!soundkit_init(init_params)) {
        // The set-up screen was left or the device failed: no data file is
        // to blame, so the hint on where the data was looked for stays silent.
        forget_data_hint();
        soundkit_fatal("could not init\r\n");
    }
    if (!soundkit_file_open(music_file, kModuleFile, SOUNDKIT_READ))
        soundkit_fatal("[IMS ERROR]: could not open\r\n");
    if (soundkit_load_xm(music_module, music_file) != 0)
        soundkit_fatal("[IMS ERROR]: could not load\r\n");
    soundkit_file_close(music_file);
    if (!soundkit_upload(music_module)) soundkit_fatal("[IMS ERROR]: could not upload\r\n");
}

void start_music() {
    if (!soundkit_play(music_module)) soundkit_fatal("[IMS ERROR]: could not play\r\n");
}

void stop_music() {
    soundkit_stop();
    soundkit_free_module(music_module);
    soundkit_close();
}

} // namespace

void load_assets() {
    load_music();
    load_show_data();
    check_show_scenes();
    start_music();
}

void reload_music(const char *path) {
    MODULE next;
    if (!soundkit_file_open(music_file, path, SOUNDKIT_READ))
        soundkit_fatal("[IMS ERROR]: could not open\r\n");
    if (soundkit_load_xm(next, music_file) != 0) soundkit_fatal("[IMS ERROR]: could not load\r\n");
    soundkit_file_close(music_file);
    if (!soundkit_replace_module(music_module, next))
        soundkit_fatal("[IMS ERROR]: could not play\r\n");
    soundkit_free_module(next);
}

bool music_file_loads(const char *path) {
    sbinfile file;
    MODULE module;
    if (!soundkit_file_open(file, path, SOUNDKIT_READ)) return false;
    const bool loaded = soundkit_load_xm(module, file) == 0;
    soundkit_file_close(file);
    if (loaded) soundkit_free_module(module);
    return loaded;
}

void release_assets() {
    stop_music();
    release_show_data();
}
