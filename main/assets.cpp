#include "main/assets.h"

#include "main/data_dir.h"
#include "main/music_sync.h"
#include "main/show_data.h"
#include "music/kit.h"
#include "video/flips.h"

RGBA *work_buffer = nullptr;

namespace {

// The sound kit's records, alive for the whole run.
KIT_PARAMS init_params;
sbinfile music_file;
MODULE music_module;

// The kit is started, "muzo.xm" read and its rendering prepared; replay
// itself starts last (start_music), when everything else is loaded.
void load_music() {
    kit_fill_defaults(init_params);
    init_params.force_nosound = music_options.no_sound;
    init_params.audio_offset_ms = music_options.audio_offset_ms;
    init_params.hold_output = music_options.hold;
    // The set-up screen comes on the first run and when asked for; a run
    // without sound or without a display has nothing to set up.
    init_params.setup_screen = music_options.no_display ? KIT_SETUP_NEVER
                               : music_options.setup    ? KIT_SETUP_ALWAYS
                               : music_options.no_sound ? KIT_SETUP_NEVER
                                                        : KIT_SETUP_AUTO;
    if (music_options.offline) {
        // No set-up screen and no output: the caller advances replay. The
        // song is rendered once, so that a run ends whatever the module.
        init_params.device = KIT_DEVICE_OFFLINE;
        init_params.setup_screen = KIT_SETUP_NEVER;
        init_params.repeat = false;
    }
    if (!kit_init(init_params)) {
        // The set-up screen was left or the device failed: no data file is
        // to blame, so the hint on where the data was looked for stays silent.
        forget_data_hint();
        kit_fatal("could not init\r\n");
    }
    if (!kit_file_open(music_file, kModuleFile, KIT_READ))
        kit_fatal("[IMS ERROR]: could not open\r\n");
    if (kit_load_xm(music_module, music_file) != 0) kit_fatal("[IMS ERROR]: could not load\r\n");
    kit_file_close(music_file);
    if (!kit_upload(music_module)) kit_fatal("[IMS ERROR]: could not upload\r\n");
}

void start_music() {
    if (!kit_play(music_module)) kit_fatal("[IMS ERROR]: could not play\r\n");
}

void stop_music() {
    kit_stop();
    kit_free_module(music_module);
    kit_close();
}

} // namespace

void load_assets() {
    load_music();
    load_show_data();
    check_show_scenes();
    start_music();
}

void release_assets() {
    stop_music();
    release_show_data();
}
