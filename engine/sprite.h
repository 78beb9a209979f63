// Particles as glowing squares and wireframe edges as depth-tested lines.
// Both take integer screen positions and clip every pixel against the
// 400 x 300 target themselves.
#pragma once

#include "engine/rgb.h"

#include <cstdint>

// Adds the 256 x 256 intensity map `image`, scaled to width x height and
// centred on (cx, cy), to the target in the colour (red, green, blue), each
// factor 0..255: byte + ((factor * intensity) >> 8), saturating. Only pixels
// where depth < zbuffer are touched; zbuffer itself is never written, so
// sprites add up where they overlap.
void draw_sprite(const uint8_t *image, RGBA *target, int width, int height, int cx, int cy,
                 int depth, int red, int green, int blue);
// The same, one pixel at a time and four at a time (SSE2); draw_sprite picks
// by use_mmx. The four-at-a-time form keeps the words the last image, size
// and colour it drew add, and reads the image again only when one of those
// changes: an image whose bytes change in place, or a new image at the
// address of a freed one, must be followed by forget_sprite_tile(). The
// renderer forgets it at the start of every frame's particles.
void draw_sprite_plain(const uint8_t *image, RGBA *target, int width, int height, int cx, int cy,
                       int depth, int red, int green, int blue);
void draw_sprite_packed(const uint8_t *image, RGBA *target, int width, int height, int cx, int cy,
                        int depth, int red, int green, int blue);
void forget_sprite_tile();

// A Bresenham line from (x0, y0) to (x1, y1) with depth stepped linearly from
// z0. Pixels nearer than zbuffer get the colour and their depth.
void draw_line_z(int x0, int y0, int z0, int x1, int y1, int z1, RGBA colour, RGBA *target);

// 1, -1 or 0.
inline int sign_of(int n) { return n > 0 ? 1 : (n < 0 ? -1 : 0); }
