/*
 * Gives drawing tests a colour target and a depth buffer, each set between guard zones of sentinel
 * words, so a stray write shows as a changed word. Each canvas owns its colour store, but the
 * depth block is one static shared between canvases. Constructing a canvas clears its colours
 * only: depths keep their earlier values until reset_zbuffer runs.
 */
#include "tests/support/canvas.h"

#include <cstring>

namespace {
// The depth buffer of the tests: 120000 entries between two guard zones.
std::vector<int32_t> &depth_block() {
    static std::vector<int32_t> block(size_t(GuardedCanvas::GUARD) * 2 + SCREEN_PIXELS,
                                      int32_t(GuardedCanvas::SENTINEL));
    return block;
}
} // namespace

GuardedCanvas::GuardedCanvas() : store_(size_t(GUARD) * 2 + SCREEN_PIXELS) {
    for (RGBA &p : store_) std::memcpy(&p, &SENTINEL, 4);
    fill(RGBA{0, 0, 0, 0});
    zbuffer = depth_block().data() + GUARD;
}

uint32_t GuardedCanvas::word(int x, int y) { return word_of(at(x, y)); }

void GuardedCanvas::fill(RGBA colour) {
    for (int i = 0; i < SCREEN_PIXELS; ++i) target()[i] = colour;
}

// Compares raw words on both sides. With GUARD at 120000, a pixel drawn at (0, -1) lands in
// store_[119600] and is caught here.
bool GuardedCanvas::guards_intact() const {
    for (int i = 0; i < GUARD; ++i) {
        uint32_t a, b;
        std::memcpy(&a, &store_[i], 4);
        std::memcpy(&b, &store_[size_t(GUARD) + SCREEN_PIXELS + i], 4);
        if (a != SENTINEL || b != SENTINEL) return false;
    }
    return depth_guards_intact();
}

bool GuardedCanvas::depth_guards_intact() {
    const std::vector<int32_t> &block = depth_block();
    for (int i = 0; i < GUARD; ++i)
        if (uint32_t(block[size_t(i)]) != SENTINEL ||
            uint32_t(block[size_t(GUARD) + SCREEN_PIXELS + size_t(i)]) != SENTINEL)
            return false;
    return true;
}

void GuardedCanvas::reset_zbuffer(int32_t value) {
    std::vector<int32_t> &block = depth_block();
    for (int i = 0; i < GUARD; ++i)
        block[size_t(i)] = block[size_t(GUARD) + SCREEN_PIXELS + size_t(i)] = int32_t(SENTINEL);
    for (int i = 0; i < SCREEN_PIXELS; ++i) block[size_t(GUARD) + size_t(i)] = value;
}
