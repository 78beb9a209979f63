// The music meter on signals whose figures are known: loudness by the
// BS.1770 reference (a 1 kHz sine at 0 dBFS in both channels reads 0 LUFS),
// width, true peak between samples, accent rise and the level of the tail.
#include "kit/music_measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

constexpr int RATE = 48000;
constexpr double PI = 3.14159265358979323846;

// Stereo from a function of (frame, channel), `seconds` long.
std::vector<float> stereo(double seconds, const std::function<double(size_t, int)> &f) {
    std::vector<float> s(2 * static_cast<size_t>(seconds * RATE));
    for (size_t n = 0; n < s.size() / 2; ++n)
        for (int ch = 0; ch < 2; ++ch) s[2 * n + ch] = static_cast<float>(f(n, ch));
    return s;
}

double sine(size_t n, double hz, double phase = 0) {
    return std::sin(2 * PI * hz * n / RATE + phase);
}

TEST(MusicMeasure, SignalsOfKnownLoudnessWidthAndPeak) {
    struct Case {
        const char *what;
        std::function<double(size_t, int)> f;
        double lufs, side_db, true_peak_db;
    };
    const Case cases[] = {
        {"1 kHz at -20 dBFS in both channels", [](size_t n, int) { return 0.1 * sine(n, 1000); },
         -20.0, -200.0, -20.0},
        {"1 kHz at -20 dBFS in the left channel only",
         [](size_t n, int ch) { return ch ? 0.0 : 0.1 * sine(n, 1000); }, -23.01, 0.0, -20.0},
        {"1 kHz at -10 dBFS, the right channel inverted",
         [](size_t n, int ch) { return (ch ? -0.316228 : 0.316228) * sine(n, 1000); }, -10.0, 200.0,
         -10.0},
        // At a quarter of the rate with a 45 degree phase, every sample lies
        // 3 dB under the wave's crest.
        {"12 kHz at -6 dBFS between the samples",
         [](size_t n, int) { return 0.501187 * sine(n, 12000, PI / 4); }, NAN, -200.0, -6.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RenderedSong song;
        song.samples = stereo(4.0, c.f);
        song.order_start = {0};
        const MusicMeasures m = measure_music(song, {}, nullptr);
        if (!std::isnan(c.lufs)) {
            EXPECT_NEAR(m.integrated_lufs, c.lufs, 0.1);
        }
        EXPECT_NEAR(integrated_loudness(song.samples, RATE), m.integrated_lufs, 1e-9);
        if (std::fabs(c.side_db) < 100)
            EXPECT_NEAR(m.orders[0].side_db, c.side_db, 0.1);
        else
            EXPECT_GT(m.orders[0].side_db * c.side_db, 100.0 * 100.0); // far to the same side
        EXPECT_NEAR(m.true_peak_dbtp, c.true_peak_db, 0.1);
    }
    // The sample peak of the 12 kHz wave stays 3 dB below its true peak.
    RenderedSong song;
    song.samples = stereo(1.0, cases[3].f);
    song.order_start = {0};
    EXPECT_NEAR(measure_music(song, {}, nullptr).peak_dbfs, -6.0 - 3.01, 0.1);
}

TEST(MusicMeasure, AccentRiseAndTail) {
    // Two orders of 64 rows of 0.12 s, then a last one. A 440 Hz tone at 0.1
    // doubles on row 16 of order 0 and its noise-free tail ends 0.2 s before
    // the last order starts.
    const size_t order = static_cast<size_t>(64 * 0.12 * RATE), row = order / 64;
    const size_t end = 2 * order - RATE / 5;
    RenderedSong song;
    song.samples = stereo(2 * 64 * 0.12 + 1.0, [&](size_t n, int) {
        if (n >= end) return 0.0;
        return (n >= 16 * row && n < order ? 0.2 : 0.1) * sine(n, 440);
    });
    song.order_start = {0, order, 2 * order};
    const MusicMeasures m = measure_music(song, {16, 40}, [](int o) { return o == 0 || o == 1; });
    ASSERT_EQ(m.accents.size(), 4u);
    EXPECT_EQ(m.accents[0].order, 0);
    EXPECT_EQ(m.accents[0].row, 16);
    EXPECT_NEAR(m.accents[0].rise_db, 6.02, 0.2); // twice the amplitude
    EXPECT_NEAR(m.accents[1].rise_db, 0.0, 0.2);  // row 40: steady
    EXPECT_NEAR(m.accents[2].rise_db, 0.0, 0.2);  // order 1, no change
    EXPECT_LT(m.tail_dbfs, -100.0);               // silent before the last order
    EXPECT_GT(m.orders[0].lufs, m.orders[1].lufs + 3.0);
    song.order_start = {0, order, end + RATE / 20}; // the tone now ends 50 ms into the tail
    EXPECT_NEAR(measure_music(song, {}, nullptr).tail_dbfs, -20.0, 0.1);
}

TEST(MusicMeasure, LowEndOverlapOfTwoParts) {
    // 60 Hz bursts of 0.1 s, sounding together or taking turns.
    auto bursts = [](bool odd) {
        std::vector<float> s(2 * RATE);
        for (size_t n = 0; n < s.size(); ++n)
            if ((n / (RATE / 10)) % 2 == (odd ? 1u : 0u))
                s[n] = static_cast<float>(0.5 * sine(n, 60));
        return s;
    };
    const LowOverlap same = low_overlap(bursts(false), bursts(false), RATE);
    EXPECT_NEAR(same.envelope, 1.0, 1e-6);
    EXPECT_NEAR(same.both_strong, 1.0, 1e-6);
    const LowOverlap turns = low_overlap(bursts(false), bursts(true), RATE);
    EXPECT_LT(turns.envelope, 0.1);
    EXPECT_LT(turns.both_strong, 0.1);
}

} // namespace
