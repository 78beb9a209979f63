// The instruments of the demo's music, synthesized: drums from shaped noise,
// swept sines and resonant modes, tonal instruments by additive synthesis
// with every partial a whole number of cycles over its loop, so that loops
// join without a click. Parts that are doubled left and right (pad, lead,
// stab) have two takes with their own detuning and phases, so the two sides
// differ and the mix has width.
#pragma once

#include "kit/xm_write.h"

#include <cstdint>
#include <vector>

// Instrument numbers (1-based, as pattern cells name them).
enum MusicInstrument : uint8_t {
    INS_KICK = 1,
    INS_SNARE,
    INS_CLAP,
    INS_HAT_CLOSED,
    INS_HAT_OPEN,
    INS_CRASH,
    INS_BASS,
    INS_PAD,
    INS_LEAD,
    INS_PLUCK,
    INS_STAB_MINOR,
    INS_STAB_MAJOR,
    INS_SWEEP,
    INS_BELL,
    INS_PAD_B,        // the pad's second take, for the other side
    INS_LEAD_B,       // the lead's second take
    INS_STAB_MINOR_B, // the stabs' second takes
    INS_STAB_MAJOR_B,
    INS_HIT,        // the accents' full-band layer: a noise crack over a falling thump
    INS_RIDE,       // ride cymbal of the climax
    INS_TOM,        // tuned tom, played at DRUM_NOTE and around it for fills
    INS_COUNTER,    // soft reed for the counter-melody
    INS_SUB,        // a sine on the bass's root, a swell between the kicks
    INS_CHOP_MINOR, // short off-beat chords, left and right takes
    INS_CHOP_MAJOR,
    INS_CHOP_MINOR_B,
    INS_CHOP_MAJOR_B,
    INS_LAST = INS_CHOP_MAJOR_B
};

// Every drum and effect sample plays at its recorded rate on this note.
constexpr uint8_t DRUM_NOTE = xm_note(4, 0);

// Peak of every synthesized sample, as a fraction of full scale.
constexpr double SAMPLE_PEAK = 0.9;

// All instruments, in the order of MusicInstrument.
std::vector<XmInstrument> make_music_instruments();

// A small deterministic generator (xorshift32) for the noise of the drums.
class MusicRng {
  public:
    explicit MusicRng(uint32_t seed) : state_(seed ? seed : 1) {}
    uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Uniform in [-1, 1).
    double noise() { return static_cast<double>(next() >> 8) / 8388608.0 - 1.0; }

  private:
    uint32_t state_;
};
