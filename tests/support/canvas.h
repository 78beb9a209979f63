// A 400 x 300 target with guard zones on both sides, and a depth buffer with
// guard zones of its own that zbuffer points at while tests draw.
#pragma once

#include "engine/raster.h"

#include <cstdint>
#include <vector>

class GuardedCanvas {
  public:
    static constexpr int GUARD = SCREEN_PIXELS; // pixels before and after the target
    static constexpr uint32_t SENTINEL = 0xA5C3E1F7u;

    // Also points zbuffer at the guarded depth buffer.
    GuardedCanvas();
    RGBA *target() { return store_.data() + GUARD; }
    RGBA &at(int x, int y) { return target()[y * SCREEN_W + x]; }
    uint32_t word(int x, int y);
    void fill(RGBA colour);
    // True when no guard word of the target or of zbuffer has changed.
    bool guards_intact() const;
    // Every depth to value, and the sentinel into the depth guard zones.
    static void reset_zbuffer(int32_t value);
    // True when no guard word of the depth buffer has changed.
    static bool depth_guards_intact();

  private:
    std::vector<RGBA> store_;
};

inline RGBA rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 0) { return RGBA{b, g, r, a}; }
inline uint32_t word_of(RGBA c) {
    return uint32_t(c.b) | uint32_t(c.g) << 8 | uint32_t(c.r) << 16 | uint32_t(c.a) << 24;
}
