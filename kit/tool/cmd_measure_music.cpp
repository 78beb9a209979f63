// velmora-kit measure-music: a module rendered through the sound kit's
// offline replay, as the show plays it, and measured.
#include "kit/music.h"
#include "kit/music_measure.h"
#include "kit/tool/commands.h"
#include "music/soundkit.h"

#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Plays a module offline into memory, noting the frame at which each order begins, then measures
// the recorded samples and prints the tables. The kick and bass figures take a second route: the
// file is loaded again through libopenmpt and rendered once for each instrument with the other
// channels muted. The sound kit is driven by calls without a handle, so run starts it, drains it
// and closes it before measuring.
constexpr int kRate = 48000;
// This bounds the error of an order's start: a change is noticed at most 32 frames late, about
// 0.67 ms at 48000 Hz.
constexpr int kStep = 32; // frames rendered between two reads of the position

// Low byte first, as WAV requires: 0x1234 goes out as 34 12. Bits above the sixteenth are dropped.
void put16(std::vector<uint8_t> &out, unsigned v) {
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t((v >> 8) & 0xFF));
}
// The low half goes first, so 48000 (0xBB80) becomes 80 BB 00 00.
void put32(std::vector<uint8_t> &out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
// Leaves out the terminator, because a chunk tag is exactly four bytes.
void put_text(std::vector<uint8_t> &out, const char *text) {
    for (; *text; ++text) out.push_back(uint8_t(*text));
}

// The samples as a 16-bit stereo WAV file.
std::vector<uint8_t> wav_bytes(const std::vector<int16_t> &pcm) {
    std::vector<uint8_t> out;
    // One second of stereo is 96000 values, hence 192000 bytes.
    const uint32_t bytes = static_cast<uint32_t>(pcm.size() * 2);
    out.reserve(44 + bytes);
    put_text(out, "RIFF");
    // This size counts what follows the field itself: the 44 header bytes less the first 8, plus
    // the samples.
    put32(out, 36 + bytes);
    put_text(out, "WAVEfmt ");
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 2);
    put32(out, kRate);
    // Bytes per second: two channels of two bytes make 4 per frame, so 192000.
    put32(out, kRate * 4);
    put16(out, 4);
    put16(out, 16);
    put_text(out, "data");
    put32(out, bytes);
    for (int16_t v : pcm) put16(out, static_cast<uint16_t>(v));
    return out;
}

// The channels on which an instrument of the given name plays.
std::vector<int> channels_playing(openmpt::module &mod, const std::string &name) {
    const std::vector<std::string> names = mod.get_instrument_names();
    std::vector<int> out;
    for (int c = 0; c < mod.get_num_channels(); ++c) {
        bool plays = false;
        // Goes through the orders, not the pattern list, so a pattern that no order uses does not
        // count. The flag ends both loops at the first hit.
        for (int o = 0; o < mod.get_num_orders() && !plays; ++o) {
            const int p = mod.get_order_pattern(o);
            for (int r = 0; r < mod.get_pattern_num_rows(p) && !plays; ++r) {
                const int i = mod.get_pattern_row_channel_command(
                    p, r, c, openmpt::module::command_instrument);
                // Instrument numbers in a pattern start at 1 and 0 means none, hence the range
                // test and the index i - 1.
                plays = i > 0 && i <= static_cast<int>(names.size()) && names[i - 1] == name;
            }
        }
        if (plays) out.push_back(c);
    }
    return out;
}

// The whole song in mono with only the given channels playing.
std::vector<float> render_solo(const std::vector<uint8_t> &bytes,
                               const std::vector<int> &channels) {
    // A fresh module for each call, so mutes and play position do not carry over from one solo
    // render to the next.
    openmpt::module_ext mod(bytes);
    auto *inter =
        static_cast<openmpt::ext::interactive *>(mod.get_interface(openmpt::ext::interactive_id));
    for (int c = 0; c < mod.get_num_channels(); ++c) {
        bool keep = false;
        for (int k : channels) keep |= k == c;
        inter->set_channel_mute_status(c, !keep);
    }
    std::vector<float> out, buf(4096);
    // A read of 0 frames marks the end of the song. The last block may be short, so n samples are
    // copied and not the whole buffer.
    while (size_t n = mod.read(kRate, buf.size(), buf.data()))
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    return out;
}

// Kick and bass in the low end, each rendered alone; -1 when the module has
// no instrument of either name.
void print_kick_and_bass(const char *path) {
    std::vector<uint8_t> bytes;
    if (!read_file_bytes(path, bytes, kModuleLimit, nullptr)) return;
    openmpt::module mod(bytes);
    const std::vector<int> kick = channels_playing(mod, "kick"),
                           bass = channels_playing(mod, "bass");
    // Without both instruments the line is left out, since a zero would look like a measured
    // result.
    if (kick.empty() || bass.empty()) return;
    const LowOverlap o = low_overlap(render_solo(bytes, kick), render_solo(bytes, bass), kRate);
    std::printf("kick and bass below 150 Hz: envelope overlap %.2f, both strong in %.0f %% of "
                "the frames where either is\n",
                o.envelope, 100.0 * o.both_strong);
}

int run(const KitArgs &args);
const KitCommand kCommand = {
    "measure-music",
    "FILE.xm",
    "render a module as the sound kit plays it and measure its mix",
    "FILE is played by the demo's sound kit, offline at 48000 Hz without repeat,\n"
    "and measured: integrated loudness (EBU R128), sample and true peak, the side\n"
    "signal against the mid, the level of the last 100 ms before the last order,\n"
    "the kick and bass overlap, then loudness, peak, width and five bands per\n"
    "order and the rise of every accent over the 40 ms before it.",
    "measure-music build/data/muzo.xm --wav muzo.wav",
    {{"--wav", "OUT.wav", "also write the rendered sound as a 16-bit stereo WAV file"}},
    1,
    1,
    run};
KitCommandRegistrar reg(kCommand);

int run(const KitArgs &args) {
    const char *path = args.args[0].c_str();
    const std::string wav_path = args.value("--wav");
    const char *wav = wav_path.empty() ? nullptr : wav_path.c_str();

    if (wav && kit_refuse_output_onto_input(kCommand, wav_path, {args.args[0]})) return 1;
    MODULE module;
    if (!kit_tool_start_replay(kCommand, path, kRate, module)) return 1;

    RenderedSong song;
    song.rate = kRate;
    std::vector<int16_t> pcm, block(size_t(kStep) * 2);
    int last_order = -1;
    for (;;) {
        // The order sits above the low eight bits: 0x0305 is order 3. It is read before each
        // block, so the frames recorded so far give its start.
        const int order = soundkit_position() >> 8;
        if (soundkit_song_ended()) break;
        if (order != last_order) {
            // Two values make a frame: with 96000 values recorded, the order starts at frame
            // 48000.
            song.order_start.push_back(pcm.size() / 2);
            last_order = order;
        }
        const int got = soundkit_offline_render(block.data(), kStep);
        pcm.insert(pcm.end(), block.begin(), block.begin() + 2 * got);
        // A short block means the replay has run out; its frames were already kept above.
        if (got < kStep) break;
    }
    // Playback stops before the module it uses is freed, and the sound kit is closed last.
    soundkit_stop();
    soundkit_free_module(module);
    soundkit_close();

    song.samples.resize(pcm.size());
    // Maps -32768 to exactly -1.0 and 32767 to just under 1.0.
    for (size_t i = 0; i < pcm.size(); ++i) song.samples[i] = pcm[i] / 32768.0f;
    // The file gets the 16-bit samples as rendered, not the scaled floats.
    if (wav && !kit_tool_write(kCommand, wav_path, wav_bytes(pcm))) return 1;

    const std::vector<int> rows(MUSIC_ACCENT_ROWS.begin(), MUSIC_ACCENT_ROWS.end());
    const MusicMeasures m = measure_music(song, rows, music_order_has_accents);
    std::printf("length: %.3f s, %zu orders\n", double(song.frames()) / kRate,
                song.order_start.size());
    std::printf("integrated loudness: %.1f LUFS\n", m.integrated_lufs);
    std::printf("sample peak: %.2f dBFS\n", m.peak_dbfs);
    std::printf("true peak: %.2f dBTP\n", m.true_peak_dbtp);
    std::printf("side to mid: %.1f dB (mean over the orders that sound)\n", m.side_to_mid_db);
    std::printf("left/right correlation: %.2f\n", m.correlation);
    std::printf("last 100 ms before order %zu: %.1f dBFS peak\n", song.order_start.size() - 1,
                m.tail_dbfs);
    print_kick_and_bass(path);
    std::printf("\norder  start s   LUFS   peak  side dB   <60  60-250 250-2k  2k-6k   >6k\n");
    for (size_t o = 0; o < m.orders.size(); ++o) {
        const OrderMeasures &om = m.orders[o];
        std::printf("%5zu %8.2f %6.1f %6.1f %8.1f", o, double(song.order_start[o]) / kRate, om.lufs,
                    om.peak_dbfs, om.side_db);
        for (double b : om.bands) std::printf(" %6.2f", b);
        std::printf("\n");
    }
    std::printf("\naccent rise over the 40 ms before (full band / above 2 kHz), dB:\n");
    // Starting from infinity lets the first accent set both minima without a special case.
    double lowest = INFINITY, lowest_high = INFINITY;
    int last = -1;
    for (const AccentRise &a : m.accents) {
        // Accents of one order must be adjacent to share a heading; -1 marks the first, which
        // needs no line break before it.
        if (a.order != last) std::printf("%sorder %2d:", last < 0 ? "" : "\n", a.order);
        last = a.order;
        std::printf("  row %2d %+5.1f/%+5.1f", a.row, a.rise_db, a.high_rise_db);
        lowest = std::min(lowest, a.rise_db);
        lowest_high = std::min(lowest_high, a.high_rise_db);
    }
    std::printf("\nlowest accent rise: %+.1f dB full band, %+.1f dB above 2 kHz\n", lowest,
                lowest_high);
    return 0;
}

} // namespace
