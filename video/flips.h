// Frame presentation: the 400 x 300 work buffer into the frame buffer of the
// mode in use, converted to its pixel format, filling a 400 x 300 mode or
// centred in a 640 x 480 one.
#pragma once

#include "engine/rgb.h"
#include "engine/screen.h"
#include "video/vgovbe20.h"

#include <cstddef>
#include <cstdint>

// The mode in use, set once while the driver chooses it.
extern VBE_MODE *video_mode;  // only frame_buffer is read here
extern int32_t video_bpp;     // 32, 24 or 16; starts at 32
extern int32_t video_centred; // 0: 400 x 300 mode; nonzero: 640 x 480, picture centred

constexpr int kWorkWidth = SCREEN_W;
constexpr int kWorkHeight = SCREEN_H;
constexpr int kWorkPixels = SCREEN_PIXELS;

// Copies the work buffer (120000 pixels, rows of 400) to the screen, then
// lets the platform show the frame. Any depth other than 32, 24 and 16
// writes nothing, and so does a display that does not read its frame buffer
// (it is still told the frame is done).
void present_frame(const RGBA *source);

// count (at least 1) pixels to 3 bytes each: blue, green, red.
void pack_rgb888(const RGBA *source, uint8_t *destination, int count);

// count (at least 1) pixels to little-endian 5-6-5 words: red in bits
// 15..11, green 10..5, blue 4..0; the low bits are dropped, not rounded.
void pack_rgb565(const RGBA *source, uint8_t *destination, int count);

// The work buffer scaled by whole pixels (scale 1 to 8): each pixel becomes
// a scale x scale block of itself in `destination`, rows of 400 x scale
// pixels, 300 x scale rows. Each source row is widened once into a buffer
// of its own and copied from there to the block's rows.
void scale_work_buffer(const RGBA *source, int scale, RGBA *destination);
