#include "main/assets.h"

#include "video/flips.h"

RGBA *work_buffer = nullptr;

void load_assets() {
    // Cleared, so that a frame no scene has drawn yet shows black.
    work_buffer = new RGBA[kWorkPixels]();
}

void release_assets() {
    delete[] work_buffer;
    work_buffer = nullptr;
}
