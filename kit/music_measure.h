// Measures of a rendered song, for judging the mix by numbers: loudness by
// ITU-R BS.1770 (K-weighting, gated integrated loudness), sample peak, stereo
// width, the loudness of each order, the rise of the accents over the sound
// just before them, the level of the tail before a given order, and the share
// of energy in a few frequency bands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A rendered song: interleaved stereo at `rate` frames a second, and the
// frame at which each order starts (from the replay's own position).
struct RenderedSong {
    int rate = 48000;
    std::vector<float> samples; // L, R, L, R, ... in -1..1
    std::vector<size_t> order_start;
    size_t frames() const { return samples.size() / 2; }
};

// Frequency bands of the spectral balance: below 60 Hz, 60 to 250 Hz, 250 Hz
// to 2 kHz, 2 to 6 kHz, above 6 kHz.
constexpr int MUSIC_BANDS = 5;

struct AccentRise {
    int order, row;
    double rise_db;      // level of the 40 ms from the row over the 40 ms before
    double high_rise_db; // the same above 2 kHz
};

struct OrderMeasures {
    double lufs;               // ungated K-weighted loudness of the order
    double peak_dbfs;          // sample peak of the order
    double side_db;            // side power over mid power
    double bands[MUSIC_BANDS]; // share of the order's energy, 0..1
};

struct MusicMeasures {
    double integrated_lufs;
    double peak_dbfs;      // sample peak
    double true_peak_dbtp; // peak between the samples too, by 4x oversampling
    double side_to_mid_db; // mean over orders that sound of side over mid power
    double correlation;    // left/right, over the whole song
    std::vector<OrderMeasures> orders;
    std::vector<AccentRise> accents;
    double tail_dbfs; // peak of the last 100 ms before the last order starts
};

// Gated integrated loudness (LUFS) of interleaved stereo at 48000 frames a
// second (the K-weighting coefficients are those for that rate).
double integrated_loudness(const std::vector<float> &stereo, int rate);

// How much two parts share the low end (below 150 Hz), from mono renders of
// each alone at `rate`: the overlap of their energy envelopes in 10 ms
// frames (1 when they always sound together in the same proportion, 0 when
// they never sound at once), and the share of the frames where either is
// strong (a quarter of its mean energy or more) in which both are.
struct LowOverlap {
    double envelope;
    double both_strong;
};
LowOverlap low_overlap(const std::vector<float> &a, const std::vector<float> &b, int rate);

// The largest magnitude of the signal between its samples as well: each
// channel upsampled four times by a windowed sinc, as true-peak meters do.
double true_peak(const std::vector<float> &stereo);

// All measures; accents are measured on `accent_rows` of the orders for which
// has_accents is true, with 64 rows an order.
MusicMeasures measure_music(const RenderedSong &song, const std::vector<int> &accent_rows,
                            bool (*has_accents)(int order));
