/*
 * Turns rendered stereo samples into loudness, peak, stereo-width, band-balance and accent
 * figures. measure_music filters the song frame by frame into power arrays, then averages slices
 * of them over orders and short windows, so the filters run over the whole song once and carry
 * their state across order boundaries. Levels stay linear powers until the averaging is done, and
 * decibels are taken last. integrated_loudness, true_peak and low_overlap can also be called on
 * their own. Anything that passes through the K-weighting needs 48000 Hz and throws at another
 * rate.
 */
#include "kit/music_measure.h"
#include "kit/kmath.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

constexpr double PI = 3.14159265358979323846;

// A second-order filter section with its coefficients divided by a0 beforehand. Each call advances
// the stored history, so an object serves one signal, fed in sample order; a second channel or a
// second stage needs its own object.
struct Biquad {
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double operator()(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The two stages of the K-weighting at 48 kHz: a high shelf for the head,
// then a high pass.
Biquad k_shelf() {
    return {1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
            0.73248077421585};
}
Biquad k_highpass() { return {1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621}; }

// Butterworth sections (Q = 1/sqrt 2) by the bilinear transform.
Biquad lowpass(double hz, int rate) {
    // Here hz must lie below half the rate. The coefficients give a gain of exactly 1 at 0 Hz: the
    // numerator and the denominator there both sum to 2(1 - c) / a0.
    const double w = 2 * PI * hz / rate, c = kmath::cos(w), alpha = kmath::sin(w) / std::sqrt(2.0);
    const double a0 = 1 + alpha;
    return {(1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
}
// Shares the low pass's denominator; the numerator sums to zero, so a constant offset is removed,
// and the gain is 1 at half the rate.
Biquad highpass(double hz, int rate) {
    const double w = 2 * PI * hz / rate, c = kmath::cos(w), alpha = kmath::sin(w) / std::sqrt(2.0);
    const double a0 = 1 + alpha;
    return {(1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
}

// The floors keep the logarithm finite: digital silence reads -200 dB from either function.
double db_power(double p) { return 10.0 * kmath::log10(std::max(p, 1e-20)); }
double db_amplitude(double a) { return 20.0 * kmath::log10(std::max(a, 1e-10)); }

// The sum of both channels' K-weighted squares, frame by frame.
std::vector<double> k_weighted_power(const std::vector<float> &stereo, int rate) {
    if (rate != 48000) throw std::invalid_argument("K-weighting is given for 48000 Hz only");
    const size_t frames = stereo.size() / 2;
    std::vector<double> out(frames, 0.0);
    for (int ch = 0; ch < 2; ++ch) {
        // Fresh filters for each channel, so the right one doesn't start with the left one's
        // history.
        Biquad s = k_shelf(), h = k_highpass();
        for (size_t i = 0; i < frames; ++i) {
            const double y = h(s(stereo[2 * i + ch]));
            out[i] += y * y;
        }
    }
    return out;
}

// The constant offsets the gain of the K-weighting near 1 kHz, so a full-scale sine there in one
// channel reads about -3.01.
double loudness_of(double mean_power) { return -0.691 + db_power(mean_power); }

// The mean over the half-open range a to b, with b cut to the end of the data. An empty range
// gives 0, which the decibel functions then turn into their floor.
double mean(const std::vector<double> &v, size_t a, size_t b) {
    b = std::min(b, v.size());
    if (b <= a) return 0;
    double s = 0;
    for (size_t i = a; i < b; ++i) s += v[i];
    return s / static_cast<double>(b - a);
}

double gated_loudness(const std::vector<double> &power, int rate) {
    // 400 ms blocks every 100 ms; absolute gate -70 LUFS, relative gate 10 LU
    // under the mean of the blocks that pass the absolute one.
    const size_t block = static_cast<size_t>(rate) * 4 / 10, step = block / 4;
    std::vector<double> blocks;
    // A last stretch shorter than a block is left out. At 48000 Hz a block is 19200 frames and the
    // step 4800, so one second gives 7 blocks, and less than 400 ms gives none.
    for (size_t a = 0; a + block <= power.size(); a += step)
        blocks.push_back(mean(power, a, a + block));
    double sum = 0;
    size_t n = 0;
    for (double p : blocks)
        if (loudness_of(p) > -70.0) sum += p, ++n;
    // No block passed, either from silence or from too short a signal; returning here avoids
    // dividing by zero.
    if (n == 0) return -INFINITY;
    // The average is taken over powers, not over decibels. If the surviving blocks average -14
    // LUFS, the second pass drops those at -24 or below.
    const double gate = loudness_of(sum / n) - 10.0;
    sum = 0;
    n = 0;
    for (double p : blocks)
        if (loudness_of(p) > -70.0 && loudness_of(p) > gate) sum += p, ++n;
    return n ? loudness_of(sum / n) : -INFINITY;
}

} // namespace

double true_peak(const std::vector<float> &stereo) {
    // Four phases of an interpolator: sinc times a Hann window, 16 input
    // samples each side of the point, each phase scaled to unit gain at 0 Hz.
    constexpr int taps = 16, phases = 4;
    double h[phases][2 * taps];
    for (int p = 0; p < phases; ++p) {
        double sum = 0;
        for (int k = 0; k < 2 * taps; ++k) {
            // The distance from the wanted point, p/4 of a sample after sample n, to tap k. For p
            // = 0 it is zero at k = 15, and for p = 2 the two nearest taps lie at -0.5 and 0.5.
            const double x = k - taps + 1 - static_cast<double>(p) / phases; // offset in samples
            const double sinc = x == 0 ? 1.0 : kmath::sin(PI * x) / (PI * x);
            const double w = 0.5 + 0.5 * kmath::cos(PI * x / taps);
            h[p][k] = sinc * w;
            sum += h[p][k];
        }
        for (double &c : h[p]) c /= sum;
    }
    const size_t frames = stereo.size() / 2;
    double peak = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (size_t n = 0; n < frames; ++n) {
            peak = std::max(peak, static_cast<double>(std::fabs(stereo[2 * n + ch])));
            // Phase 0 falls on the samples themselves, which the line above has already taken.
            for (int p = 1; p < phases; ++p) {
                double y = 0;
                for (int k = 0; k < 2 * taps; ++k) {
                    const long i = static_cast<long>(n) + k - taps + 1;
                    // Samples beyond either end count as silence.
                    if (i >= 0 && i < static_cast<long>(frames)) y += h[p][k] * stereo[2 * i + ch];
                }
                peak = std::max(peak, std::fabs(y));
            }
        }
    return peak;
}

LowOverlap low_overlap(const std::vector<float> &a, const std::vector<float> &b, int rate) {
    const size_t frame = static_cast<size_t>(rate) / 100;
    auto envelope = [&](const std::vector<float> &x) {
        // Two sections in a row double the slope to 24 dB an octave, which keeps more of the sound
        // above 150 Hz out of the envelope.
        Biquad l1 = lowpass(150, rate), l2 = lowpass(150, rate);
        std::vector<double> e(x.size() / frame, 0.0);
        // Stops at the last whole 10 ms frame, so e[i / frame] stays in range.
        for (size_t i = 0; i < e.size() * frame; ++i) {
            const double y = l2(l1(x[i]));
            e[i / frame] += y * y;
        }
        return e;
    };
    const std::vector<double> ea = envelope(a), eb = envelope(b);
    const size_t n = std::min(ea.size(), eb.size());
    double ab = 0, aa = 0, bb = 0;
    // Summing the square root of the product makes this a normalised correlation of the frames'
    // amplitudes: by the Cauchy-Schwarz inequality it can't exceed 1, and reaches it when one
    // envelope is a multiple of the other.
    for (size_t i = 0; i < n; ++i) ab += std::sqrt(ea[i] * eb[i]), aa += ea[i], bb += eb[i];
    const double ma = aa / std::max<size_t>(n, 1), mb = bb / std::max<size_t>(n, 1);
    size_t both = 0, either = 0;
    for (size_t i = 0; i < n; ++i) {
        const bool sa = ea[i] >= 0.25 * ma, sb = eb[i] >= 0.25 * mb;
        both += sa && sb;
        either += sa || sb;
    }
    return {aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0,
            either ? static_cast<double>(both) / either : 0.0};
}

double integrated_loudness(const std::vector<float> &stereo, int rate) {
    return gated_loudness(k_weighted_power(stereo, rate), rate);
}

MusicMeasures measure_music(const RenderedSong &song, const std::vector<int> &accent_rows,
                            bool (*has_accents)(int order)) {
    const std::vector<float> &s = song.samples;
    const size_t frames = song.frames();
    const int rate = song.rate;
    MusicMeasures m{};
    const std::vector<double> kpower = k_weighted_power(s, rate);
    m.integrated_lufs = gated_loudness(kpower, rate);

    // Plain and band-split powers, mid and side, frame by frame.
    std::vector<double> power(frames), high(frames), mid(frames), side(frames);
    std::vector<std::vector<double>> bands(MUSIC_BANDS, std::vector<double>(frames));
    double peak = 0, lr = 0, ll = 0, rr = 0;
    {
        static const double edges[MUSIC_BANDS - 1] = {60, 250, 2000, 6000};
        // Each band: a high pass at its lower edge and a low pass at its upper
        // one, two sections each, per channel.
        struct Chain {
            Biquad h1, h2, l1, l2;
            bool has_h, has_l;
        };
        std::vector<Chain> chains;
        for (int ch = 0; ch < 2; ++ch)
            for (int b = 0; b < MUSIC_BANDS; ++b) {
                // A 0 marks a side with no edge: the lowest band has no high pass and the highest
                // no low pass. The 20 and 20000 Hz filters built for those sides are never run.
                const double lo = b > 0 ? edges[b - 1] : 0, hi = b < MUSIC_BANDS - 1 ? edges[b] : 0;
                chains.push_back({highpass(lo > 0 ? lo : 20, rate),
                                  highpass(lo > 0 ? lo : 20, rate),
                                  lowpass(hi > 0 ? hi : 20000, rate),
                                  lowpass(hi > 0 ? hi : 20000, rate), lo > 0, hi > 0});
            }
        Biquad hp2k[2][2] = {{highpass(2000, rate), highpass(2000, rate)},
                             {highpass(2000, rate), highpass(2000, rate)}};
        for (size_t i = 0; i < frames; ++i) {
            const double l = s[2 * i], r = s[2 * i + 1];
            peak = std::max({peak, std::fabs(l), std::fabs(r)});
            power[i] = (l * l + r * r) / 2;
            mid[i] = (l + r) * (l + r) / 4;
            side[i] = (l - r) * (l - r) / 4;
            lr += l * r;
            ll += l * l;
            rr += r * r;
            double hsum = 0;
            for (int ch = 0; ch < 2; ++ch) {
                const double x = ch ? r : l;
                const double y = hp2k[ch][1](hp2k[ch][0](x));
                hsum += y * y;
                for (int b = 0; b < MUSIC_BANDS; ++b) {
                    // The chains were pushed channel by channel, so the right channel's bands
                    // start at index MUSIC_BANDS.
                    Chain &c = chains[static_cast<size_t>(ch * MUSIC_BANDS + b)];
                    double z = x;
                    if (c.has_h) z = c.h2(c.h1(z));
                    if (c.has_l) z = c.l2(c.l1(z));
                    bands[b][i] += z * z / 2;
                }
            }
            high[i] = hsum / 2;
        }
    }
    m.peak_dbfs = db_amplitude(peak);
    m.true_peak_dbtp = db_amplitude(true_peak(s));
    // The tiny term makes silence give 0 instead of 0/0.
    m.correlation = lr / std::sqrt(ll * rr + 1e-30);

    const size_t orders = song.order_start.size();
    double side_sum = 0;
    int side_n = 0;
    for (size_t o = 0; o < orders; ++o) {
        const size_t a = song.order_start[o];
        const size_t b = o + 1 < orders ? song.order_start[o + 1] : frames;
        OrderMeasures om{};
        om.lufs = loudness_of(mean(kpower, a, b));
        double order_peak = 0;
        for (size_t i = 2 * a; i < 2 * b; ++i)
            order_peak = std::max(order_peak, static_cast<double>(std::fabs(s[i])));
        om.peak_dbfs = db_amplitude(order_peak);
        om.side_db = db_power(mean(side, a, b)) - db_power(mean(mid, a, b));
        double total = 0;
        for (int k = 0; k < MUSIC_BANDS; ++k) total += mean(bands[k], a, b);
        // Shares are taken of the sum of the bands rather than of the plain power, so they add up
        // to 1 even though neighbouring bands overlap at their edges.
        for (int k = 0; k < MUSIC_BANDS; ++k)
            om.bands[k] = total > 1e-12 ? mean(bands[k], a, b) / total : 0; // none in silence
        // Near-silent orders stay out of the average width, where their ratio would carry little
        // meaning.
        if (om.lufs > -40.0) side_sum += om.side_db, ++side_n;
        m.orders.push_back(om);

        // The length of a row comes from the distance to the next order's start, so the last order
        // is left out.
        if (has_accents && has_accents(static_cast<int>(o)) && o + 1 < orders) {
            const double row = static_cast<double>(b - a) / 64.0;
            const size_t w = static_cast<size_t>(rate) * 40 / 1000;
            for (int r : accent_rows) {
                // An order of 7.68 s at 48000 Hz has 368640 frames, or 5760 a row, so row 8 starts
                // 46080 frames in; each 40 ms window is 1920 frames.
                const size_t at = a + static_cast<size_t>(std::lround(r * row));
                m.accents.push_back(
                    {static_cast<int>(o), r,
                     db_power(mean(power, at, at + w)) - db_power(mean(power, at - w, at)),
                     db_power(mean(high, at, at + w)) - db_power(mean(high, at - w, at))});
            }
        }
    }
    m.side_to_mid_db = side_n ? side_sum / side_n : -INFINITY;

    double tail = 0;
    if (orders > 0) {
        const size_t end = song.order_start[orders - 1];
        // Starts at frame 0 when less than 100 ms comes before the last order.
        const size_t from = end > static_cast<size_t>(rate) / 10 ? end - rate / 10 : 0;
        for (size_t i = 2 * from; i < 2 * end && i < s.size(); ++i)
            tail = std::max(tail, static_cast<double>(std::fabs(s[i])));
    }
    m.tail_dbfs = db_amplitude(tail);
    return m;
}
