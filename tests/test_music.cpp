// The demo's music module: read by libopenmpt and libxmp, timed against the
// show's order boundaries, rendered and measured.
#include "kit/assets.h"
#include "kit/music.h"
#include "kit/music_measure.h"
#include "kit/music_synth.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

namespace {

constexpr int RATE = 48000;

const std::vector<uint8_t> &module_bytes() {
    static const std::vector<uint8_t> bytes = make_music();
    return bytes;
}

// Interleaved stereo of the whole song, rendered once.
const std::vector<float> &rendered_song() {
    static const std::vector<float> samples = [] {
        openmpt::module mod(module_bytes());
        std::vector<float> out, buf(2 * 4096);
        while (size_t n = mod.read_interleaved_stereo(RATE, 4096, buf.data()))
            out.insert(out.end(), buf.begin(), buf.begin() + 2 * n);
        return out;
    }();
    return samples;
}

double rms(const std::vector<float> &s, double from_seconds, double to_seconds) {
    const size_t a = static_cast<size_t>(from_seconds * RATE) * 2;
    const size_t b = std::min(s.size(), static_cast<size_t>(to_seconds * RATE) * 2);
    double sum = 0;
    for (size_t i = a; i < b; ++i) sum += static_cast<double>(s[i]) * s[i];
    return b > a ? std::sqrt(sum / (b - a)) : 0.0;
}

double decibels(double x) { return 20.0 * std::log10(std::max(x, 1e-9)); }

constexpr double ROW_SECONDS = 0.12;
constexpr double ORDER_SECONDS = MUSIC_ROWS * ROW_SECONDS;

// When an order starts, from the rows of the orders before it.
double order_start(int order) { return music_order_first_row(order) * ROW_SECONDS; }

TEST(Music, SameBytesEveryTime) {
    const std::vector<uint8_t> again = make_music();
    ASSERT_EQ(again.size(), module_bytes().size());
    EXPECT_TRUE(again == module_bytes());
}

TEST(Music, LibopenmptLoadsItWithoutComplaint) {
    std::ostringstream log;
    openmpt::module mod(module_bytes(), log);
    EXPECT_EQ(log.str(), "");
    EXPECT_EQ(mod.get_metadata("type"), "xm");
    EXPECT_EQ(mod.get_metadata("warnings"), "");
    EXPECT_EQ(mod.get_num_subsongs(), 1);
    EXPECT_EQ(mod.get_num_orders(), MUSIC_ORDERS);
    EXPECT_EQ(mod.get_num_channels(), CH_COUNT);
    EXPECT_EQ(mod.get_current_speed(), MUSIC_SPEED);
    EXPECT_EQ(mod.get_current_tempo(), MUSIC_TEMPO);
}

TEST(Music, LibxmpAgreesWithLibopenmpt) {
    const std::vector<uint8_t> &bytes = module_bytes();
    openmpt::module mod(bytes);
    xmp_context ctx = xmp_create_context();
    ASSERT_EQ(xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size())), 0);
    xmp_module_info info;
    xmp_get_module_info(ctx, &info);
    const xmp_module &m = *info.mod;
    EXPECT_NE(std::string(m.type).find("XM 1.04"), std::string::npos) << m.type;
    EXPECT_EQ(m.len, mod.get_num_orders());
    EXPECT_EQ(m.chn, mod.get_num_channels());
    EXPECT_EQ(m.spd, MUSIC_SPEED);
    EXPECT_EQ(m.bpm, MUSIC_TEMPO);
    for (int o = 0; o < m.len; ++o) {
        EXPECT_EQ(m.xxo[o], mod.get_order_pattern(o)) << "order " << o;
        EXPECT_EQ(m.xxp[m.xxo[o]]->rows, mod.get_pattern_num_rows(mod.get_order_pattern(o)));
    }
    ASSERT_GE(info.num_sequences, 1);
    EXPECT_NEAR(info.seq_data[0].duration / 1000.0, mod.get_duration_seconds(), 0.05);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
}

// The show changes scene when an order starts: each must start on time.
// Orders 0 to 34 last 7.68 s each; the sunset's last two are 48 and 34 rows,
// so the show (which ends when order 37 starts) ends with the sun.
TEST(Music, OrdersStartOnTime) {
    openmpt::module mod(module_bytes());
    for (int o = 0; o < MUSIC_ORDERS; ++o) {
        const int rows = mod.get_pattern_num_rows(mod.get_order_pattern(o));
        const int expected = o == 37 ? MUSIC_END_ROWS : o == 36 ? 34 : o == 35 ? 48 : 64;
        EXPECT_EQ(rows, expected) << "order " << o;
        const double start = mod.set_position_order_row(o, 0);
        EXPECT_NEAR(start, order_start(o), 1e-6) << "order " << o;
        if (o <= 34) {
            EXPECT_NEAR(start, o * ORDER_SECONDS, 1e-6) << "order " << o;
        }
    }
    EXPECT_NEAR(order_start(MUSIC_ORDERS - 1), 278.64, 1e-9);
    EXPECT_NEAR(mod.get_duration_seconds(), 278.64 + MUSIC_END_ROWS * ROW_SECONDS, 1e-6);
}

// Instrument number (1-based) by name, from the module itself.
std::map<std::string, int> instruments_by_name(openmpt::module &mod) {
    std::map<std::string, int> out;
    const std::vector<std::string> names = mod.get_instrument_names();
    for (size_t i = 0; i < names.size(); ++i) out[names[i]] = static_cast<int>(i) + 1;
    return out;
}

struct Trigger {
    int order, row, channel, note, instrument;
};

// Every note that starts an instrument, in song order.
std::vector<Trigger> triggers(openmpt::module &mod) {
    std::vector<Trigger> out;
    for (int o = 0; o < mod.get_num_orders(); ++o) {
        const int p = mod.get_order_pattern(o);
        for (int r = 0; r < mod.get_pattern_num_rows(p); ++r)
            for (int c = 0; c < mod.get_num_channels(); ++c) {
                const int note =
                    mod.get_pattern_row_channel_command(p, r, c, openmpt::module::command_note);
                const int ins = mod.get_pattern_row_channel_command(
                    p, r, c, openmpt::module::command_instrument);
                if (note > 0 && note < 128 && ins > 0) out.push_back({o, r, c, note - 12, ins});
            }
    }
    return out;
}

TEST(Music, AccentsFallOnTheBeatRowsOfTheBeatOrders) {
    openmpt::module mod(module_bytes());
    const auto ins = instruments_by_name(mod);
    ASSERT_TRUE(ins.count("stab minor") && ins.count("stab major"));
    std::map<int, std::set<int>> accent_rows;
    for (const Trigger &t : triggers(mod))
        if (t.instrument == ins.at("stab minor") || t.instrument == ins.at("stab major"))
            accent_rows[t.order].insert(t.row);
    const std::set<int> expected(MUSIC_ACCENT_ROWS.begin(), MUSIC_ACCENT_ROWS.end());
    int beat_orders = 0;
    for (int o = 0; o < MUSIC_ORDERS; ++o) {
        if (music_order_has_accents(o)) {
            ++beat_orders;
            EXPECT_EQ(accent_rows[o], expected) << "order " << o;
        } else {
            EXPECT_TRUE(accent_rows[o].empty()) << "order " << o;
        }
    }
    EXPECT_EQ(beat_orders, 20);
}

// The accents must be heard: with only their channel playing, each accent
// row starts a burst of sound in a near-silent channel.
TEST(Music, AccentsSoundOnTheirRows) {
    openmpt::module_ext mod(module_bytes());
    auto *inter =
        static_cast<openmpt::ext::interactive *>(mod.get_interface(openmpt::ext::interactive_id));
    ASSERT_NE(inter, nullptr);
    for (int c = 0; c < mod.get_num_channels(); ++c)
        inter->set_channel_mute_status(c, c != CH_STAB);
    for (int order : {8, 12, 16, 24, 28, 32}) {
        mod.set_position_order_row(order, 0);
        std::vector<float> s(2 * static_cast<size_t>(ORDER_SECONDS * RATE));
        mod.read_interleaved_stereo(RATE, s.size() / 2, s.data());
        for (int row : MUSIC_ACCENT_ROWS) {
            const double at = row * 0.12;
            const double before = rms(s, at - 0.05, at - 0.005);
            const double after = rms(s, at + 0.005, at + 0.06);
            EXPECT_GT(decibels(after), -40.0) << "order " << order << " row " << row;
            EXPECT_GT(decibels(after) - decibels(before), 12.0)
                << "order " << order << " row " << row;
        }
    }
}

TEST(Music, PeakStaysBelowFullScale) {
    const std::vector<float> &s = rendered_song();
    ASSERT_GT(s.size(), static_cast<size_t>(280 * RATE * 2));
    float peak = 0;
    for (float x : s) peak = std::max(peak, std::fabs(x));
    EXPECT_LT(peak, 0.891f); // -1 dBFS
    EXPECT_GT(peak, 0.35f);  // and not so quiet as to waste the range
}

TEST(Music, EveryOrderSounds) {
    const std::vector<float> &s = rendered_song();
    for (int o = 0; o < MUSIC_ORDERS - 1; ++o) {
        const double level = decibels(rms(s, order_start(o), order_start(o) + 0.5 * ORDER_SECONDS));
        EXPECT_GT(level, -36.0) << "order " << o;
    }
}

double peak_db(const std::vector<float> &s, double from_seconds, double to_seconds) {
    const size_t a = static_cast<size_t>(from_seconds * RATE) * 2;
    const size_t b = std::min(s.size(), static_cast<size_t>(to_seconds * RATE) * 2);
    float peak = 0;
    for (size_t i = a; i < b; ++i) peak = std::max(peak, std::fabs(s[i]));
    return decibels(peak);
}

// The show ends when the last order starts: the last chord is struck as the
// order before starts, fades over it (still heard halfway through) and has
// died away by its end; the last order is silent.
TEST(Music, TheLastChordDiesAwayBeforeTheLastOrder) {
    const std::vector<float> &s = rendered_song();
    const double chord = order_start(MUSIC_ORDERS - 2), end = order_start(MUSIC_ORDERS - 1);
    const double struck = decibels(rms(s, chord, chord + 8 * ROW_SECONDS));
    const double middle = (chord + end) / 2;
    const double halfway = decibels(rms(s, middle - 4 * ROW_SECONDS, middle + 4 * ROW_SECONDS));
    EXPECT_GT(struck, -30.0) << "the last chord";
    EXPECT_GT(halfway, -40.0) << "the fade, halfway";
    EXPECT_LT(halfway, struck - 3.0) << "the fade, halfway";
    EXPECT_LT(peak_db(s, end - 0.1, end), -60.0) << "the last 100 ms";
    EXPECT_LT(peak_db(s, end, end + MUSIC_END_ROWS * ROW_SECONDS), -90.0) << "the last order";
}

// The song's measures, its orders starting as timed above.
const MusicMeasures &song_measures() {
    static const MusicMeasures m = [] {
        RenderedSong song;
        song.samples = rendered_song();
        for (int o = 0; o < MUSIC_ORDERS; ++o)
            song.order_start.push_back(static_cast<size_t>(std::lround(order_start(o) * RATE)));
        const std::vector<int> rows(MUSIC_ACCENT_ROWS.begin(), MUSIC_ACCENT_ROWS.end());
        return measure_music(song, rows, music_order_has_accents);
    }();
    return m;
}

// Loud enough to stand next to other music, without clipping between the
// samples, and wide: the sides carry a real share of the sound.
TEST(Music, MixIsLoudCleanAndWide) {
    const MusicMeasures &m = song_measures();
    EXPECT_GE(m.integrated_lufs, -16.0);
    EXPECT_LE(m.integrated_lufs, -12.0);
    EXPECT_LE(m.true_peak_dbtp, -1.0);
    EXPECT_GE(m.side_to_mid_db, -10.0);
}

// Every accent stands out of the full mix, over the whole band and above
// 2 kHz alike, not only where a kick happens to fall.
TEST(Music, AccentsRiseOutOfTheMix) {
    const MusicMeasures &m = song_measures();
    ASSERT_EQ(m.accents.size(), 20u * MUSIC_ACCENT_ROWS.size());
    for (const AccentRise &a : m.accents) {
        SCOPED_TRACE("order " + std::to_string(a.order) + " row " + std::to_string(a.row));
        EXPECT_GE(a.rise_db, 4.0);
        EXPECT_GE(a.high_rise_db, 4.0);
    }
}

// The drop (orders 24 to 27) lands with weight and width: more energy below
// 60 Hz than any order before it, and sides wider by 1 dB than those of the
// full groove before it (orders 8 to 17, on the mean).
TEST(Music, TheDropHasWeightAndWidth) {
    const MusicMeasures &m = song_measures();
    const std::vector<float> &s = rendered_song();
    auto sub_db = [&](int o) {
        return decibels(rms(s, order_start(o), order_start(o + 1))) +
               10.0 * std::log10(std::max(m.orders[o].bands[0], 1e-9));
    };
    double before = -200, groove_side = 0;
    for (int o = 0; o < 24; ++o) before = std::max(before, sub_db(o));
    for (int o = 8; o < 18; ++o) groove_side += m.orders[o].side_db / 10;
    for (int o = 24; o < 28; ++o) {
        SCOPED_TRACE("order " + std::to_string(o));
        EXPECT_GT(sub_db(o), before + 3.0);
        EXPECT_GT(m.orders[o].side_db, groove_side + 1.0);
    }
}

// The arrangement's shape: quiet sections lie well below loud ones.
TEST(Music, SectionsDifferInLoudness) {
    struct Case {
        const char *what;
        int quiet_first, quiet_last, loud_first, loud_last;
    };
    const Case cases[] = {
        {"intro below the groove", 0, 1, 4, 7},
        {"breakdown below the first peak", 18, 19, 16, 17},
        {"breakdown below the climax", 18, 19, 24, 31},
        {"sunset below the climax", 34, 36, 28, 31},
    };
    const std::vector<float> &s = rendered_song();
    for (const Case &c : cases) {
        const double quiet =
            decibels(rms(s, order_start(c.quiet_first), order_start(c.quiet_last + 1)));
        const double loud =
            decibels(rms(s, order_start(c.loud_first), order_start(c.loud_last + 1)));
        EXPECT_GT(loud - quiet, 3.0) << c.what;
    }
}

TEST(Music, SampleLoopsJoinWithoutAStep) {
    const std::vector<uint8_t> &bytes = module_bytes();
    xmp_context ctx = xmp_create_context();
    ASSERT_EQ(xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size())), 0);
    xmp_module_info info;
    xmp_get_module_info(ctx, &info);
    const xmp_module &m = *info.mod;
    int looped = 0;
    for (int i = 0; i < m.smp; ++i) {
        const xmp_sample &xs = m.xxs[i];
        SCOPED_TRACE(xs.name);
        ASSERT_GT(xs.len, 16);
        const bool wide = xs.flg & XMP_SAMPLE_16BIT;
        const double full = wide ? 32768.0 : 128.0;
        auto at = [&](int n) {
            return (wide ? reinterpret_cast<const int16_t *>(xs.data)[n]
                         : reinterpret_cast<const int8_t *>(xs.data)[n]) /
                   full;
        };
        if (xs.flg & XMP_SAMPLE_LOOP) {
            ++looped;
            const int a = xs.lps, b = xs.lpe - 1; // the replay goes from b to a
            const double jump = std::fabs(at(a) - at(b));
            const double steps =
                std::max({std::fabs(at(a + 1) - at(a)), std::fabs(at(b) - at(b - 1)),
                          std::fabs(at(a) - at(a - (a > 0)))});
            EXPECT_LE(jump, 1.5 * steps + 2.0 / full);
        } else {
            // A one-shot starts and ends at silence.
            EXPECT_LT(std::fabs(at(0)), 0.01);
            EXPECT_LT(std::fabs(at(xs.len - 1)), 0.01);
        }
    }
    EXPECT_GE(looped, 4);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
}

// Pitch by autocorrelation: the shortest lag whose correlation comes close
// to the best one, refined by a parabola through its neighbours.
double pitch_of(const std::vector<float> &mono, double low_hz, double high_hz) {
    const int min_lag = static_cast<int>(RATE / high_hz),
              max_lag = static_cast<int>(RATE / low_hz) + 1;
    const int n = static_cast<int>(mono.size()) - max_lag - 1;
    std::vector<double> corr(max_lag + 2, 0.0);
    for (int lag = min_lag - 1; lag <= max_lag + 1; ++lag) {
        double sum = 0, e1 = 0, e2 = 0;
        for (int i = 0; i < n; ++i) {
            sum += mono[i] * mono[i + lag];
            e1 += mono[i] * mono[i];
            e2 += mono[i + lag] * mono[i + lag];
        }
        corr[lag] = sum / std::sqrt(e1 * e2 + 1e-30);
    }
    double best = 0;
    for (int lag = min_lag; lag <= max_lag; ++lag) best = std::max(best, corr[lag]);
    for (int lag = min_lag; lag <= max_lag; ++lag) {
        if (corr[lag] >= 0.97 * best && corr[lag] >= corr[lag - 1] && corr[lag] >= corr[lag + 1]) {
            const double y0 = corr[lag - 1], y1 = corr[lag], y2 = corr[lag + 1];
            const double d = y0 - 2 * y1 + y2;
            const double shift = d != 0 ? 0.5 * (y0 - y2) / d : 0.0;
            return RATE / (lag + shift);
        }
    }
    return 0;
}

TEST(Music, TonalInstrumentsAreInTune) {
    struct Case {
        MusicInstrument instrument;
        const char *name;
        int octave, semitone;
        double hz;
    };
    const Case cases[] = {
        {INS_BASS, "bass", 1, 9, 55.0},        {INS_BASS, "bass", 2, 7, 98.0},
        {INS_PAD, "pad", 3, 9, 220.0},         {INS_PAD, "pad", 4, 4, 329.63},
        {INS_LEAD, "lead", 4, 9, 440.0},       {INS_LEAD, "lead", 6, 4, 1318.51},
        {INS_PLUCK, "pluck", 4, 9, 440.0},     {INS_PLUCK, "pluck", 5, 0, 523.25},
        {INS_PAD_B, "pad b", 3, 9, 220.0},     {INS_LEAD_B, "lead b", 5, 2, 587.33},
        {INS_COUNTER, "counter", 4, 9, 440.0}, {INS_COUNTER, "counter", 5, 7, 783.99},
        {INS_SUB, "sub", 1, 9, 55.0},          {INS_SUB, "sub", 2, 0, 65.41},
    };
    const std::vector<XmInstrument> instruments = make_music_instruments();
    ASSERT_EQ(instruments.size(), static_cast<size_t>(INS_LAST));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.hz));
        ASSERT_EQ(instruments[c.instrument - 1].name, c.name);
        XmModule m;
        m.channels = 1;
        m.orders = {0};
        m.patterns = {XmPattern(16, 1)};
        m.patterns[0].at(0, 0) = {xm_note(c.octave, c.semitone), 1, xm_volume(64), 0, 0};
        m.instruments = {instruments[c.instrument - 1]};
        m.instruments[0].vibrato_depth = 0;    // the pitch itself, without vibrato
        m.instruments[0].volume_envelope = {}; // and at a steady level
        const std::vector<uint8_t> bytes = xm_write(m);
        openmpt::module mod(bytes);
        std::vector<float> mono(static_cast<size_t>(0.4 * RATE));
        mod.read(RATE, mono.size(), mono.data());
        const std::vector<float> steady(mono.begin() + RATE / 10, mono.end());
        EXPECT_NEAR(pitch_of(steady, c.hz / 1.5, c.hz * 1.5), c.hz, c.hz * 0.004);
    }
}

// Each part stays in the register it was written for (catches octave slips).
TEST(Music, PartsStayInTheirRegisters) {
    struct Range {
        const char *instrument;
        int low, high; // pattern notes
    };
    const Range ranges[] = {
        {"bass", xm_note(1, 4), xm_note(3, 4)},       {"pad", xm_note(3, 7), xm_note(5, 2)},
        {"lead", xm_note(4, 0), xm_note(6, 7)},       {"pluck", xm_note(4, 0), xm_note(6, 7)},
        {"stab minor", xm_note(4, 5), xm_note(5, 4)}, {"stab major", xm_note(4, 5), xm_note(5, 4)},
        {"bell", xm_note(4, 0), xm_note(6, 7)},       {"lead b", xm_note(4, 0), xm_note(6, 7)},
        {"counter", xm_note(4, 4), xm_note(5, 7)},    {"sub", xm_note(1, 4), xm_note(2, 3)},
        {"chop minor", xm_note(4, 5), xm_note(5, 4)}, {"chop major", xm_note(4, 5), xm_note(5, 4)},
    };
    openmpt::module mod(module_bytes());
    const auto ins = instruments_by_name(mod);
    std::map<int, int> count;
    for (const Trigger &t : triggers(mod)) {
        for (const Range &r : ranges) {
            if (ins.at(r.instrument) != t.instrument) continue;
            ++count[t.instrument];
            EXPECT_GE(t.note, r.low) << r.instrument << " at order " << t.order << " row " << t.row;
            EXPECT_LE(t.note, r.high)
                << r.instrument << " at order " << t.order << " row " << t.row;
        }
    }
    for (const Range &r : ranges) EXPECT_GT(count[ins.at(r.instrument)], 0) << r.instrument;
}

// Pad chords, the notes struck together on the pad channels, are major or
// minor triads.
TEST(Music, PadChordsAreTriads) {
    openmpt::module mod(module_bytes());
    const int pad = instruments_by_name(mod).at("pad");
    std::map<std::pair<int, int>, std::set<int>> chords;
    for (const Trigger &t : triggers(mod))
        if (t.instrument == pad) chords[{t.order, t.row}].insert((t.note - 1) % 12);
    ASSERT_GT(chords.size(), 30u);
    for (const auto &[where, pcs] : chords) {
        ASSERT_EQ(pcs.size(), 3u) << "order " << where.first << " row " << where.second;
        bool triad = false;
        for (int root : pcs) {
            for (int third : {3, 4})
                triad |= pcs.count((root + third) % 12) && pcs.count((root + 7) % 12);
        }
        EXPECT_TRUE(triad) << "order " << where.first << " row " << where.second;
    }
}

} // namespace

// Harmony: the lead and the bass agree with the pad chord sounding under
// them: the lead's notes on bar downbeats and every bass note are chord
// tones.
TEST(Music, LeadAndBassFollowThePadChords) {
    openmpt::module mod(module_bytes());
    const auto ins = instruments_by_name(mod);
    const int pad = ins.at("pad"), lead = ins.at("lead"), bass = ins.at("bass");
    std::set<int> chord;
    std::pair<int, int> chord_at{-1, -1};
    int lead_checked = 0, bass_checked = 0;
    std::vector<Trigger> all = triggers(mod);
    // Within a row, the pad chord struck there comes first.
    std::stable_sort(all.begin(), all.end(), [&](const Trigger &a, const Trigger &b) {
        return std::make_tuple(a.order, a.row, a.instrument != pad) <
               std::make_tuple(b.order, b.row, b.instrument != pad);
    });
    for (const Trigger &t : all) {
        const int pc = (t.note - 1) % 12;
        if (t.instrument == pad) {
            if (chord_at != std::make_pair(t.order, t.row)) chord.clear();
            chord_at = {t.order, t.row};
            chord.insert(pc);
            continue;
        }
        if (chord.empty() || t.channel == CH_ECHO) continue;
        const std::string where =
            "order " + std::to_string(t.order) + " row " + std::to_string(t.row);
        if (t.instrument == lead && t.row % 16 == 0) {
            ++lead_checked;
            EXPECT_TRUE(chord.count(pc)) << "lead " << where;
        }
        if (t.instrument == bass) {
            ++bass_checked;
            EXPECT_TRUE(chord.count(pc)) << "bass " << where;
        }
    }
    EXPECT_GT(lead_checked, 50);
    EXPECT_GT(bass_checked, 50);
}
