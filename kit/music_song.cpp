// The composition. The song is written into one grid of rows (all orders end
// to end) so that echoes, fills and releases may cross order boundaries, then
// cut into one pattern per order. Harmony: one chord a bar, four bars an
// order (three in the sunset's last two); each order's plan says which parts
// play and how.
#include "kit/music.h"

#include "kit/music_synth.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

// Pitches count semitones from C-0 (A-4 is 57); the pattern note is pitch + 1.
using Pitch = int;

struct Chord {
    int root; // pitch class, 0 = C
    bool minor;
    int third() const { return (root + (minor ? 3 : 4)) % 12; }
    int fifth() const { return (root + 7) % 12; }
    bool has(int pc) const { return pc == root || pc == third() || pc == fifth(); }
};

constexpr Chord Am{9, true}, Dm{2, true}, Em{4, true};
constexpr Chord C{0, false}, F{5, false}, G{7, false}, E{4, false};
constexpr Chord Bb{10, false};  // the flat second, borrowed from the Phrygian
constexpr Chord Amaj{9, false}; // the home chord with a major third, the last chord
constexpr Chord Fs{6, false};   // F# major, the dominant of B minor

using Progression = std::array<Chord, 4>;
constexpr Progression MAIN{Am, F, C, G};     // i VI III VII
constexpr Progression LIFT{F, G, Em, Am};    // VI VII v i, leads back home
constexpr Progression BREAK{Dm, Am, F, E};   // iv i VI V, the breakdown
constexpr Progression ALT{Am, Em, F, G};     // i v VI VII
constexpr Progression RISE{Dm, Em, F, G};    // iv v VI VII, climbing
constexpr Progression DARK{Am, G, F, E};     // the descent to the dominant
constexpr Progression REHARM{F, Dm, Am, Em}; // theme A's second colouring
constexpr Progression SHADE{Dm, Am, Bb, E};  // iv i bII V, the breakdown's darker turn
// VI VII V, then the dominant of B minor: E, the dominant here, is the
// subdominant there, and the climax goes on a tone higher.
constexpr Progression TURN{F, G, E, Fs};
constexpr Progression DRIFT{Am, Dm, C, G}; // i iv III VII, under theme A's answer
// The sunset's end, three bars each: the flat second on the way to the
// dominant, then home with a major third (Am's place in the plan).
constexpr Progression DUSK{Dm, Bb, E, E};
constexpr Progression HOME{Amaj, Amaj, Amaj, Amaj};

// Melodies, one order (64 rows) each: NOTE:rows, r:rows for a rest.
// Theme A, the main tune.
const char *const A1 = "A4:4 C5:2 E5:2 A5:6 G5:2  F5:8 E5:2 D5:2 C5:4 "
                       "E5:6 D5:2 C5:4 G4:4  B4:8 C5:4 D5:4";
const char *const A2 = "A5:4 G5:2 E5:2 C5:4 E5:4  F5:6 G5:2 A5:8 "
                       "G5:4 E5:4 C5:4 E5:4  D5:6 C5:2 B4:6 r:2";
const char *const A3 = "A5:4 G5:2 F5:2 C5:4 F5:4  G5:4 F5:2 D5:2 B4:4 D5:4 "
                       "E5:4 G5:2 B5:2 A5:4 G5:4  A5:12 r:4"; // over LIFT
// Theme B, the climax riff in a 3-3-2 rhythm.
const char *const B1 = "C6:3 B5:3 A5:2 E5:4 A5:2 B5:2  C6:3 B5:3 A5:2 F5:4 A5:2 C6:2 "
                       "E6:3 D6:3 C6:2 G5:4 C6:2 D6:2  D6:6 B5:2 G5:4 A5:2 B5:2";
const char *const B2 = "C6:3 B5:3 A5:2 E5:4 A5:2 B5:2  C6:3 B5:3 A5:2 F5:4 A5:2 C6:2 "
                       "E6:3 D6:3 C6:2 G5:4 C6:2 D6:2  D6:3 C6:3 B5:2 G5:8";
// Theme B a third higher, for the climax's third time.
const char *const B4 = "E6:3 D6:3 C6:2 A5:4 C6:2 E6:2  F6:3 E6:3 C6:2 A5:4 C6:2 F6:2 "
                       "G6:3 F6:3 E6:2 C6:4 E6:2 G6:2  G6:6 F6:2 D6:4 B5:2 D6:2";
const char *const B3 = "C6:3 A5:3 F5:2 A5:4 C6:2 D6:2  D6:3 B5:3 G5:2 B5:4 D6:2 E6:2 "
                       "E6:3 D6:3 B5:2 G5:4 B5:2 D6:2  E6:8 C6:4 A5:4"; // over LIFT
// The same over TURN: the third bar's G sharpened to E's third, the last
// bar on F#'s.
const char *const B5 = "C6:3 A5:3 F5:2 A5:4 C6:2 D6:2  D6:3 B5:3 G5:2 B5:4 D6:2 E6:2 "
                       "E6:3 D6:3 B5:2 G#5:4 B5:2 D6:2  C#6:4 A#5:4 C#6:4 E6:4";
// Theme C, the breakdown (over BREAK).
const char *const C1 = "F5:6 E5:2 D5:8  C5:6 D5:2 E5:8  A5:6 G5:2 F5:4 E5:4  E5:4 G#4:4 B4:8";
// Theme C's first half over SHADE: the third bar on the flat second.
const char *const C3 = "F5:6 E5:2 D5:8  C5:6 D5:2 E5:8  Bb5:6 A5:2 F5:4 D5:4  E5:4 G#4:4 B4:8";
const char *const C2 = "A5:8 F5:4 D5:4  E5:8 C5:4 A4:4  C5:4 F5:4 A5:4 C6:4  B5:8 G#5:8";
// Theme D, the slow tune of the sunset.
const char *const D1 = "E5:12 D5:2 C5:2  C5:12 A4:4  G4:8 C5:4 E5:4  D5:16";
// Over DUSK (three bars): up to the flat second's B-flat, then a fourth
// held over the dominant that falls to the leading tone.
const char *const D3 = "F5:8 E5:4 D5:4  D5:8 F5:4 Bb5:4  B5:4 A5:6 G#5:6";
// The last chord: the home note, let go before the fade ends.
const char *const D4 = "A5:20 r:14";
// The intro's bell tune.
const char *const I1 = "E5:6 A5:6 B5:4  C6:6 A5:6 F5:4  G5:6 E5:6 C5:4  D5:6 B4:6 G4:4";

// Rhythm parts, combined as flags.
enum : unsigned {
    KICK = 1,       // four on the floor
    HATS = 2,       // closed sixteenths, open on the off-beats
    CLAP = 4,       // on beats two and four
    GHOST = 8,      // extra snare touches and busier hats
    KICK_LATE = 16, // kick in the last two bars only
    BUILD = 32,     // snare roll rising over the whole order
    RIDE = 64,      // ride on the off-beats
    BREAKS = 128,   // the climax groove: a syncopated kick, snare under the clap
    TOMS = 256,     // the fill bar on toms instead of the snare
    SUB = 512,      // a sine on the bass's root, swelling between the kicks
    CHOPS = 1024,   // short chords on the off-beats, hard left and right
    GAP = 2048,     // the last beat empty but for the riser: the breath before the drop
};

struct Plan {
    Progression chords;
    int key;   // semitones above A minor
    int level; // percent: every volume of the order is scaled by it
    unsigned drums;
    int bass;         // 0 none, 1 held roots, 2 off-beat eighths, 3 rolling sixteenths
    int arp;          // 0 none, 1 eighths, 2 sixteenths
    int pad;          // pad volume, 0 for none
    const char *lead; // melody or nullptr
    int lead_volume;
    int counter;      // counter-melody volume, 0 for none
    const char *bell; // bell tune on the stab channel, or nullptr
    bool fill;        // fill in the last bar
    bool riser;       // noise sweep (whole order with BUILD, else the second half)
    bool crash;       // crash on the first row
    bool boom;        // soft kick and crash on the first row (the intro's dips)
};

constexpr unsigned GROOVE = KICK | HATS | CLAP;
constexpr unsigned FULL = KICK | HATS | CLAP | GHOST;
constexpr unsigned CLIMAX = KICK | HATS | CLAP | GHOST | RIDE | BREAKS;
constexpr unsigned DROP = CLIMAX | SUB | CHOPS; // the climax's first entry

// One plan per order 0..36; order 37, where the show ends, stays silent.
// Columns: chords, key, level, drums, bass, arp, pad, lead, lead volume,
// counter, bell, fill, riser, crash, boom.
const Plan PLANS[37] = {
    // scene 1: intro, sparse and growing
    {MAIN, 0, 70, 0, 0, 0, 26, nullptr, 0, 0, I1, false, false, false, false},
    {MAIN, 0, 78, 0, 1, 0, 30, nullptr, 0, 0, I1, false, false, false, true},
    {ALT, 0, 84, HATS, 1, 1, 32, nullptr, 0, 0, nullptr, false, false, false, true},
    {RISE, 0, 88, HATS | KICK_LATE, 1, 2, 32, nullptr, 0, 0, nullptr, true, true, false, true},
    // scene 2: the groove
    {MAIN, 0, 100, KICK | HATS, 2, 1, 30, nullptr, 0, 0, nullptr, false, false, true, false},
    {MAIN, 0, 100, KICK | HATS, 2, 2, 30, nullptr, 0, 0, I1, false, false, false, false},
    {ALT, 0, 102, GROOVE, 2, 2, 30, nullptr, 0, 0, nullptr, false, false, false, false},
    {LIFT, 0, 102, GROOVE, 2, 2, 32, nullptr, 0, 0, nullptr, true, true, false, false},
    // scene 3: accents arrive, then the lead
    {ALT, 0, 102, GROOVE, 2, 2, 28, nullptr, 0, 0, nullptr, false, false, true, false},
    {RISE, 0, 102, GROOVE, 3, 2, 28, nullptr, 0, 0, nullptr, false, false, false, false},
    {MAIN, 0, 102, GROOVE, 3, 1, 28, A1, 50, 0, nullptr, false, false, false, false},
    {LIFT, 0, 102, GROOVE, 3, 1, 28, A3, 50, 0, nullptr, true, false, false, false},
    // scene 4: theme A in full, the second time over new chords
    {MAIN, 0, 102, FULL, 3, 2, 28, A1, 54, 0, nullptr, false, false, true, false},
    {DRIFT, 0, 102, FULL, 3, 2, 28, A2, 54, 0, nullptr, false, false, false, false},
    {REHARM, 0, 102, FULL, 3, 2, 28, A1, 54, 0, nullptr, false, false, false, false},
    {LIFT, 0, 102, FULL, 3, 2, 28, A3, 54, 0, nullptr, true, true, false, false},
    // scene 5: first peak
    {MAIN, 0, 102, FULL, 3, 2, 32, B1, 56, 0, nullptr, false, false, true, false},
    {LIFT, 0, 102, FULL, 3, 2, 32, B3, 56, 0, nullptr, true, false, false, false},
    // scene 6: breakdown, no drums, quiet
    {SHADE, 0, 60, 0, 1, 1, 34, C3, 44, 0, nullptr, false, false, true, false},
    {BREAK, 0, 62, 0, 1, 2, 34, C2, 46, 0, nullptr, false, true, false, false},
    // scene 7: the build, in a darker harmony
    {DARK, 0, 90, KICK, 2, 2, 30, nullptr, 0, 0, nullptr, false, false, true, false},
    {DARK, 0, 94, KICK | HATS, 2, 2, 30, nullptr, 0, 30, nullptr, false, false, false, false},
    {RISE, 0, 98, GROOVE, 3, 2, 30, nullptr, 0, 32, nullptr, false, false, false, false},
    {LIFT, 0, 102, KICK | HATS | BUILD | GAP, 3, 2, 30, nullptr, 0, 0, nullptr, false, true, false,
     false},
    // scene 8: the drop, theme B with a counter-melody, new drums, the sub
    // and the chops
    {MAIN, 0, 100, DROP, 3, 2, 32, B1, 56, 34, nullptr, false, false, true, false},
    {MAIN, 0, 100, DROP, 3, 2, 32, B2, 56, 34, nullptr, false, false, false, false},
    {DRIFT, 0, 100, DROP, 3, 2, 32, B4, 54, 34, nullptr, false, false, false, false},
    {TURN, 0, 100, DROP | TOMS, 3, 2, 32, B5, 56, 34, nullptr, true, true, false, false},
    // scene 9: the last climax, theme A a tone higher
    {MAIN, 2, 112, CLIMAX, 3, 2, 32, A1, 58, 36, nullptr, false, false, true, false},
    {DRIFT, 2, 112, CLIMAX, 3, 2, 32, A2, 58, 36, nullptr, false, false, false, false},
    {REHARM, 2, 112, CLIMAX, 3, 2, 32, A1, 58, 36, nullptr, false, false, false, false},
    {LIFT, 2, 112, CLIMAX | TOMS, 3, 2, 32, A3, 58, 36, nullptr, true, true, false, false},
    // scene 10: winding down, still in the higher key
    {MAIN, 2, 100, KICK | HATS, 2, 1, 30, A1, 46, 0, nullptr, false, false, true, false},
    {DRIFT, 2, 94, KICK, 1, 1, 30, A2, 44, 0, nullptr, false, false, false, false},
    // scene 11: the sunset, the slow tune, home again, the last chord major
    {MAIN, 0, 84, 0, 1, 0, 32, D1, 44, 0, I1, false, false, false, true},
    {DUSK, 0, 82, 0, 1, 0, 32, D3, 42, 0, nullptr, false, false, false, false},
    {HOME, 0, 80, 0, 1, 0, 30, D4, 40, 0, nullptr, false, false, false, false},
};

struct NoteEvent {
    int start, length; // rows within the order
    Pitch pitch;       // -1 for a rest
};

Pitch parse_pitch(const std::string &s) {
    static const int letter[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (s.size() < 2 || s[0] < 'A' || s[0] > 'G') throw std::logic_error("bad note " + s);
    int pc = letter[s[0] - 'A'];
    size_t i = 1;
    if (s[i] == '#')
        ++pc, ++i;
    else if (s[i] == 'b')
        --pc, ++i;
    return pc + 12 * std::atoi(s.c_str() + i);
}

// Parses a melody; its lengths must add up to the rows of its order.
std::vector<NoteEvent> parse_melody(const char *text, int rows) {
    std::vector<NoteEvent> events;
    const std::string s = text;
    int row = 0;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == ' ') {
            ++i;
            continue;
        }
        const size_t end = s.find(' ', i);
        const std::string token =
            s.substr(i, end == std::string::npos ? std::string::npos : end - i);
        i = end == std::string::npos ? s.size() : end;
        const size_t colon = token.find(':');
        if (colon == std::string::npos) throw std::logic_error("bad melody token " + token);
        const std::string name = token.substr(0, colon);
        const int length = std::atoi(token.c_str() + colon + 1);
        events.push_back({row, length, name == "r" ? -1 : parse_pitch(name)});
        row += length;
    }
    if (row != rows)
        throw std::logic_error("melody is not " + std::to_string(rows) + " rows: " + text);
    return events;
}

uint8_t note_of(Pitch p) { return static_cast<uint8_t>(p + 1); }

// The song as one grid of rows.
class Grid {
  public:
    explicit Grid(int rows) : rows_(rows), cells_(static_cast<size_t>(rows) * CH_COUNT) {}
    int rows() const { return rows_; }
    XmCell &at(int row, int ch) { return cells_[static_cast<size_t>(row) * CH_COUNT + ch]; }

    // The level of the order being written, in percent of every volume.
    void set_level(int percent) { level_ = percent; }
    uint8_t volume(int v) const { return xm_volume((v * level_ + 50) / 100); }

    // A note; rows past the end of the song are dropped.
    void note(int row, int ch, uint8_t note, uint8_t instrument, int volume, uint8_t effect = 0,
              uint8_t param = 0) {
        if (row < 0 || row >= rows_) return;
        XmCell &c = at(row, ch);
        c.note = note;
        c.instrument = instrument;
        c.volume = this->volume(volume);
        c.effect = effect;
        c.param = param;
    }
    // Key-off, unless a note already starts there.
    void off(int row, int ch) {
        if (row < 0 || row >= rows_) return;
        XmCell &c = at(row, ch);
        if (c.note == XM_NO_NOTE) c = XmCell{XM_KEY_OFF, 0, 0, 0, 0};
    }

  private:
    int rows_;
    int level_ = 100;
    std::vector<XmCell> cells_;
};

// Pad voicing nearest the previous one: each chord tone in G3..D5, at most an
// octave from lowest to highest, least total movement.
std::array<Pitch, 3> voice_chord(const Chord &c, const std::array<Pitch, 3> &prev) {
    std::array<Pitch, 3> best{};
    int best_cost = 1 << 30;
    const int pcs[3] = {c.root, c.third(), c.fifth()};
    for (Pitch a = 43; a <= 62; ++a) {
        if (a % 12 != pcs[0] && a % 12 != pcs[1] && a % 12 != pcs[2]) continue;
        for (Pitch b = a + 1; b <= 62; ++b) {
            if (!c.has(b % 12) || b % 12 == a % 12) continue;
            for (Pitch d = b + 1; d <= std::min(62, a + 12); ++d) {
                if (!c.has(d % 12) || d % 12 == a % 12 || d % 12 == b % 12) continue;
                const int cost =
                    std::abs(a - prev[0]) + std::abs(b - prev[1]) + std::abs(d - prev[2]);
                if (cost < best_cost) {
                    best_cost = cost;
                    best = {a, b, d};
                }
            }
        }
    }
    return best;
}

// Chord tones upwards from E-4, for arpeggios.
std::array<Pitch, 6> arp_ladder(const Chord &c) {
    std::array<Pitch, 6> out{};
    Pitch p = 52;
    for (int n = 0; n < 6; ++p)
        if (c.has(p % 12)) out[n++] = p;
    return out;
}

// Root in F-4..E-5, for the stabs.
Pitch stab_root(const Chord &c) { return c.root + 48 >= 53 ? c.root + 48 : c.root + 60; }

// Bass root in F-1..E-2.
Pitch bass_root(const Chord &c) { return c.root <= 4 ? c.root + 24 : c.root + 12; }

// Sub root in E-1..D#-2 (41 to 78 Hz).
Pitch sub_root(const Chord &c) { return 16 + (c.root + 8) % 12; }

Chord transposed(const Chord &c, int key) { return {(c.root + key) % 12, c.minor}; }

// Pad channel of a set (0, 1), a voice (0..2) and a side (0 left, 1 right).
int pad_channel(int set, int voice, int side) { return CH_PAD + 6 * set + 2 * voice + side; }

class Composer {
  public:
    Composer() : grid_(music_order_first_row(MUSIC_ORDERS)) {}

    Grid compose() {
        for (int order = 0; order < MUSIC_ORDERS - 1; ++order) write_order(order, PLANS[order]);
        write_ending(music_order_first_row(MUSIC_ORDERS - 2), music_order_rows(MUSIC_ORDERS - 2));
        return grid_;
    }

  private:
    Grid grid_;
    // Pads: which set of channels sounds, its chord, and its voicing.
    int pad_set_ = 0;
    bool pad_on_ = false;
    Chord pad_chord_{Am};
    std::array<Pitch, 3> voicing_{45, 48, 52};
    int echo_pan_ = 0;
    Pitch counter_prev_ = 60;
    int rows_ = MUSIC_ROWS; // rows of the order being written

    void write_order(int order, const Plan &plan) {
        const int base = music_order_first_row(order);
        rows_ = music_order_rows(order);
        grid_.set_level(plan.level);
        Progression chords = plan.chords;
        for (Chord &c : chords) c = transposed(c, plan.key);
        for (int bar = 0; bar < rows_ / 16; ++bar) {
            const int row0 = base + 16 * bar;
            const Chord &chord = chords[bar];
            write_pad(row0, chord, plan.pad);
            if ((plan.drums & KICK) || ((plan.drums & KICK_LATE) && bar >= 2))
                duck_pad(row0, plan.pad);
            write_bass(row0, chord, plan.bass, plan.drums, bar, plan.fill);
            write_arp(row0, chord, plan.arp, (plan.drums & CHOPS) != 0);
            write_drums(row0, bar, plan);
            if (plan.drums & SUB) write_sub(row0, chord);
            if (plan.drums & CHOPS)
                write_chops(row0, bar, chord, music_order_has_accents(order),
                            plan.fill && bar == 3);
        }
        if (plan.lead) {
            write_lead(base, plan.lead, plan.lead_volume, plan.key, (plan.drums & CHOPS) != 0);
        } else {
            grid_.off(base, CH_LEAD);
            grid_.off(base, CH_LEAD_B);
            grid_.off(base + 3, CH_ECHO);
        }
        if (plan.counter)
            write_counter(base, chords, plan.key, plan.counter, (plan.drums & CHOPS) ? 0x20 : 0x48,
                          PLANS[std::min(order + 1, MUSIC_ORDERS - 2)]);
        else
            grid_.off(base, CH_COUNTER);
        if (music_order_has_accents(order)) {
            if (plan.bell) throw std::logic_error("a bell tune would cover the accents");
            write_accents(base, plan, chords);
        }
        if (plan.bell) write_bell(base, plan.bell);
        if (plan.riser) write_riser(base, (plan.drums & BUILD) != 0);
        if (plan.crash) grid_.note(base, CH_CRASH, DRUM_NOTE, INS_CRASH, 44);
        // The drop lands with the accents' full-band hit.
        if (plan.crash && (plan.drums & SUB)) grid_.note(base, CH_HIT, DRUM_NOTE, INS_HIT, 44);
        if (plan.drums & GAP) write_gap(base + rows_ - 4);
        if (plan.boom) {
            grid_.note(base, CH_KICK, DRUM_NOTE, INS_KICK, 44);
            grid_.note(base, CH_CRASH, DRUM_NOTE, INS_CRASH, 22);
        }
    }

    // From `row` to the end of the order only the riser sounds; the pad is
    // let go and struck again with the next order.
    void write_gap(int row) {
        for (int r = row; r < row + 4; ++r)
            for (int ch : {CH_KICK, CH_SNARE, CH_HATS, CH_TOM, CH_RIDE, CH_ARP, CH_BASS})
                grid_.at(r, ch) = XmCell{};
        for (int ch : {CH_BASS, CH_ARP}) grid_.off(row, ch);
        if (pad_on_) pad_off(row);
        pad_on_ = false;
    }

    void pad_off(int row) {
        for (int v = 0; v < 3; ++v)
            for (int side = 0; side < 2; ++side) grid_.off(row, pad_channel(pad_set_, v, side));
    }

    // Each voice of the chord sounds twice, one take on each side.
    void write_pad(int row0, const Chord &chord, int volume) {
        if (volume == 0) {
            if (pad_on_) pad_off(row0);
            pad_on_ = false;
            return;
        }
        const bool same =
            pad_on_ && chord.root == pad_chord_.root && chord.minor == pad_chord_.minor;
        if (same) return; // the chord goes on sounding
        if (pad_on_) {
            pad_off(row0);
            pad_set_ ^= 1;
        }
        voicing_ = voice_chord(chord, voicing_);
        static const uint8_t pans[2][3] = {{0x30, 0x10, 0x20}, {0xD0, 0xF0, 0xE0}};
        for (int v = 0; v < 3; ++v)
            for (int side = 0; side < 2; ++side)
                grid_.note(row0, pad_channel(pad_set_, v, side), note_of(voicing_[v]),
                           side ? INS_PAD_B : INS_PAD, volume, 0x08, pans[side][v]);
        pad_on_ = true;
        pad_chord_ = chord;
    }

    // The pad dips on every kick and swells back within the beat, so that
    // the groove breathes.
    void duck_pad(int row0, int volume) {
        if (!pad_on_) return;
        static const int percent[4] = {45, 70, 90, 100};
        for (int r = 0; r < 16; ++r)
            for (int v = 0; v < 3; ++v)
                for (int side = 0; side < 2; ++side) {
                    XmCell &c = grid_.at(row0 + r, pad_channel(pad_set_, v, side));
                    if (c.note != XM_KEY_OFF)
                        c.volume = grid_.volume(volume * percent[r % 4] / 100);
                }
    }

    void write_bass(int row0, const Chord &chord, int style, unsigned drums, int bar, bool fill) {
        const Pitch root = bass_root(chord);
        const uint8_t vol = 58;
        switch (style) {
        case 0:
            return;
        case 1: // held root, released before the next bar
            grid_.note(row0, CH_BASS, note_of(root), INS_BASS, vol);
            grid_.off(row0 + 15, CH_BASS);
            return;
        case 2: // off-beat eighths, the fifth at the end of the bar
            for (int r = 2; r < 16; r += 4) {
                const Pitch p = r == 14 && bar % 2 == 1 ? root + 7 : root;
                grid_.note(row0 + r, CH_BASS, note_of(p), INS_BASS, vol);
                grid_.off(row0 + r + 2, CH_BASS);
            }
            if (!(drums & KICK)) grid_.note(row0, CH_BASS, note_of(root), INS_BASS, vol - 8);
            return;
        default: // rolling sixteenths between the kicks, an octave lift on the last
            for (int r = 0; r < 16; ++r) {
                if (r % 4 == 0 || ((drums & BREAKS) && r == 10 && bar % 2)) {
                    grid_.off(row0 + r, CH_BASS);
                    continue;
                }
                Pitch p = r % 4 == 3 ? root + 12 : root;
                if (fill && bar == 3 && r >= 12) p = root + 7;
                grid_.note(row0 + r, CH_BASS, note_of(p), INS_BASS, r % 4 == 1 ? vol : vol - 10);
            }
            return;
        }
    }

    // Wide: the sides further apart (in the drop).
    void write_arp(int row0, const Chord &chord, int style, bool wide) {
        if (style == 0) return;
        static const int pattern[16] = {0, 1, 2, 1, 3, 2, 4, 2, 0, 1, 2, 1, 3, 2, 4, 3};
        const std::array<Pitch, 6> ladder = arp_ladder(chord);
        const int step = style == 1 ? 2 : 1;
        for (int r = 0; r < 16; r += step) {
            const int vol = (r % 4 == 0 ? 30 : 22) + (style == 1 ? 4 : 0);
            // The arpeggio wanders across the stereo field, one side per beat.
            const uint8_t pan = (r / 4) % 2 ? (wide ? 0x10 : 0x40) : (wide ? 0xF0 : 0xC0);
            grid_.note(row0 + r, CH_ARP, note_of(ladder[pattern[r]]), INS_PLUCK, vol, 0x08, pan);
        }
    }

    void write_drums(int row0, int bar, const Plan &plan) {
        const unsigned d = plan.drums;
        const bool fill_bar = plan.fill && bar == 3;
        if ((d & KICK) || ((d & KICK_LATE) && bar >= 2)) {
            for (int r = 0; r < 16; r += 4) grid_.note(row0 + r, CH_KICK, DRUM_NOTE, INS_KICK, 60);
            if ((d & BREAKS) && bar % 2) grid_.note(row0 + 10, CH_KICK, DRUM_NOTE, INS_KICK, 48);
        }
        if (d & HATS) {
            for (int r = 0; r < 16; ++r) {
                if (r % 4 == 2) {
                    grid_.note(row0 + r, CH_HATS, DRUM_NOTE, INS_HAT_OPEN, (d & KICK) ? 34 : 28,
                               0x08, 0x98);
                } else {
                    const int vol = (r % 2 ? 24 : 34) + ((d & GHOST) ? 6 : 0);
                    if ((d & KICK) || r % 2 == 0)
                        grid_.note(row0 + r, CH_HATS, DRUM_NOTE, INS_HAT_CLOSED, vol, 0x08,
                                   r % 2 ? 0x58 : 0x78);
                }
            }
        }
        if (d & RIDE)
            for (int r = 2; r < 16; r += 4)
                grid_.note(row0 + r, CH_RIDE, DRUM_NOTE, INS_RIDE, 26, 0x08, 0x50);
        if ((d & CLAP) && !fill_bar) {
            grid_.note(row0 + 4, CH_SNARE, DRUM_NOTE, INS_CLAP, 46, 0x08, 0x78);
            grid_.note(row0 + 12, CH_SNARE, DRUM_NOTE, INS_CLAP, 46, 0x08, 0x88);
            if (d & BREAKS) { // the snare under the clap, ghost notes around it
                grid_.note(row0 + 4, CH_TOM, DRUM_NOTE, INS_SNARE, 30);
                grid_.note(row0 + 12, CH_TOM, DRUM_NOTE, INS_SNARE, 30);
                grid_.note(row0 + 9, CH_TOM, DRUM_NOTE, INS_SNARE, 12);
            }
            if (d & GHOST) {
                grid_.note(row0 + 7, CH_SNARE, DRUM_NOTE, INS_SNARE, 12);
                grid_.note(row0 + 14, CH_SNARE, DRUM_NOTE, INS_SNARE, 16);
            }
        }
        if (fill_bar && (d & TOMS)) { // snare eighths, then the toms down the kit
            static const int steps[8] = {7, 7, 4, 4, 0, 0, -5, -5};
            for (int r = 0; r < 8; r += 2)
                grid_.note(row0 + r, CH_SNARE, DRUM_NOTE, INS_SNARE, 28 + 2 * r);
            for (int r = 8; r < 16; ++r)
                grid_.note(row0 + r, CH_TOM, static_cast<uint8_t>(DRUM_NOTE + steps[r - 8]),
                           INS_TOM, 30 + r, 0x08, static_cast<uint8_t>(0xC0 - 0x10 * (r - 8)));
        } else if (fill_bar) { // eighths, then sixteenths, getting louder
            for (int r = 0; r < 16; ++r) {
                if (r < 8 && r % 2) continue;
                grid_.note(row0 + r, CH_SNARE, DRUM_NOTE, INS_SNARE, 24 + 2 * r);
            }
        }
        if (d & BUILD) { // quarters, eighths, sixteenths: a roll into the climax
            const int step = bar < 2 ? 4 >> bar : 1;
            for (int r = 0; r < 16; r += step)
                grid_.note(row0 + r, CH_SNARE, DRUM_NOTE, INS_SNARE, 18 + 8 * bar + r / 2);
        }
    }

    // An accent: the chord stabbed on both sides, a full-band hit under it,
    // and the clap where the drums play.
    void write_accents(int base, const Plan &plan, const Progression &chords) {
        // Softer where no lead fills the mix, so they stand out by as much.
        const int stab = plan.lead ? 50 : 40;
        for (int r : MUSIC_ACCENT_ROWS) {
            // A breath on the row before: the pads dip, the hats and the
            // arpeggio leave it out, so the accent lands in a gap.
            const int before = base + r - 1;
            for (int ch = CH_PAD; ch < CH_PAD + 12; ++ch) {
                XmCell &c = grid_.at(before, ch);
                if (c.note == XM_NO_NOTE && c.volume) c.volume = grid_.volume(plan.pad / 4);
                XmCell &at = grid_.at(before + 1, ch);
                if (at.note == XM_NO_NOTE && at.volume) at.volume = grid_.volume(plan.pad);
            }
            for (int ch : {CH_HATS, CH_ARP}) grid_.at(before, ch) = XmCell{};
            for (int ch : {CH_LEAD, CH_LEAD_B, CH_ECHO, CH_COUNTER}) {
                XmCell &c = grid_.at(before, ch);
                const bool starts = c.note != XM_NO_NOTE && c.note != XM_KEY_OFF && c.volume;
                const int v = starts ? c.volume - 0x10 : sounding_volume(before, ch);
                if ((c.note != XM_NO_NOTE && !starts) || v <= 0) continue;
                c.volume = xm_volume(v * 45 / 100);
                XmCell &at = grid_.at(before + 1, ch);
                if (at.note == XM_NO_NOTE && !at.volume) at.volume = xm_volume(v);
            }
            XmCell &bass = grid_.at(before, CH_BASS);
            if (bass.instrument) bass.volume = grid_.volume(24);
            // The kick gives way to the accent's own thump.
            XmCell &kick = grid_.at(base + r, CH_KICK);
            if (kick.instrument) kick.volume = grid_.volume(40);
            const Chord &chord = chords[r / 16];
            const uint8_t note = note_of(stab_root(chord));
            // The chord a tick after the hit's crack (each take keeps its
            // own side by its sample's panning).
            grid_.note(base + r, CH_STAB, note, chord.minor ? INS_STAB_MINOR : INS_STAB_MAJOR, stab,
                       0x0E, 0xD1);
            grid_.note(base + r, CH_STAB_B, note, chord.minor ? INS_STAB_MINOR_B : INS_STAB_MAJOR_B,
                       stab, 0x0E, 0xD1);
            grid_.note(base + r, CH_HIT, DRUM_NOTE, INS_HIT, stab * 21 / 25);
            // The sub swells from the accent instead of around it.
            if (plan.drums & SUB) {
                for (int b = 1; b <= 3; ++b) grid_.at(base + r - b, CH_SUB) = XmCell{};
                for (int b = 1; b <= 2; ++b) grid_.at(base + r + b, CH_SUB) = XmCell{};
                grid_.note(base + r, CH_SUB, note_of(sub_root(chord)), INS_SUB, 60);
            }
            if (plan.drums & CLAP) grid_.note(base + r, CH_SNARE, DRUM_NOTE, INS_CLAP, 52);
        }
    }

    // The volume a channel sounds at just before a row: that of its last
    // note or volume change, 0 after a key-off, -1 when nothing played.
    int sounding_volume(int row, int ch) {
        for (int r = row - 1; r >= 0; --r) {
            const XmCell &c = grid_.at(r, ch);
            if (c.note == XM_KEY_OFF) return 0;
            if (c.volume) return c.volume - 0x10;
            if (c.note != XM_NO_NOTE) return 64;
        }
        return -1;
    }

    // Wide: the two takes further apart (in the drop).
    void write_lead(int base, const char *melody, int volume, int key, bool wide) {
        const uint8_t left = wide ? 0x18 : 0x60, right = wide ? 0xE8 : 0xA0;
        for (const NoteEvent &e : parse_melody(melody, rows_)) {
            const int row = base + e.start;
            if (e.pitch < 0) {
                grid_.off(row, CH_LEAD);
                grid_.off(row, CH_LEAD_B);
                grid_.off(row + 3, CH_ECHO);
                continue;
            }
            const uint8_t note = note_of(e.pitch + key);
            grid_.note(row, CH_LEAD, note, INS_LEAD, volume, 0x08, left);
            grid_.note(row, CH_LEAD_B, note, INS_LEAD_B, volume * 4 / 5, 0x08, right);
            // A dotted-eighth echo, alternating sides.
            echo_pan_ ^= 1;
            grid_.note(row + 3, CH_ECHO, note, INS_LEAD, volume * 2 / 5, 0x08,
                       echo_pan_ ? 0x20 : 0xE0);
        }
    }

    // The counter-melody: the chords' guide tones in half notes, a second
    // chord tone and a scale step that leads into the next bar (the last bar
    // into the next order's first chord, in that order's key); left of
    // centre, further left in the drop.
    void write_counter(int base, const Progression &chords, int key, int volume, uint8_t pan,
                       const Plan &next_plan) {
        const Chord next_first = transposed(next_plan.chords[0], next_plan.key);
        const Pitch low = 52, high = 67; // E-4 to G-5
        auto nearest = [&](const Chord &c, Pitch from, Pitch avoid, bool prefer_third) {
            Pitch best = from;
            int best_cost = 1 << 30;
            for (Pitch p = low; p <= high; ++p) {
                if (!c.has(p % 12) || p == avoid) continue;
                const int cost = 2 * std::abs(p - from) + (prefer_third && p % 12 != c.third());
                if (cost < best_cost) best_cost = cost, best = p;
            }
            return best;
        };
        for (int bar = 0; bar < 4; ++bar) {
            const Chord &c = chords[bar];
            const Chord &next = bar < 3 ? chords[bar + 1] : next_first;
            const int scale_key = bar < 3 ? key : next_plan.key;
            const Pitch first = nearest(c, counter_prev_, -1, true);
            const Pitch second = nearest(c, first + (bar % 2 ? -2 : 2), first, false);
            const Pitch target = nearest(next, second, -1, true);
            // The scale of the key (natural minor, raised seventh over a major
            // dominant).
            auto in_scale = [&](Pitch p) {
                const int d = ((p - 9 - scale_key) % 12 + 12) % 12;
                if (c.has(p % 12)) return true;
                if (d == 10 && c.has((p + 1) % 12)) return false;
                return d == 0 || d == 2 || d == 3 || d == 5 || d == 7 || d == 8 || d == 10;
            };
            // The scale tone next to the next bar's note, on the side this
            // bar comes from (the other side when that is where it stands).
            auto above = [&](Pitch p) {
                while (!in_scale(++p)) {
                }
                return p;
            };
            auto below = [&](Pitch p) {
                while (!in_scale(--p)) {
                }
                return p;
            };
            Pitch step = target >= second ? below(target) : above(target);
            if (step == second) step = target >= second ? above(target) : below(target);
            if (step > high) step = below(target);
            if (step < low) step = above(target);
            const int row0 = base + 16 * bar;
            grid_.note(row0, CH_COUNTER, note_of(first), INS_COUNTER, volume, 0x08, pan);
            grid_.note(row0 + 8, CH_COUNTER, note_of(second), INS_COUNTER, volume - 4, 0x08, pan);
            grid_.note(row0 + 12, CH_COUNTER, note_of(step), INS_COUNTER, volume - 6, 0x08, pan);
            counter_prev_ = step;
        }
        grid_.off(base + rows_, CH_COUNTER);
    }

    void write_bell(int base, const char *melody) {
        for (const NoteEvent &e : parse_melody(melody, rows_))
            if (e.pitch >= 0)
                grid_.note(base + e.start, CH_STAB, note_of(e.pitch), INS_BELL, 36, 0x08, 0x98);
    }

    void write_riser(int base, bool whole_order) {
        const int start = whole_order ? 0 : 32;
        const int rows = rows_ - start;
        grid_.note(base + start, CH_FX, whole_order ? xm_note(2, 0) : xm_note(3, 0), INS_SWEEP, 4,
                   0x01, 0x02);
        for (int r = 1; r < rows; ++r) {
            XmCell &c = grid_.at(base + start + r, CH_FX);
            c.volume = grid_.volume(4 + 30 * r / rows);
            c.effect = 0x01; // portamento up, 2/16 semitone a tick
            c.param = 0x02;
        }
        grid_.off(base + rows_, CH_FX);
    }

    // The ending, in the last order that sounds: the home chord on its first
    // row, struck with a soft low thump and bells (the lead's last note is
    // let go at row 20 by its melody); pad and bass fade evenly by fine
    // volume slides until four rows before the order ends, where every
    // channel is let go and set to volume 0, before the show ends with the
    // next order.
    void write_ending(int base, int rows) {
        const int chord_row = base, fade_from = base + 2, end = base + rows - 4;
        grid_.note(chord_row, CH_KICK, DRUM_NOTE, INS_KICK, 40);
        grid_.note(chord_row, CH_CRASH, DRUM_NOTE, INS_CRASH, 24);
        grid_.note(chord_row, CH_STAB, note_of(parse_pitch("A5")), INS_BELL, 40, 0x08, 0x60);
        grid_.note(chord_row + 4, CH_ARP, note_of(parse_pitch("E5")), INS_BELL, 30, 0x08, 0xA0);
        grid_.note(chord_row + 8, CH_FX, note_of(parse_pitch("C#6")), INS_BELL, 26, 0x08, 0x40);
        // The bass holds the root from the chord to the end.
        for (int r = chord_row + 1; r < base + rows; ++r) grid_.at(r, CH_BASS) = XmCell{};
        std::vector<int> fading = {CH_BASS};
        for (int v = 0; v < 3; ++v)
            for (int side = 0; side < 2; ++side) fading.push_back(pad_channel(pad_set_, v, side));
        // Fine slides down spread evenly, reaching 0 two rows before the end.
        const int span = end - 2 - fade_from;
        for (int ch : fading) {
            const int from = std::max(sounding_volume(fade_from, ch), 0);
            for (int i = 0; i < span; ++i) {
                const int step = (i + 1) * from / span - i * from / span;
                XmCell &c = grid_.at(fade_from + i, ch);
                if (step > 0 && c.note == XM_NO_NOTE && !c.effect)
                    c.effect = 0x0E, c.param = static_cast<uint8_t>(0xB0 | std::min(step, 15));
            }
        }
        for (int ch = 0; ch < CH_COUNT; ++ch) {
            grid_.off(end, ch);
            grid_.at(end, ch).volume = xm_volume(0);
        }
    }

    // The sub: the bass's root as a sine in E-1..D#-2, a short swell after
    // each kick that is over before the next (the instrument's envelope).
    void write_sub(int row0, const Chord &chord) {
        const uint8_t note = note_of(sub_root(chord));
        for (int r = 1; r < 16; r += 4) grid_.note(row0 + r, CH_SUB, note, INS_SUB, 60);
    }

    // The chops: the chord on every off-beat eighth, one take hard left and
    // one hard right; around an accent and under the toms of a fill they
    // leave room.
    void write_chops(int row0, int bar, const Chord &chord, bool accents, bool fill) {
        const uint8_t note = note_of(stab_root(chord));
        for (int r = 2; r < 16; r += 4) {
            const int at = 16 * bar + r;
            bool near_accent = false;
            for (int a : MUSIC_ACCENT_ROWS) near_accent |= accents && at >= a - 2 && at <= a;
            if (near_accent || (fill && r >= 8)) continue;
            const int vol = r == 14 ? 40 : 38;
            grid_.note(row0 + r, CH_CHOP, note, chord.minor ? INS_CHOP_MINOR : INS_CHOP_MAJOR, vol);
            grid_.note(row0 + r, CH_CHOP_B, note, chord.minor ? INS_CHOP_MINOR_B : INS_CHOP_MAJOR_B,
                       vol);
        }
    }
};

} // namespace

bool music_order_has_accents(int order) {
    return (order >= 8 && order < 18) || (order >= 24 && order < 34);
}

XmModule compose_music() {
    Grid grid = Composer().compose();

    XmModule m;
    m.name = "muzo";
    m.channels = CH_COUNT;
    m.speed = MUSIC_SPEED;
    m.tempo = MUSIC_TEMPO;
    m.restart = 0;
    m.instruments = make_music_instruments();
    for (int order = 0; order < MUSIC_ORDERS; ++order) {
        const int rows = music_order_rows(order), first = music_order_first_row(order);
        XmPattern p(rows, CH_COUNT);
        for (int r = 0; r < rows; ++r)
            for (int ch = 0; ch < CH_COUNT; ++ch) p.at(r, ch) = grid.at(first + r, ch);
        // Orders that repeat a pattern share it.
        size_t index = 0;
        while (index < m.patterns.size() &&
               !(m.patterns[index].rows == p.rows &&
                 std::equal(p.cells.begin(), p.cells.end(), m.patterns[index].cells.begin(),
                            [](const XmCell &a, const XmCell &b) {
                                return a.note == b.note && a.instrument == b.instrument &&
                                       a.volume == b.volume && a.effect == b.effect &&
                                       a.param == b.param;
                            })))
            ++index;
        if (index == m.patterns.size()) m.patterns.push_back(std::move(p));
        m.orders.push_back(static_cast<uint8_t>(index));
    }
    return m;
}
