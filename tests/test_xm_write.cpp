// The XM writer, checked by two independent readers: libxmp (patterns,
// samples, envelopes, instrument settings) and libopenmpt (orders, patterns).
#include "kit/xm_write.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.hpp>
#include <xmp.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace {

// A module that uses every feature of the writer.
XmModule sample_module() {
    XmModule m;
    m.name = "writer test";
    m.channels = 4;
    m.speed = 5;
    m.tempo = 140;
    // The restart is an index into the orders, so with three orders 2 is the highest that fits;
    // RejectsModulesAnXmFileCannotHold tries 3.
    m.restart = 1;
    // Pattern 0 is played twice, so the number of orders (3) differs from the number of patterns
    // (2) and a reader's check cannot pass by mixing up the two counts.
    m.orders = {0, 1, 0};

    // Rows come first, then channels. The channel count has to equal m.channels, as xm_write
    // refuses a pattern of another width.
    XmPattern p0(16, 4);
    // A cell lists note, instrument, volume, effect and parameter, and 0 leaves a field empty.
    // Instruments count from 1, so 1 is m.instruments[0]. The volume byte is 0x10 plus the volume:
    // 40 is held as 0x38.
    p0.at(0, 0) = {xm_note(4, 0), 1, xm_volume(40), 0x08, 0x30}; // all five fields
    p0.at(1, 1) = {xm_note(0, 0), 0, 0, 0, 0};                   // note only, lowest
    p0.at(2, 2) = {0, 2, 0, 0, 0};                               // instrument only
    p0.at(3, 3) = {0, 0, xm_volume(64), 0, 0};                   // volume only
    p0.at(4, 0) = {0, 0, 0, 0x01, 0x05};                         // effect and parameter
    p0.at(5, 1) = {XM_KEY_OFF, 0, 0, 0, 0};
    p0.at(6, 2) = {0, 0, 0, 0x00, 0x37}; // arpeggio: a parameter with effect 0
    p0.at(7, 3) = {0, 0, 0, 0x0C, 0x00}; // an effect with parameter 0
    // A volume of 0 is still a set field: its byte is 0x10, not 0, so it must not come back as an
    // empty volume column.
    p0.at(8, 0) = {xm_note(7, 11), 2, xm_volume(0), 0, 0};
    // The last row and last channel of the pattern, so a writer or reader that stops one cell
    // early is noticed.
    p0.at(15, 3) = {xm_note(2, 9), 1, 0, 0x0C, 0x20};
    XmPattern p1(8, 4);
    p1.at(7, 1) = {xm_note(5, 4), 1, xm_volume(12), 0x08, 0xFF};
    m.patterns = {p0, p1};

    XmInstrument a;
    a.name = "eight";
    a.sample.name = "eight bit";
    a.sample.sixteen_bit = false;
    // Samples are held as int16_t even when they are 8-bit, so the values must stay within -128 to
    // 127. The formula does that: i = 0 gives -128 and i = 7 gives 259 % 256 - 128 = -125.
    for (int i = 0; i < 200; ++i)
        a.sample.data.push_back(static_cast<int16_t>((i * 37) % 256 - 128));
    // XM stores each frame as the difference from the one before. From 127 to -128 that is -255,
    // which is 1 in a byte; the reader adds it and 128 wraps back to -128.
    a.sample.data[10] = 127;
    a.sample.data[11] = -128; // the largest step an 8-bit delta must carry
    a.sample.loop = XmLoop::forward;
    // The loop covers frames 50 to 149 and ends before the 200 frames do, so the loop's end and
    // the sample's length are told apart. A length of 151 would be the first to run past the end.
    a.sample.loop_start = 50;
    a.sample.loop_length = 100;
    a.sample.volume = 48;
    a.sample.finetune = -16;
    a.sample.panning = 0x40;
    a.sample.relative_note = 12;
    a.volume_envelope.points = {{0, 0}, {5, 64}, {20, 32}, {40, 10}};
    // Sustain and loop bounds are indexes of envelope points, not ticks: sustain 2 is the point at
    // tick 20, and the loop runs from tick 5 to tick 40. With four points, 3 is the last valid
    // index.
    a.volume_envelope.sustain = 2;
    a.volume_envelope.loop_start = 1;
    a.volume_envelope.loop_end = 3;
    a.panning_envelope.points = {{0, 32}, {30, 60}};
    a.fadeout = 0x400;
    a.vibrato_type = 1;
    a.vibrato_sweep = 10;
    a.vibrato_depth = 4;
    a.vibrato_rate = 20;

    XmInstrument b;
    b.name = "sixteen";
    b.sample.name = "sixteen bit";
    // The peak of 30000 fits in 16 bits and is far outside the 8-bit range, so the high bytes
    // matter. The width is not set here; the sample's default applies.
    for (int i = 0; i < 1000; ++i)
        b.sample.data.push_back(static_cast<int16_t>(std::lround(30000 * std::sin(i * 0.05))));
    b.sample.data[100] = 32767;
    b.sample.data[101] = -32768; // a step that only wraps around in 16 bits
    b.sample.loop = XmLoop::pingpong;
    // This loop ends exactly at the last frame (200 + 800 = 1000), the furthest a loop may reach.
    b.sample.loop_start = 200;
    b.sample.loop_length = 800;
    b.sample.relative_note = -5;
    b.sample.finetune = 100;

    XmInstrument c; // an instrument without a sample
    c.name = "silent";
    m.instruments = {a, b, c};
    return m;
}

// Loads a written module into libxmp and owns the context. A test must find status() equal to 0
// before it calls mod() or event(), since mod_ stays null after a failed load. The references
// handed out point into the context's data and end with the reader.
class XmpReader {
  public:
    explicit XmpReader(const std::vector<uint8_t> &bytes) : ctx_(xmp_create_context()) {
        status_ = xmp_load_module_from_memory(ctx_, bytes.data(), static_cast<long>(bytes.size()));
        if (status_ == 0) {
            // The info struct is only a local carrier; the module it points to belongs to the
            // context, so the pointer stays good after the constructor returns.
            xmp_module_info info;
            xmp_get_module_info(ctx_, &info);
            mod_ = info.mod;
        }
    }
    ~XmpReader() {
        // A module is there to release only if the load succeeded, and it has to go before its
        // context. The context itself is freed in both cases.
        if (status_ == 0) xmp_release_module(ctx_);
        xmp_free_context(ctx_);
    }
    int status() const { return status_; }
    const xmp_module &mod() const { return *mod_; }
    // libxmp keeps each channel of a pattern as a separate track: the pattern gives the track's
    // number for the channel, and the track holds the rows. Nothing checks the indexes, so callers
    // stay within the pattern's rows and channels.
    const xmp_event &event(int pattern, int row, int channel) const {
        return mod_->xxt[mod_->xxp[pattern]->index[channel]]->event[row];
    }

  private:
    xmp_context ctx_;
    int status_ = -1;
    const xmp_module *mod_ = nullptr;
};

TEST(XmWrite, LibxmpReadsTheHeaderAndOrders) {
    const XmModule m = sample_module();
    XmpReader r(xm_write(m));
    ASSERT_EQ(r.status(), 0);
    EXPECT_STREQ(r.mod().name, "writer test");
    EXPECT_EQ(r.mod().chn, 4);
    EXPECT_EQ(r.mod().spd, 5);
    EXPECT_EQ(r.mod().bpm, 140);
    EXPECT_EQ(r.mod().rst, 1);
    EXPECT_EQ(r.mod().ins, 3);
    // The length is asserted, not just expected, because the loop below reads that many orders.
    ASSERT_EQ(r.mod().len, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.mod().xxo[i], m.orders[i]);
    EXPECT_EQ(r.mod().xxp[0]->rows, 16);
    EXPECT_EQ(r.mod().xxp[1]->rows, 8);
}

TEST(XmWrite, LibxmpReadsEveryCell) {
    const XmModule m = sample_module();
    XmpReader r(xm_write(m));
    ASSERT_EQ(r.status(), 0);
    for (size_t p = 0; p < m.patterns.size(); ++p) {
        const XmPattern &pat = m.patterns[p];
        for (int row = 0; row < pat.rows; ++row) {
            for (int ch = 0; ch < pat.channels; ++ch) {
                SCOPED_TRACE("pattern " + std::to_string(p) + " row " + std::to_string(row) +
                             " channel " + std::to_string(ch));
                const XmCell &c = pat.at(row, ch);
                const xmp_event &e = r.event(static_cast<int>(p), row, ch);
                // libxmp counts notes from C-0 = 13 and has its own key-off value.
                const int note = c.note == XM_KEY_OFF ? XMP_KEY_OFF : c.note ? c.note + 12 : 0;
                EXPECT_EQ(e.note, note);
                EXPECT_EQ(e.ins, c.instrument);
                // libxmp keeps the volume plus one so that 0 can mean none: 40 is written as 0x38
                // and read as 41, and a set volume of 0 is read as 1.
                EXPECT_EQ(e.vol, c.volume ? c.volume - 0x10 + 1 : 0);
                EXPECT_EQ(e.fxt, c.effect);
                EXPECT_EQ(e.fxp, c.param);
            }
        }
    }
}

TEST(XmWrite, LibxmpReadsSamplesAndInstruments) {
    const XmModule m = sample_module();
    XmpReader r(xm_write(m));
    ASSERT_EQ(r.status(), 0);
    ASSERT_EQ(r.mod().smp, 2); // the silent instrument has no sample
    EXPECT_EQ(r.mod().xxi[2].nsm, 0);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(m.instruments[i].name);
        const XmInstrument &ins = m.instruments[i];
        const XmSample &s = ins.sample;
        const xmp_instrument &xi = r.mod().xxi[i];
        EXPECT_STREQ(xi.name, ins.name.c_str());
        ASSERT_EQ(xi.nsm, 1);
        const xmp_subinstrument &sub = xi.sub[0];
        EXPECT_EQ(sub.vol, s.volume);
        EXPECT_EQ(sub.pan, s.panning);
        EXPECT_EQ(sub.xpo, s.relative_note);
        EXPECT_EQ(sub.fin, s.finetune);
        EXPECT_EQ(sub.vde, 4 * ins.vibrato_depth); // libxmp keeps quarter steps
        EXPECT_EQ(sub.vra, ins.vibrato_rate);
        EXPECT_EQ(sub.vsw, ins.vibrato_sweep);

        // Samples sit in one table for the whole module, so the instrument's sub-instrument names
        // its sample by number.
        const xmp_sample &xs = r.mod().xxs[sub.sid];
        EXPECT_STREQ(xs.name, s.name.c_str());
        // The length counts frames, not bytes: 1000 for the 16-bit sample, whose data takes 2000
        // bytes.
        ASSERT_EQ(xs.len, static_cast<int>(s.data.size()));
        EXPECT_EQ(xs.lps, static_cast<int>(s.loop_start));
        // The loop's end is exclusive: 50 + 100 = 150 for the first sample.
        EXPECT_EQ(xs.lpe, static_cast<int>(s.loop_start + s.loop_length));
        EXPECT_EQ((xs.flg & XMP_SAMPLE_16BIT) != 0, s.sixteen_bit);
        EXPECT_EQ((xs.flg & XMP_SAMPLE_LOOP) != 0, s.loop != XmLoop::none);
        // A pingpong loop sets both flags, a forward loop only the one checked above.
        EXPECT_EQ((xs.flg & XMP_SAMPLE_LOOP_BIDIR) != 0, s.loop == XmLoop::pingpong);
        // libxmp copies the loop's start past its end (frames no replay reaches).
        const size_t reached =
            s.loop == XmLoop::none ? s.data.size() : s.loop_start + s.loop_length;
        for (size_t n = 0; n < reached; ++n) {
            // libxmp hands out the data as plain bytes, already summed up from the differences;
            // the sample's width decides how they are read.
            const int got = s.sixteen_bit ? reinterpret_cast<const int16_t *>(xs.data)[n]
                                          : reinterpret_cast<const int8_t *>(xs.data)[n];
            ASSERT_EQ(got, s.data[n]) << "frame " << n;
        }

        const XmEnvelope &env = ins.volume_envelope;
        EXPECT_EQ(xi.aei.npt, static_cast<int>(env.points.size()));
        EXPECT_EQ((xi.aei.flg & XMP_ENVELOPE_ON) != 0, !env.points.empty());
        if (!env.points.empty()) {
            // A negative index means that the envelope has no sustain point or loop. Without
            // points the flags and indexes are not compared at all, as for the second instrument.
            EXPECT_EQ((xi.aei.flg & XMP_ENVELOPE_SUS) != 0, env.sustain >= 0);
            EXPECT_EQ((xi.aei.flg & XMP_ENVELOPE_LOOP) != 0, env.loop_start >= 0);
            EXPECT_EQ(xi.aei.sus, env.sustain);
            EXPECT_EQ(xi.aei.lps, env.loop_start);
            EXPECT_EQ(xi.aei.lpe, env.loop_end);
        }
        for (size_t k = 0; k < env.points.size(); ++k) {
            // libxmp stores the points as a flat list of tick and value pairs: point 1, {5, 64},
            // is at data[2] and data[3].
            EXPECT_EQ(xi.aei.data[2 * k], env.points[k].tick);
            EXPECT_EQ(xi.aei.data[2 * k + 1], env.points[k].value);
        }
        const XmEnvelope &pan = ins.panning_envelope;
        EXPECT_EQ(xi.pei.npt, static_cast<int>(pan.points.size()));
        for (size_t k = 0; k < pan.points.size(); ++k) {
            EXPECT_EQ(xi.pei.data[2 * k], pan.points[k].tick);
            EXPECT_EQ(xi.pei.data[2 * k + 1], pan.points[k].value);
        }
    }
}

TEST(XmWrite, LibopenmptReadsOrdersAndPatterns) {
    const XmModule m = sample_module();
    const std::vector<uint8_t> bytes = xm_write(m);
    // Collects the loader's warnings, so an empty log means it had nothing to complain of. It is
    // declared before the module, which may use it for as long as it lives.
    std::ostringstream log;
    openmpt::module mod(bytes, log);
    EXPECT_EQ(log.str(), "");
    EXPECT_EQ(mod.get_metadata("type"), "xm");
    EXPECT_EQ(mod.get_metadata("title"), "writer test");
    ASSERT_EQ(mod.get_num_orders(), 3);
    EXPECT_EQ(mod.get_num_channels(), 4);
    EXPECT_EQ(mod.get_num_instruments(), 3);
    // Nothing has been played yet, so the current speed and tempo are still the header's starting
    // values.
    EXPECT_EQ(mod.get_current_speed(), 5);
    EXPECT_EQ(mod.get_current_tempo(), 140);
    EXPECT_EQ(mod.get_num_patterns(), 2);
    const std::vector<std::string> names = mod.get_instrument_names();
    ASSERT_EQ(names.size(), 3u);
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], m.instruments[i].name);
    for (int o = 0; o < 3; ++o) EXPECT_EQ(mod.get_order_pattern(o), m.orders[o]);
    for (size_t p = 0; p < m.patterns.size(); ++p) {
        const XmPattern &pat = m.patterns[p];
        const int pi = static_cast<int>(p);
        ASSERT_EQ(mod.get_pattern_num_rows(pi), pat.rows);
        for (int row = 0; row < pat.rows; ++row) {
            for (int ch = 0; ch < pat.channels; ++ch) {
                const XmCell &c = pat.at(row, ch);
                // libopenmpt counts notes from C-0 = 13, with 255 for key-off.
                const int note = c.note == XM_KEY_OFF ? 255 : c.note ? c.note + 12 : 0;
                EXPECT_EQ(
                    mod.get_pattern_row_channel_command(pi, row, ch, openmpt::module::command_note),
                    note)
                    << "pattern " << p << " row " << row << " channel " << ch;
                EXPECT_EQ(mod.get_pattern_row_channel_command(pi, row, ch,
                                                              openmpt::module::command_instrument),
                          c.instrument);
                // Cells without a volume are left out, as 0 - 0x10 would expect -16. Here the
                // volume comes back as it is, without libxmp's added one: 0x38 is 40.
                if (c.volume) {
                    EXPECT_EQ(mod.get_pattern_row_channel_command(pi, row, ch,
                                                                  openmpt::module::command_volume),
                              c.volume - 0x10);
                }
            }
        }
    }
}

TEST(XmWrite, EmptyCellsPackToOneByte) {
    XmPattern p(64, 6);
    EXPECT_EQ(xm_pack_pattern(p).size(), 64u * 6u);
    p.at(3, 2) = {xm_note(4, 0), 1, xm_volume(20), 0x08, 0x80};
    EXPECT_EQ(xm_pack_pattern(p).size(), 64u * 6u - 1 + 5); // full cells are stored plain
    p.at(4, 2) = {xm_note(4, 0), 0, 0, 0, 0};
    // A note alone takes two bytes, a flag byte and the note. Two of the 384 cells are no longer
    // empty, so the size is 382 + 5 + 2 = 389.
    EXPECT_EQ(xm_pack_pattern(p).size(), 64u * 6u - 2 + 5 + 2);
}

// One way to make a valid module invalid: spoil changes the sample module in place, and what names
// the case when its check fails.
struct InvalidCase {
    const char *what;
    std::function<void(XmModule &)> spoil;
};

TEST(XmWrite, RejectsModulesAnXmFileCannotHold) {
    const InvalidCase cases[] = {
        {"no orders", [](XmModule &m) { m.orders.clear(); }},
        {"257 orders", [](XmModule &m) { m.orders.assign(257, 0); }},
        {"order names a missing pattern", [](XmModule &m) { m.orders[1] = 2; }},
        {"restart past the end", [](XmModule &m) { m.restart = 3; }},
        {"no channels", [](XmModule &m) { m.channels = 0; }},
        {"33 channels", [](XmModule &m) { m.channels = 33; }},
        {"speed 0", [](XmModule &m) { m.speed = 0; }},
        {"tempo 31", [](XmModule &m) { m.tempo = 31; }},
        {"module name too long", [](XmModule &m) { m.name = std::string(21, 'x'); }},
        {"pattern of 0 rows", [](XmModule &m) { m.patterns[1] = XmPattern(0, 4); }},
        {"pattern of 257 rows", [](XmModule &m) { m.patterns[1] = XmPattern(257, 4); }},
        {"pattern with other channels", [](XmModule &m) { m.patterns[1] = XmPattern(8, 3); }},
        {"cells missing", [](XmModule &m) { m.patterns[1].cells.pop_back(); }},
        {"note 98", [](XmModule &m) { m.patterns[0].at(0, 0).note = 98; }},
        {"missing instrument", [](XmModule &m) { m.patterns[0].at(0, 0).instrument = 4; }},
        {"effect 36", [](XmModule &m) { m.patterns[0].at(0, 0).effect = 36; }},
        {"8-bit value out of range", [](XmModule &m) { m.instruments[0].sample.data[3] = 128; }},
        {"loop past the end", [](XmModule &m) { m.instruments[0].sample.loop_length = 151; }},
        {"empty loop", [](XmModule &m) { m.instruments[0].sample.loop_length = 0; }},
        {"sample volume 65", [](XmModule &m) { m.instruments[1].sample.volume = 65; }},
        {"13 envelope points",
         [](XmModule &m) {
             // The added points continue from tick 40 as 41, 42 and so on to 49, each with value
             // 0, so ticks and values stay valid and only the count of 13 is wrong.
             auto &p = m.instruments[0].volume_envelope.points;
             while (p.size() < 13) p.push_back({static_cast<uint16_t>(p.back().tick + 1), 0});
         }},
        {"envelope ticks not increasing",
         [](XmModule &m) { m.instruments[0].volume_envelope.points[2].tick = 5; }},
        {"envelope not starting at tick 0",
         [](XmModule &m) { m.instruments[0].panning_envelope.points[0].tick = 1; }},
        {"envelope value 65",
         [](XmModule &m) { m.instruments[0].volume_envelope.points[1].value = 65; }},
        {"sustain point missing",
         [](XmModule &m) { m.instruments[0].volume_envelope.sustain = 4; }},
        {"loop end before start",
         [](XmModule &m) {
             // Both indexes name existing points, so only their order can be the reason for the
             // refusal.
             m.instruments[0].volume_envelope.loop_start = 3;
             m.instruments[0].volume_envelope.loop_end = 1;
         }},
        {"instrument name too long",
         [](XmModule &m) { m.instruments[1].name = std::string(23, 'x'); }},
    };
    // The unspoiled module has to be accepted first; otherwise the refusals below would prove
    // nothing about the single change in each case.
    ASSERT_NO_THROW(xm_write(sample_module()));
    for (const InvalidCase &c : cases) {
        // Each case starts from a fresh module, so no earlier change can cause its refusal.
        XmModule m = sample_module();
        c.spoil(m);
        EXPECT_THROW(xm_write(m), std::invalid_argument) << c.what;
    }
}

} // namespace
