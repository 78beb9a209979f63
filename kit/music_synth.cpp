// Synthesis of the music's instruments. Drums are made at DRUM_RATE and play
// at that rate on DRUM_NOTE. A tonal sample has a period of P frames (64, 128
// or 256) and a relative note and finetune chosen so that pattern note A-4
// sounds at 440 Hz: 8363 Hz x 2^((12 + 9 + 2/128) / 12) / 440 is 64.0 frames.
#include "kit/music_synth.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double DRUM_RATE = 8363.0 * 4.0; // the rate of C-4 with relative note 24

// Relative note of a tonal sample with a period of P frames; finetune is 2.
int8_t relative_note_for_period(int period) { return period == 64 ? 12 : period == 128 ? 24 : 36; }

// Scales to SAMPLE_PEAK of full scale and converts to 8 or 16 bits.
std::vector<int16_t> quantise(const std::vector<double> &v, bool sixteen_bit) {
    double peak = 0;
    for (double x : v) peak = std::max(peak, std::fabs(x));
    const double full = sixteen_bit ? 32767.0 : 127.0;
    const double gain = peak > 0 ? SAMPLE_PEAK * full / peak : 0;
    std::vector<int16_t> out(v.size());
    for (size_t i = 0; i < v.size(); ++i) out[i] = static_cast<int16_t>(std::lround(v[i] * gain));
    return out;
}

// Linear fade to silence over the last n frames, so a one-shot ends at zero.
void fade_tail(std::vector<double> &v, size_t n) {
    n = std::min(n, v.size());
    for (size_t i = 0; i < n; ++i) v[v.size() - 1 - i] *= static_cast<double>(i) / n;
}

// Short fade in, so a sample never starts with a step.
void fade_head(std::vector<double> &v, size_t n) {
    n = std::min(n, v.size());
    for (size_t i = 0; i < n; ++i) v[i] *= static_cast<double>(i) / n;
}

// Soft saturation, point by point (so a loop stays a loop): lowers the
// peaks of summed partials and voices and adds a little warmth.
void saturate(std::vector<double> &v, double drive) {
    double peak = 0;
    for (double x : v) peak = std::max(peak, std::fabs(x));
    if (peak > 0)
        for (double &x : v) x = std::tanh(drive * x / peak);
}

// One-pole filters.
struct LowPass {
    double a, y = 0;
    explicit LowPass(double cutoff_hz, double rate = DRUM_RATE)
        : a(1.0 - std::exp(-2.0 * PI * cutoff_hz / rate)) {}
    double operator()(double x) { return y += a * (x - y); }
};
struct HighPass {
    LowPass lp;
    explicit HighPass(double cutoff_hz, double rate = DRUM_RATE) : lp(cutoff_hz, rate) {}
    double operator()(double x) { return x - lp(x); }
};

size_t frames_of(double seconds) { return static_cast<size_t>(seconds * DRUM_RATE); }

// A sine table of m entries: sin(2 pi i / m).
std::vector<double> sine_table(int m) {
    std::vector<double> t(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) t[i] = std::sin(2.0 * PI * i / m);
    return t;
}

// Additive synthesis on an integer grid: frame n of voice v, partial h is
// amp(h, n) * sin(2 pi (h k_v n + phase) / m). With constant amplitudes the
// result repeats exactly every m frames.
std::vector<double> additive(int m, size_t frames, const std::vector<int> &voice_cycles,
                             const std::vector<double> &voice_gain, int partials,
                             const std::function<double(int h, size_t n)> &amp, MusicRng &rng) {
    const std::vector<double> table = sine_table(m);
    std::vector<double> out(frames, 0.0);
    for (size_t v = 0; v < voice_cycles.size(); ++v) {
        const int64_t k = voice_cycles[v];
        for (int h = 1; h <= partials; ++h) {
            if (2 * h * k >= m) break; // above the sample's own Nyquist limit
            const int64_t phase = rng.next() % static_cast<uint32_t>(m);
            const int64_t step = h * k;
            int64_t idx = phase;
            for (size_t n = 0; n < frames; ++n) {
                out[n] += voice_gain[v] * amp(h, n) * table[static_cast<size_t>(idx)];
                idx += step;
                if (idx >= m) idx %= m;
            }
        }
    }
    return out;
}

XmInstrument tonal(const char *name, int period, std::vector<int16_t> data) {
    XmInstrument ins;
    ins.name = name;
    ins.sample.name = name;
    ins.sample.data = std::move(data);
    ins.sample.relative_note = relative_note_for_period(period);
    ins.sample.finetune = 2;
    return ins;
}

XmInstrument drum(const char *name, std::vector<int16_t> data, bool sixteen_bit) {
    XmInstrument ins;
    ins.name = name;
    ins.sample.name = name;
    ins.sample.sixteen_bit = sixteen_bit;
    ins.sample.data = std::move(data);
    ins.sample.relative_note = 24;
    return ins;
}

void loop_all(XmSample &s) {
    s.loop = XmLoop::forward;
    s.loop_start = 0;
    s.loop_length = static_cast<uint32_t>(s.data.size());
}

// Envelope with an attack, a decay to a sustain level, and a release by fadeout.
XmEnvelope adsr(uint16_t attack_ticks, uint16_t decay_ticks, uint8_t sustain_level) {
    XmEnvelope e;
    e.points = {{0, 0},
                {attack_ticks, 64},
                {static_cast<uint16_t>(attack_ticks + decay_ticks), sustain_level}};
    e.sustain = 2;
    return e;
}

// ---- drums ----

// Kick: a sine swept down onto A-1 (55 Hz, the key's root) that dies within
// a beat's third, so the bass between the kicks stays clear; a click of
// filtered noise and a short knock at 1.2 kHz give it an edge on small
// speakers.
XmInstrument make_kick() {
    std::vector<double> v(frames_of(0.26));
    double phase = 0;
    MusicRng rng(0x4B1C);
    HighPass click_hp(1500);
    LowPass click_lp(7000);
    for (size_t n = 0; n < v.size(); ++n) {
        const double t = n / DRUM_RATE;
        const double freq = 55.0 + 95.0 * std::exp(-t / 0.022) + 250.0 * std::exp(-t / 0.0025);
        phase += 2.0 * PI * freq / DRUM_RATE;
        const double env = t < 0.025 ? 1.0 : std::exp(-(t - 0.025) / 0.05);
        const double body = std::sin(phase) * env;
        const double knock = std::sin(2.0 * PI * 1200.0 * t) * std::exp(-t / 0.006) * 0.25;
        const double click = click_lp(click_hp(rng.noise())) * std::exp(-t / 0.0025) * 0.9;
        v[n] = std::tanh(1.8 * (body + knock + click)) / std::tanh(1.8);
    }
    fade_head(v, 8);
    fade_tail(v, frames_of(0.05));
    return drum("kick", quantise(v, true), true);
}

// Snare: two shell modes (a falling 185 Hz and 330 Hz) for the body, a
// crack of band-passed noise, and the wires: noise from 1.8 to 11 kHz that
// rings longer than the shell.
XmInstrument make_snare() {
    std::vector<double> v(frames_of(0.34));
    MusicRng rng(0x5A4E);
    HighPass hp1(1800), hp2(1800);
    LowPass lp(11000);
    HighPass crack_hp(600);
    LowPass crack_lp(4000);
    double p1 = 0, p2 = 0;
    for (size_t n = 0; n < v.size(); ++n) {
        const double t = n / DRUM_RATE;
        p1 += 2.0 * PI * (185.0 + 60.0 * std::exp(-t / 0.012)) / DRUM_RATE;
        p2 += 2.0 * PI * (330.0 + 40.0 * std::exp(-t / 0.01)) / DRUM_RATE;
        const double body =
            0.9 * std::sin(p1) * std::exp(-t / 0.055) + 0.45 * std::sin(p2) * std::exp(-t / 0.035);
        const double x = rng.noise();
        const double crack = crack_lp(crack_hp(x)) * std::exp(-t / 0.008) * 1.4;
        const double wires = lp(hp2(hp1(x))) * std::exp(-t / 0.12) * 1.5;
        v[n] = std::tanh(1.4 * (body + crack + wires));
    }
    fade_head(v, 8);
    fade_tail(v, frames_of(0.05));
    return drum("snare", quantise(v, true), true);
}

XmInstrument make_clap() {
    std::vector<double> v(frames_of(0.4));
    MusicRng rng(0xC1A9);
    HighPass hp(800);
    LowPass lp(5000);
    for (size_t n = 0; n < v.size(); ++n) {
        const double t = n / DRUM_RATE;
        double env = 0;
        for (int b = 0; b < 4; ++b) { // four quick hands, then the room
            const double tb = t - 0.009 * b;
            if (tb >= 0) env = std::max(env, std::exp(-tb / 0.0035));
        }
        const double tail = t >= 0.03 ? 0.7 * std::exp(-(t - 0.03) / 0.1) : 0.0;
        v[n] = lp(hp(rng.noise())) * std::max(env, tail);
    }
    fade_head(v, 8);
    fade_tail(v, frames_of(0.05));
    return drum("clap", quantise(v, true), true);
}

// Metallic noise: square waves at unrelated frequencies plus white noise,
// high-passed twice.
std::vector<double> metal(double seconds, double decay, double cutoff, uint32_t seed,
                          double tone = 0.12) {
    static const double freqs[] = {317.0, 465.3, 563.9, 802.6, 1053.3, 1379.1};
    std::vector<double> v(frames_of(seconds));
    MusicRng rng(seed);
    HighPass hp1(cutoff), hp2(cutoff);
    for (size_t n = 0; n < v.size(); ++n) {
        const double t = n / DRUM_RATE;
        double s = 0;
        for (double f : freqs) s += std::fmod(t * f * 1.9, 1.0) < 0.5 ? 1.0 : -1.0;
        const double x = tone * s + 0.8 * rng.noise();
        v[n] = hp2(hp1(x)) * std::exp(-t / decay);
    }
    fade_head(v, 6);
    fade_tail(v, frames_of(std::min(0.05, seconds / 4)));
    return v;
}

XmInstrument make_hat_closed() {
    return drum("hat closed", quantise(metal(0.12, 0.028, 7000, 0x4A7C), true), true);
}
XmInstrument make_hat_open() {
    return drum("hat open", quantise(metal(0.6, 0.18, 6500, 0x4A70), true), true);
}

XmInstrument make_crash() {
    std::vector<double> v = metal(2.4, 0.8, 3500, 0xC4A5);
    // A softer body under the sizzle.
    MusicRng rng(0xC4A6);
    LowPass lp(6000);
    HighPass hp(1500);
    for (size_t n = 0; n < v.size(); ++n) {
        const double t = n / DRUM_RATE;
        v[n] += 0.35 * lp(hp(rng.noise())) * std::exp(-t / 0.6);
    }
    fade_head(v, 6);
    fade_tail(v, frames_of(0.3));
    return drum("crash", quantise(v, true), true);
}

// Ride: a bright ping (inharmonic partials near 2.5 kHz) over a long wash.
XmInstrument make_ride() {
    std::vector<double> v = metal(1.2, 0.45, 5000, 0x41DE, 0.3);
    static const double ping[] = {2410.0, 3615.0, 5127.0};
    for (size_t n = 0; n < v.size(); ++n) {
        const double t = n / DRUM_RATE;
        for (int p = 0; p < 3; ++p)
            v[n] += 0.18 / (p + 1) * std::sin(2.0 * PI * ping[p] * t) * std::exp(-t / 0.35);
    }
    fade_head(v, 6);
    fade_tail(v, frames_of(0.2));
    return drum("ride", quantise(v, true), true);
}

// Tom: a sine falling a fifth onto 110 Hz with a breath of noise.
XmInstrument make_tom() {
    std::vector<double> v(frames_of(0.45));
    MusicRng rng(0x7011);
    LowPass lp(2500);
    double phase = 0;
    for (size_t n = 0; n < v.size(); ++n) {
        const double t = n / DRUM_RATE;
        phase += 2.0 * PI * 110.0 * (1.0 + 0.5 * std::exp(-t / 0.03)) / DRUM_RATE;
        const double body = std::sin(phase) * std::exp(-t / 0.16);
        const double air = lp(rng.noise()) * std::exp(-t / 0.02) * 0.4;
        v[n] = std::tanh(1.3 * (body + air));
    }
    fade_head(v, 8);
    fade_tail(v, frames_of(0.06));
    return drum("tom", quantise(v, true), true);
}

// The accents' layer: a crack of bright noise, a falling thump from 300 Hz
// to 70 Hz and a tail of band noise; full band, over in a quarter second.
XmInstrument make_hit() {
    std::vector<double> v(frames_of(0.32));
    MusicRng rng(0x4177);
    HighPass hp1(2500), hp2(2500);
    LowPass lp(13000);
    HighPass mid_hp(500);
    LowPass mid_lp(3000);
    double phase = 0;
    for (size_t n = 0; n < v.size(); ++n) {
        const double t = n / DRUM_RATE;
        phase += 2.0 * PI * (70.0 + 230.0 * std::exp(-t / 0.025)) / DRUM_RATE;
        const double thump = std::sin(phase) * std::exp(-t / 0.07) * 0.8;
        const double x = rng.noise();
        const double crack = lp(hp2(hp1(x))) * std::exp(-t / 0.05) * 1.2;
        const double band = mid_lp(mid_hp(x)) * std::exp(-t / 0.03) * 0.8;
        v[n] = std::tanh(1.5 * (thump + crack + band));
    }
    fade_head(v, 6);
    fade_tail(v, frames_of(0.06));
    return drum("hit", quantise(v, true), true);
}

// A looping band of noise (partials 300 Hz to 5 kHz, random phases), for
// risers: the patterns bend it upwards while its volume grows.
XmInstrument make_sweep() {
    const int m = 16384;
    MusicRng rng(0x5EE9);
    std::vector<int> cycles;
    std::vector<double> gains;
    const double hz_per_cycle = DRUM_RATE / m;
    for (int k = static_cast<int>(300 / hz_per_cycle); k < static_cast<int>(5000 / hz_per_cycle);
         ++k) {
        const double f = k * hz_per_cycle;
        cycles.push_back(k);
        gains.push_back(1.0 / std::sqrt(f / 300.0) * (0.5 + 0.5 * (rng.noise() * 0.5 + 0.5)));
    }
    std::vector<double> v = additive(
        m, m, cycles, gains, 1, [](int, size_t) { return 1.0; }, rng);
    XmInstrument ins = drum("sweep", quantise(v, false), false);
    loop_all(ins.sample);
    ins.volume_envelope = adsr(4, 1, 64);
    ins.fadeout = 0x400;
    return ins;
}

// ---- tonal instruments ----

// Saw partial weights with a soft low-pass at partial `corner`.
double saw_lp(int h, double corner, double order = 2) {
    return 1.0 / h / (1.0 + std::pow(h / corner, order));
}

// A resonant low-pass on the saw: the partials near the corner raised, as a
// filter with some feedback does.
double saw_res(int h, double corner, double resonance) {
    const double d = (h - corner) / (0.25 * corner + 1.0);
    return saw_lp(h, corner, 4) * (1.0 + resonance * std::exp(-d * d));
}

// Bass: 256-frame period; a bright pluck that settles into a round tone with
// enough upper partials to be heard on small speakers, looped over 16
// periods once it no longer changes.
XmInstrument make_bass() {
    const int period = 256;
    const size_t settle = 3072, loop = 16 * period;
    MusicRng rng(0xBA55);
    auto amp = [&](int h, size_t n) {
        const double t = static_cast<double>(std::min(n, settle));
        const double corner = 5.0 + 24.0 * std::exp(-t / 600.0);
        const double level = 0.8 + 0.2 * std::exp(-t / 900.0);
        const double sub = h == 1 ? 0.35 : 0.0;
        return level * (saw_res(h, corner, 0.8) + sub);
    };
    std::vector<double> v = additive(period, settle + loop, {1}, {1.0}, 60, amp, rng);
    fade_head(v, 24);
    XmInstrument ins = tonal("bass", period, quantise(v, true));
    ins.sample.loop = XmLoop::forward;
    ins.sample.loop_start = static_cast<uint32_t>(settle);
    ins.sample.loop_length = static_cast<uint32_t>(loop);
    ins.volume_envelope.points = {{0, 64}, {6, 56}, {40, 48}};
    ins.volume_envelope.sustain = 2;
    ins.fadeout = 0x1000;
    return ins;
}

// Pad: five detuned band-limited saws (up to 20 cents apart), each a whole
// number of cycles over the 32768-frame loop, so the chorus repeats exactly.
// The second take detunes differently, for the other side.
XmInstrument make_pad(bool second) {
    const int m = 32768, k = m / 128;
    MusicRng rng(second ? 0x9AD1 : 0x9AD0);
    const std::vector<int> spread = second ? std::vector<int>{k - 4, k - 2, k, k + 2, k + 4}
                                           : std::vector<int>{k - 3, k - 1, k, k + 1, k + 3};
    std::vector<double> v = additive(
        m, m, spread, {0.6, 0.9, 1.0, 0.9, 0.6}, 40, [](int h, size_t) { return saw_lp(h, 11.0); },
        rng);
    saturate(v, 1.6);
    XmInstrument ins = tonal(second ? "pad b" : "pad", 128, quantise(v, true));
    loop_all(ins.sample);
    ins.volume_envelope = adsr(14, 30, 50);
    ins.fadeout = 0x300;
    ins.vibrato_type = 0;
    ins.vibrato_sweep = 0;
    ins.vibrato_depth = 1;
    ins.vibrato_rate = second ? 5 : 6;
    return ins;
}

// Lead: three saws about 14 cents apart through a resonant low-pass whose
// corner falls from bright to warm over the first 0.1 s at A-4 (the attack of
// a filter envelope), then a loop of the settled tone; a delayed vibrato.
// The second take detunes the other way, for the other side.
XmInstrument make_lead(bool second) {
    const int m = 16384, k = m / 64;
    const size_t settle = 4096;
    MusicRng rng(second ? 0x1EAE : 0x1EAD);
    auto amp = [&](int h, size_t n) {
        const double t = static_cast<double>(std::min(n, settle));
        const double corner = 6.5 + 14.0 * std::exp(-t / 1100.0);
        return saw_res(h, corner, 1.2);
    };
    const std::vector<int> voices =
        second ? std::vector<int>{k - 1, k + 2} : std::vector<int>{k - 2, k, k + 1};
    const std::vector<double> gains =
        second ? std::vector<double>{1.0, 0.8} : std::vector<double>{0.8, 1.0, 0.7};
    std::vector<double> v = additive(m, settle + m, voices, gains, 31, amp, rng);
    fade_head(v, 16);
    saturate(v, 1.4);
    XmInstrument ins = tonal(second ? "lead b" : "lead", 64, quantise(v, true));
    ins.sample.loop = XmLoop::forward;
    ins.sample.loop_start = static_cast<uint32_t>(settle);
    ins.sample.loop_length = static_cast<uint32_t>(m);
    ins.volume_envelope = adsr(2, 14, 44);
    ins.fadeout = 0x800;
    ins.vibrato_type = 0;
    ins.vibrato_sweep = 40;
    ins.vibrato_depth = 4;
    ins.vibrato_rate = second ? 18 : 20;
    return ins;
}

// Counter-melody voice: a soft reed, odd partials strong and even ones weak,
// gently filtered, with a slow attack and a slow vibrato.
XmInstrument make_counter() {
    const int m = 16384, k = m / 128;
    MusicRng rng(0xC0E7);
    std::vector<double> v = additive(
        m, m, {k - 1, k + 1}, {1.0, 0.7}, 40,
        [](int h, size_t) { return (h % 2 ? 1.0 : 0.25) / h / (1.0 + std::pow(h / 6.0, 3)); }, rng);
    XmInstrument ins = tonal("counter", 128, quantise(v, true));
    loop_all(ins.sample);
    ins.volume_envelope = adsr(6, 20, 48);
    ins.fadeout = 0x500;
    ins.vibrato_type = 0;
    ins.vibrato_sweep = 60;
    ins.vibrato_depth = 3;
    ins.vibrato_rate = 12;
    return ins;
}

// Pluck for arpeggios: a bright decaying tone that darkens as it fades.
XmInstrument make_pluck() {
    const int period = 64;
    const size_t frames = 36000;
    MusicRng rng(0x91C4);
    auto amp = [](int h, size_t n) {
        const double t = static_cast<double>(n);
        const double corner = 2.0 + 18.0 * std::exp(-t / 2200.0);
        return std::exp(-t / 7000.0) * saw_lp(h, corner, 2);
    };
    std::vector<double> v = additive(period, frames, {1}, {1.0}, 31, amp, rng);
    fade_head(v, 16);
    fade_tail(v, 3000);
    return tonal("pluck", period, quantise(v, true));
}

// A chord sample: each tone three detuned saws through a low-pass that
// closes fast, driven into a soft clip. Frames count at the rate of a
// 128-frame period.
struct ChordShape {
    size_t frames;
    std::vector<int> tones; // semitones above the root; 3 is the third (4 in a major chord)
    std::vector<double> weights;
    double spread;        // detuning of the outer saws, semitones
    double corner, sweep; // low-pass corner (partials): corner + sweep, closing
    double sweep_frames;  // time constant of the closing
    double decay_frames;  // time constant of the level
    double drive;         // soft clip
    size_t tail;          // frames of the fade to silence at the end
};

XmInstrument chord_sample(const char *name, const ChordShape &shape, bool major, uint32_t seed) {
    std::vector<double> v(shape.frames, 0.0);
    MusicRng rng(seed);
    for (size_t i = 0; i < shape.tones.size(); ++i) {
        const int tone = shape.tones[i] == 3 && major ? 4 : shape.tones[i];
        for (double detune : {-shape.spread, 0.0, shape.spread}) {
            const double f = std::pow(2.0, (tone + detune) / 12.0) / 128.0; // cycles per frame
            for (int h = 1; h <= 40 && h * f < 0.45; ++h) {
                const double phase = 2.0 * PI * (rng.next() % 1000) / 1000.0;
                for (size_t n = 0; n < shape.frames; ++n) {
                    const double t = static_cast<double>(n);
                    const double corner =
                        shape.corner + shape.sweep * std::exp(-t / shape.sweep_frames);
                    v[n] += shape.weights[i] * saw_lp(h, corner, 2) *
                            std::exp(-t / shape.decay_frames) *
                            std::sin(2.0 * PI * h * f * t + phase);
                }
            }
        }
    }
    // Driven into a soft clip: denser, and its first peaks no higher than
    // the body that follows.
    saturate(v, shape.drive);
    fade_head(v, 16);
    fade_tail(v, shape.tail);
    return tonal(name, 128, quantise(v, true));
}

// One of a pair of chord instruments: "KIND minor", "KIND major" and their
// "b" takes, each take with its own seed (a major chord's is 3 above the
// minor's, a second take's 0x100 above) and on its own side.
XmInstrument chord_take(const char *kind, const ChordShape &shape, bool major, bool second,
                        uint32_t seed, uint8_t pan) {
    const std::string name =
        std::string(kind) + (major ? " major" : " minor") + (second ? " b" : "");
    XmInstrument ins =
        chord_sample(name.c_str(), shape, major, seed + (major ? 3 : 0) + (second ? 0x100 : 0));
    ins.sample.panning = second ? static_cast<uint8_t>(0x100 - pan) : pan;
    return ins;
}

// Chord stab: a bright triad with the root an octave below and above, three
// detuned saws a tone, through a low-pass that closes fast. One sample for
// minor chords, one for major, each in two takes.
XmInstrument make_stab(bool major, bool second) {
    const ChordShape shape{.frames = 26000,
                           .tones = {-12, 0, 3, 7, 12},
                           .weights = {0.8, 1.0, 0.9, 0.9, 0.7},
                           .spread = second ? 0.14 : 0.09,
                           .corner = 3.0,
                           .sweep = 30.0,
                           .sweep_frames = 1800.0,
                           .decay_frames = 5500.0,
                           .drive = 2.2,
                           .tail = 4000};
    return chord_take("stab", shape, major, second, 0x57A8, 0x30);
}

// Chop: the drop's off-beat chord, higher and shorter than the stab, no low
// octave, so it adds width without weight; hard left, or hard right for the
// second take.
XmInstrument make_chop(bool major, bool second) {
    const ChordShape shape{.frames = 12000,
                           .tones = {0, 3, 7, 12},
                           .weights = {1.0, 0.9, 0.9, 0.6},
                           .spread = second ? 0.2 : 0.12,
                           .corner = 4.0,
                           .sweep = 18.0,
                           .sweep_frames = 900.0,
                           .decay_frames = 3000.0,
                           .drive = 1.6,
                           .tail = 3000};
    return chord_take("chop", shape, major, second, 0xC408, 0x10);
}

// Sub: a sine with a little of its octave and twelfth (so small speakers
// hint at it), 256-frame period, looped; its envelope swells in 40 ms and
// is gone 17 ticks after the note, within a beat.
XmInstrument make_sub() {
    const int period = 256;
    std::vector<double> v(static_cast<size_t>(period) * 8);
    for (size_t n = 0; n < v.size(); ++n) {
        const double x = 2.0 * PI * static_cast<double>(n) / period;
        v[n] = std::sin(x) + 0.18 * std::sin(2 * x) + 0.06 * std::sin(3 * x);
    }
    XmInstrument ins = tonal("sub", period, quantise(v, true));
    loop_all(ins.sample);
    ins.volume_envelope.points = {{0, 0}, {2, 64}, {10, 50}, {17, 0}};
    return ins;
}

// Bell: inharmonic partials, the higher ones dying first.
XmInstrument make_bell() {
    const size_t frames = 70000;
    const double ratios[] = {1.0, 2.0, 2.76, 4.07, 5.43, 8.93};
    const double gains[] = {1.0, 0.35, 0.5, 0.25, 0.2, 0.1};
    const double decays[] = {30000, 20000, 12000, 8000, 5000, 3000};
    std::vector<double> v(frames, 0.0);
    for (int p = 0; p < 6; ++p) {
        const double f = ratios[p] / 64.0;
        for (size_t n = 0; n < frames; ++n)
            v[n] += gains[p] * std::exp(-static_cast<double>(n) / decays[p]) *
                    std::sin(2.0 * PI * f * static_cast<double>(n));
    }
    fade_head(v, 8);
    fade_tail(v, 5000);
    return tonal("bell", 64, quantise(v, true));
}

} // namespace

std::vector<XmInstrument> make_music_instruments() {
    std::vector<XmInstrument> list;
    list.push_back(make_kick());
    list.push_back(make_snare());
    list.push_back(make_clap());
    list.push_back(make_hat_closed());
    list.push_back(make_hat_open());
    list.push_back(make_crash());
    list.push_back(make_bass());
    list.push_back(make_pad(false));
    list.push_back(make_lead(false));
    list.push_back(make_pluck());
    list.push_back(make_stab(false, false));
    list.push_back(make_stab(true, false));
    list.push_back(make_sweep());
    list.push_back(make_bell());
    list.push_back(make_pad(true));
    list.push_back(make_lead(true));
    list.push_back(make_stab(false, true));
    list.push_back(make_stab(true, true));
    list.push_back(make_hit());
    list.push_back(make_ride());
    list.push_back(make_tom());
    list.push_back(make_counter());
    list.push_back(make_sub());
    list.push_back(make_chop(false, false));
    list.push_back(make_chop(true, false));
    list.push_back(make_chop(false, true));
    list.push_back(make_chop(true, true));
    return list;
}
