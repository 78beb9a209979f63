#include "tests/support/canvas.h"

#include <cstring>

GuardedCanvas::GuardedCanvas() : store_(size_t(GUARD) * 2 + SCREEN_PIXELS) {
    for (RGBA &p : store_) std::memcpy(&p, &SENTINEL, 4);
    fill(RGBA{0, 0, 0, 0});
}

uint32_t GuardedCanvas::word(int x, int y) { return word_of(at(x, y)); }

void GuardedCanvas::fill(RGBA colour) {
    for (int i = 0; i < SCREEN_PIXELS; ++i) target()[i] = colour;
}

bool GuardedCanvas::guards_intact() const {
    for (int i = 0; i < GUARD; ++i) {
        uint32_t a, b;
        std::memcpy(&a, &store_[i], 4);
        std::memcpy(&b, &store_[size_t(GUARD) + SCREEN_PIXELS + i], 4);
        if (a != SENTINEL || b != SENTINEL) return false;
    }
    for (int i = 0; i < ZBUFFER_GUARD; ++i)
        if (uint32_t(zbuffer_block.guard_before[i]) != SENTINEL ||
            uint32_t(zbuffer_block.guard_after[i]) != SENTINEL)
            return false;
    return true;
}

void GuardedCanvas::reset_zbuffer(int32_t value) {
    for (int i = 0; i < ZBUFFER_GUARD; ++i)
        zbuffer_block.guard_before[i] = zbuffer_block.guard_after[i] = int32_t(SENTINEL);
    for (int i = 0; i < SCREEN_PIXELS; ++i) zbuffer[i] = value;
}
