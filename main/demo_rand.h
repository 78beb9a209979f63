// The C standard's sample rand(), with its state starting at 1, so that the
// show's random tile toggles are the same on every C library.
#pragma once

#include <cstdint>

struct DemoRand {
    uint32_t state = 1;
    int next() {
        state = state * 1103515245u + 12345u;
        return int((state >> 16) & 0x7FFF);
    }
};
