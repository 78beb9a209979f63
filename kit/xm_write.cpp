// XM writer. Layout of the file: a 60-byte lead-in and a 276-byte header with
// the order table; each pattern as a 9-byte header and its packed cells; each
// instrument as a 263-byte header, one 40-byte sample header and the sample
// data stored as differences between neighbouring values.
#include "kit/xm_write.h"

#include <stdexcept>

namespace {

// Bytes pile up in file order, with every number stored low byte first. The writers keep just the
// low bits of what they are given, so 256 passed to u8 becomes 0 without an error; values must be
// in range before they get here.
class Out {
  public:
    std::vector<uint8_t> bytes;
    void u8(unsigned v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void u16(unsigned v) {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    // A fixed-size text field, padded with zero bytes.
    void text(const std::string &s, size_t size) {
        // Longer text is cut at size, and text that fills the field gets no terminator, so names
        // go through check_name first.
        for (size_t i = 0; i < size; ++i) u8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    }
    void zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
    // Overwrites four bytes that are already there, which lets a header's size be filled in once
    // its end is known. It does not grow the vector, so pos + 3 must lie inside it.
    void put_u32_at(size_t pos, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[pos + i] = static_cast<uint8_t>(v >> (8 * i));
    }
};

[[noreturn]] void fail(const std::string &what) {
    throw std::invalid_argument("xm_write: " + what);
}

void check_name(const std::string &name, size_t size, const char *what) {
    if (name.size() > size)
        fail(std::string(what) + " \"" + name + "\" is longer than " + std::to_string(size) +
             " characters");
}

// A negative sustain means none, and so does a pair of negative loop bounds. An envelope without
// points has n = 0, so even sustain 0 is refused for it.
void check_envelope(const XmEnvelope &env, const std::string &inst) {
    const auto &p = env.points;
    // write_envelope_points has twelve slots and would drop a thirteenth point silently.
    if (p.size() > 12) fail("instrument \"" + inst + "\": an envelope has more than 12 points");
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i].value > 64) fail("instrument \"" + inst + "\": envelope value above 64");
        if (i == 0 && p[i].tick != 0)
            fail("instrument \"" + inst + "\": envelope starts after tick 0");
        if (i > 0 && p[i].tick <= p[i - 1].tick)
            fail("instrument \"" + inst + "\": envelope ticks do not increase");
    }
    const int n = static_cast<int>(p.size());
    if (env.sustain >= n) fail("instrument \"" + inst + "\": envelope sustain point missing");
    // A loop with just one end set is refused. Both ends may name the same point: with 4 points, 3
    // and 3 pass, while 2 and 4 fail because the last index is 3.
    if ((env.loop_start < 0) != (env.loop_end < 0) || env.loop_end >= n ||
        env.loop_start > env.loop_end)
        fail("instrument \"" + inst + "\": bad envelope loop");
}

// xm_write calls this before it writes a byte, since the narrowing writes further on cannot report
// a value that does not fit. The first broken rule throws.
void check_module(const XmModule &m) {
    check_name(m.name, 20, "module name");
    check_name(m.tracker, 20, "tracker name");
    if (m.channels < 1 || m.channels > 32) fail("channel count must be 1 to 32");
    if (m.orders.empty() || m.orders.size() > 256) fail("the song must have 1 to 256 orders");
    if (m.patterns.empty() || m.patterns.size() > 256) fail("there must be 1 to 256 patterns");
    if (m.instruments.size() > 128) fail("more than 128 instruments");
    if (m.speed < 1 || m.speed > 31) fail("speed must be 1 to 31");
    if (m.tempo < 32 || m.tempo > 255) fail("tempo must be 32 to 255");
    if (m.restart < 0 || m.restart >= static_cast<int>(m.orders.size()))
        fail("restart position outside the song");
    for (uint8_t o : m.orders)
        if (o >= m.patterns.size())
            fail("order names pattern " + std::to_string(o) + ", not present");
    for (size_t i = 0; i < m.patterns.size(); ++i) {
        const XmPattern &p = m.patterns[i];
        const std::string id = "pattern " + std::to_string(i);
        if (p.rows < 1 || p.rows > 256) fail(id + ": rows must be 1 to 256");
        if (p.channels != m.channels) fail(id + ": channel count differs from the module's");
        // The packed form carries no row marks, so a wrong cell count would leave a reader out of
        // step with the stored row count.
        if (p.cells.size() != static_cast<size_t>(p.rows) * p.channels)
            fail(id + ": cell count is not rows x channels");
        for (const XmCell &c : p.cells) {
            if (c.note > XM_KEY_OFF) fail(id + ": note value above 97");
            // Cells count instruments from 1: with 3 instruments, 0 (none) to 3 pass and 4 fails.
            if (c.instrument > m.instruments.size()) fail(id + ": names a missing instrument");
            if (c.effect > 35) fail(id + ": effect number above 35");
        }
    }
    for (const XmInstrument &ins : m.instruments) {
        check_name(ins.name, 22, "instrument name");
        const XmSample &s = ins.sample;
        check_name(s.name, 22, "sample name");
        check_envelope(ins.volume_envelope, ins.name);
        check_envelope(ins.panning_envelope, ins.name);
        if (s.volume > 64) fail("sample \"" + s.name + "\": volume above 64");
        const uint64_t frames = s.data.size();
        // The size is worked out in 64 bits, and the limit keeps the 32-bit byte counts in
        // write_instrument from overflowing.
        if (frames * (s.sixteen_bit ? 2 : 1) > 0x7FFFFFFF)
            fail("sample \"" + s.name + "\" too long");
        if (!s.sixteen_bit)
            for (int16_t v : s.data)
                if (v < -128 || v > 127)
                    fail("8-bit sample \"" + s.name + "\": value out of range");
        if (s.loop != XmLoop::none) {
            // The sum is widened because in 32 bits a start of 0xFFFFFFFF and a length of 2 would
            // wrap to 1 and pass. Bounds of an unlooped sample are not looked at, as zeros are
            // written for them.
            if (s.loop_length == 0 || static_cast<uint64_t>(s.loop_start) + s.loop_length > frames)
                fail("sample \"" + s.name + "\": loop outside the sample");
        }
    }
}

// The table takes 48 bytes whatever the number of points, because the fields after it sit at fixed
// offsets. The point count written later tells which slots count.
void write_envelope_points(Out &out, const XmEnvelope &env) {
    for (size_t i = 0; i < 12; ++i) {
        if (i < env.points.size()) {
            out.u16(env.points[i].tick);
            out.u16(env.points[i].value);
        } else {
            out.u32(0);
        }
    }
}

unsigned envelope_flags(const XmEnvelope &env) {
    if (env.points.empty()) return 0;
    // Bit 0 switches the envelope on, bit 1 the sustain point and bit 2 the loop: a sustain point
    // without a loop gives 3, both give 7.
    return 1u | (env.sustain >= 0 ? 2u : 0u) | (env.loop_start >= 0 ? 4u : 0u);
}

void write_instrument(Out &out, const XmInstrument &ins) {
    const XmSample &s = ins.sample;
    const size_t start = out.bytes.size();
    out.u32(0); // header size, filled in below
    out.text(ins.name, 22);
    out.u8(0);
    // Without sample data the header ends after the sample count, at 4 + 22 + 1 + 2 = 29 bytes.
    // The name is kept, but envelopes, vibrato and fadeout are not stored.
    if (s.data.empty()) {
        out.u16(0);
        out.put_u32_at(start, static_cast<uint32_t>(out.bytes.size() - start));
        return;
    }
    out.u16(1);
    out.u32(40);   // size of each sample header
    out.zeros(96); // every note plays sample 0
    write_envelope_points(out, ins.volume_envelope);
    write_envelope_points(out, ins.panning_envelope);
    out.u8(static_cast<unsigned>(ins.volume_envelope.points.size()));
    out.u8(static_cast<unsigned>(ins.panning_envelope.points.size()));
    // An index of -1 has no byte form, so 0 is stored and the flag bits from envelope_flags tell
    // it from a real point 0.
    for (const XmEnvelope *env : {&ins.volume_envelope, &ins.panning_envelope}) {
        out.u8(env->sustain < 0 ? 0 : env->sustain);
        out.u8(env->loop_start < 0 ? 0 : env->loop_start);
        out.u8(env->loop_end < 0 ? 0 : env->loop_end);
    }
    out.u8(envelope_flags(ins.volume_envelope));
    out.u8(envelope_flags(ins.panning_envelope));
    out.u8(ins.vibrato_type);
    out.u8(ins.vibrato_sweep);
    out.u8(ins.vibrato_depth);
    out.u8(ins.vibrato_rate);
    out.u16(ins.fadeout);
    out.zeros(22); // reserved, to the customary 263-byte header
    out.put_u32_at(start, static_cast<uint32_t>(out.bytes.size() - start));

    const uint32_t width = s.sixteen_bit ? 2 : 1;
    const bool looped = s.loop != XmLoop::none;
    // Lengths and loop bounds are frames in XmSample but bytes in the file: 1000 frames of 16 bits
    // are stored as 2000.
    out.u32(static_cast<uint32_t>(s.data.size()) * width);
    out.u32(looped ? s.loop_start * width : 0);
    out.u32(looped ? s.loop_length * width : 0);
    out.u8(s.volume);
    out.u8(static_cast<uint8_t>(s.finetune));
    // The loop kind sits in the low bits and 0x10 marks 16-bit data, so a 16-bit pingpong sample
    // gets 0x12. The XmLoop values are therefore part of the file format.
    out.u8(static_cast<unsigned>(s.loop) | (s.sixteen_bit ? 0x10u : 0u));
    out.u8(s.panning);
    out.u8(static_cast<uint8_t>(s.relative_note));
    out.u8(0);
    out.text(s.name, 22);

    int prev = 0;
    for (int16_t v : s.data) {
        // The difference may need one bit more than the sample, but its low bits are enough, since
        // the reader's sum wraps the same way. In 8 bits, going from 127 to -128 gives -255,
        // stored as 1, and 127 + 1 wraps back to -128.
        const int delta = v - prev;
        prev = v;
        if (s.sixteen_bit)
            out.u16(static_cast<uint16_t>(delta));
        else
            out.u8(static_cast<uint8_t>(delta));
    }
}

} // namespace

// Does not check the pattern itself. No cell takes more than five bytes, so the largest pattern
// check_module lets through packs to 256 x 32 x 5 = 40960.
std::vector<uint8_t> xm_pack_pattern(const XmPattern &pattern) {
    Out out;
    for (const XmCell &c : pattern.cells) {
        // In this form the note comes first with no flag byte before it, so it must stay below
        // 0x80 or a reader would take it for flags. The limit of 97 in check_module ensures that.
        const bool all = c.note && c.instrument && c.volume && c.effect && c.param;
        if (all) { // five plain bytes are shorter than a flag byte and five
            out.u8(c.note);
            out.u8(c.instrument);
            out.u8(c.volume);
            out.u8(c.effect);
            out.u8(c.param);
            continue;
        }
        // The high bit marks a flag byte, and the low five say which fields follow. Note 49 with
        // instrument 1 becomes 0x83, 49, 1, and an empty cell is the single byte 0x80.
        unsigned flags = 0x80;
        if (c.note) flags |= 1;
        if (c.instrument) flags |= 2;
        if (c.volume) flags |= 4;
        if (c.effect) flags |= 8;
        if (c.param) flags |= 16;
        out.u8(flags);
        if (c.note) out.u8(c.note);
        if (c.instrument) out.u8(c.instrument);
        if (c.volume) out.u8(c.volume);
        if (c.effect) out.u8(c.effect);
        if (c.param) out.u8(c.param);
    }
    return out.bytes;
}

std::vector<uint8_t> xm_write(const XmModule &m) {
    check_module(m);
    Out out;
    out.text("Extended Module: ", 17);
    out.text(m.name, 20);
    out.u8(0x1A);
    out.text(m.tracker, 20);
    out.u16(0x0104);
    // The sum is 4 for this field, 8 x 2 for the numbers and 256 for the order table, so a field
    // added here changes it.
    out.u32(276); // header size, counted from this field to the end of the order table
    out.u16(static_cast<unsigned>(m.orders.size()));
    out.u16(static_cast<unsigned>(m.restart));
    out.u16(static_cast<unsigned>(m.channels));
    out.u16(static_cast<unsigned>(m.patterns.size()));
    out.u16(static_cast<unsigned>(m.instruments.size()));
    out.u16(m.linear_frequencies ? 1 : 0);
    out.u16(static_cast<unsigned>(m.speed));
    out.u16(static_cast<unsigned>(m.tempo));
    // The table has 256 entries whatever the song's length; the order count above marks where the
    // used part ends.
    for (size_t i = 0; i < 256; ++i) out.u8(i < m.orders.size() ? m.orders[i] : 0);

    for (size_t i = 0; i < m.patterns.size(); ++i) {
        const std::vector<uint8_t> packed = xm_pack_pattern(m.patterns[i]);
        if (packed.size() > 0xFFFF) fail("pattern " + std::to_string(i) + " packs to over 64 KiB");
        out.u32(9);
        out.u8(0);
        out.u16(static_cast<unsigned>(m.patterns[i].rows));
        out.u16(static_cast<unsigned>(packed.size()));
        out.bytes.insert(out.bytes.end(), packed.begin(), packed.end());
    }
    for (const XmInstrument &ins : m.instruments) write_instrument(out, ins);
    return out.bytes;
}
