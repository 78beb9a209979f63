// A 400 x 300 RGBA plane with guard pixels on both sides, for effects that
// must never write outside their plane (AddressSanitizer catches reads; the
// guards catch writes in every build).
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/rgb.h"

class GuardedPlane {
  public:
    static constexpr int width = 400;
    static constexpr int height = 300;
    static constexpr int pixels = width * height;
    static constexpr int guard = 1024;

    GuardedPlane() : buf_(pixels + 2 * guard) {
        for (RGBA &p : buf_) p = guard_pixel();
        fill(RGBA{0, 0, 0, 0});
    }

    RGBA *data() { return buf_.data() + guard; }
    const RGBA *data() const { return buf_.data() + guard; }
    RGBA &at(int x, int y) { return data()[y * width + x]; }
    const RGBA &at(int x, int y) const { return data()[y * width + x]; }

    void fill(RGBA p) {
        for (int i = 0; i < pixels; ++i) data()[i] = p;
    }
    // Every byte, the fourth included, from a fixed-seed generator.
    void fill_random(uint32_t seed) {
        std::mt19937 gen(seed);
        for (int i = 0; i < pixels; ++i) {
            const uint32_t v = gen();
            std::memcpy(&data()[i], &v, 4);
        }
    }

    bool guards_intact() const {
        for (int i = 0; i < guard; ++i)
            if (!same(buf_[i], guard_pixel()) || !same(buf_[guard + pixels + i], guard_pixel()))
                return false;
        return true;
    }

    static bool same(RGBA a, RGBA b) { return std::memcmp(&a, &b, 4) == 0; }

  private:
    static RGBA guard_pixel() { return RGBA{0xA5, 0x5A, 0xC3, 0x3C}; }
    std::vector<RGBA> buf_;
};

// The smallest rectangle holding every pixel where two planes differ, and the
// number of such pixels (count 0 when they are equal).
struct ChangedRegion {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1; // inclusive bounds
    int count = 0;
};

inline ChangedRegion changed_region(const GuardedPlane &a, const GuardedPlane &b) {
    ChangedRegion r{GuardedPlane::width, GuardedPlane::height, -1, -1, 0};
    for (int y = 0; y < GuardedPlane::height; ++y)
        for (int x = 0; x < GuardedPlane::width; ++x)
            if (!GuardedPlane::same(a.at(x, y), b.at(x, y))) {
                ++r.count;
                if (x < r.x0) r.x0 = x;
                if (y < r.y0) r.y0 = y;
                if (x > r.x1) r.x1 = x;
                if (y > r.y1) r.y1 = y;
            }
    if (r.count == 0) r = ChangedRegion{};
    return r;
}
