// The demo's music, "muzo.xm": an original piece in A minor at 125 beats per
// minute, composed by the code in music_song.cpp. Its sections follow the
// eleven scenes of the show, which change at orders 4, 8, 12, 16, 18, 20, 24,
// 28, 32, 34 and 37. The show ends when order 37 starts: the last chord
// rings out in order 36 and order 37 is silent. The sunset's last two orders
// are shorter (three bars, then two bars and a beat), so the music ends with
// the last of the sun.
#pragma once

#include "kit/xm_write.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr int MUSIC_ORDERS = 38;
constexpr int MUSIC_ROWS = 64;       // rows of a full order (orders 0 to 34)
constexpr int MUSIC_SHORT_ROWS = 48; // rows of order 35, the sun at the horizon
constexpr int MUSIC_LAST_ROWS = 34;  // rows of order 36, the last chord under the sun's last light
constexpr int MUSIC_END_ROWS = 32;   // rows of the ending, order 37

// Rows of an order, and the row of the whole song on which it starts.
constexpr int music_order_rows(int order) {
    return order == MUSIC_ORDERS - 1   ? MUSIC_END_ROWS
           : order == MUSIC_ORDERS - 2 ? MUSIC_LAST_ROWS
           : order == MUSIC_ORDERS - 3 ? MUSIC_SHORT_ROWS
                                       : MUSIC_ROWS;
}
constexpr int music_order_first_row(int order) {
    int row = 0;
    for (int o = 0; o < order; ++o) row += music_order_rows(o);
    return row;
}
constexpr int MUSIC_SPEED = 6;   // ticks per row
constexpr int MUSIC_TEMPO = 125; // 50 ticks a second: 0.12 s a row, 7.68 s an order

// Rows of a beat order on which the accent (a chord stab with a clap) falls:
// the show's beat pulse fires on them.
constexpr std::array<int, 4> MUSIC_ACCENT_ROWS = {8, 23, 38, 53};

// Orders that carry the accents: the scenes with a beat pulse (orders 8 to 17
// and 24 to 33).
bool music_order_has_accents(int order);

// Channels of the module.
enum MusicChannel : int {
    CH_KICK,
    CH_SNARE, // clap, snare, fills
    CH_HATS,
    CH_CRASH,
    CH_RIDE,
    CH_TOM,    // toms, and the snare under the clap in the climax
    CH_STAB,   // the accents, left; the bell tunes
    CH_STAB_B, // the accents, right
    CH_HIT,    // the accents' full-band layer
    CH_BASS,
    CH_PAD, // twelve channels: two sets of three voices, each voice left and right
    CH_LEAD = CH_PAD + 12,
    CH_LEAD_B, // the lead's second take, on the other side
    CH_ECHO,   // the lead again, three rows later and quieter
    CH_COUNTER,
    CH_ARP,
    CH_FX,
    CH_SUB,    // the drop's sub under the bass
    CH_CHOP,   // the drop's off-beat chords, left
    CH_CHOP_B, // and right
    CH_COUNT
};

// The whole module, before serialising.
XmModule compose_music();
