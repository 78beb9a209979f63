// Writing XM (extended module) files: header, order table, packed patterns,
// instruments with one sample each, volume and panning envelopes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Note values of a pattern cell: 0 is no note, 1 is C-0, 96 is B-7.
constexpr uint8_t XM_NO_NOTE = 0;
constexpr uint8_t XM_KEY_OFF = 97;
constexpr uint8_t xm_note(int octave, int semitone) {
    return static_cast<uint8_t>(1 + octave * 12 + semitone);
}

// One cell: all zero is an empty cell. volume is the raw volume column byte
// (0x10..0x50 sets the volume 0..64, 0 leaves it empty).
struct XmCell {
    uint8_t note = XM_NO_NOTE;
    uint8_t instrument = 0; // 1-based, 0 for none
    uint8_t volume = 0;
    uint8_t effect = 0;
    uint8_t param = 0;
    bool empty() const { return !note && !instrument && !volume && !effect && !param; }
};

// Volume column byte that sets volume v (0..64).
constexpr uint8_t xm_volume(int v) {
    return static_cast<uint8_t>(0x10 + (v < 0 ? 0 : v > 64 ? 64 : v));
}

struct XmPattern {
    int rows = 64;
    int channels = 0;
    std::vector<XmCell> cells; // rows x channels, row after row

    XmPattern() = default;
    XmPattern(int num_rows, int num_channels)
        : rows(num_rows), channels(num_channels),
          cells(static_cast<size_t>(num_rows) * num_channels) {}
    XmCell &at(int row, int channel) {
        return cells[static_cast<size_t>(row) * channels + channel];
    }
    const XmCell &at(int row, int channel) const {
        return cells[static_cast<size_t>(row) * channels + channel];
    }
};

struct XmEnvelopePoint {
    uint16_t tick;
    uint8_t value; // 0..64
};

struct XmEnvelope {
    std::vector<XmEnvelopePoint> points; // up to 12, ticks increasing; empty = off
    int sustain = -1;                    // point index, or -1 for none
    int loop_start = -1;                 // point indices, or -1 for no loop
    int loop_end = -1;
};

enum class XmLoop : uint8_t { none = 0, forward = 1, pingpong = 2 };

// A sample in signed PCM, 8 or 16 bits. Loop bounds count sample frames.
struct XmSample {
    std::string name;
    bool sixteen_bit = true;
    std::vector<int16_t> data; // for 8-bit samples every value must lie in -128..127
    XmLoop loop = XmLoop::none;
    uint32_t loop_start = 0;
    uint32_t loop_length = 0;
    uint8_t volume = 64; // 0..64
    int8_t finetune = 0; // 1/128 semitone
    uint8_t panning = 128;
    int8_t relative_note = 0; // semitones added to the played note
};

struct XmInstrument {
    std::string name;
    XmSample sample;
    XmEnvelope volume_envelope;
    XmEnvelope panning_envelope;
    uint16_t fadeout = 0; // volume fade after key-off, per tick, out of 32768
    uint8_t vibrato_type = 0, vibrato_sweep = 0, vibrato_depth = 0, vibrato_rate = 0;
};

struct XmModule {
    std::string name;
    std::string tracker = "velmora-kit";
    int channels = 8;
    bool linear_frequencies = true;
    int speed = 6;   // ticks per row
    int tempo = 125; // beats per minute
    int restart = 0;
    std::vector<uint8_t> orders; // pattern index for each entry of the song
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
};

// Serialises the module. Throws std::invalid_argument for a module that an
// XM file cannot hold (sizes out of range, a bad note, a loop outside its
// sample, an order naming a missing pattern, ...).
std::vector<uint8_t> xm_write(const XmModule &module);

// The packed form of one pattern's cells (what xm_write stores after each
// pattern header).
std::vector<uint8_t> xm_pack_pattern(const XmPattern &pattern);
