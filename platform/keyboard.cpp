#include "platform/keyboard.h"

#include "platform/bios.h"
#include "platform/terminal.h"

#include <ctime>

namespace {

// A fixed ring of keys; a key typed while the ring is full is dropped.
constexpr int kQueueSize = 256;
int g_keys[kQueueSize];
int g_head = 0, g_count = 0;

void gather() {
    VideoBios *bios = video_bios();
    if (bios && bios->pump_keys()) return;
    terminal_poll_keys();
}

} // namespace

void push_key(int key) {
    if (g_count == kQueueSize) return;
    g_keys[(g_head + g_count) % kQueueSize] = key;
    ++g_count;
}

void clear_keys() { g_head = g_count = 0; }

bool key_waiting() {
    gather();
    return g_count > 0;
}

int read_key() {
    while (!key_waiting()) {
        const timespec pause{0, 5'000'000};
        nanosleep(&pause, nullptr);
    }
    const int key = g_keys[g_head];
    g_head = (g_head + 1) % kQueueSize;
    --g_count;
    return key;
}
