/*
 * Runs the set-up form in the terminal with curses and turns the user's choices into params. The
 * params are first mapped to one index per row, the key loop changes only those indexes and
 * redraws after each key, and Enter maps them back. Leaving the form by Escape, or failing to
 * start it, returns 0 with params untouched. The terminal guard is set up before curses starts and
 * ended before curses shuts down, and that order has to be kept.
 */
#include "music/soundkit_setup.h"

#include "music/soundkit_settings.h"
#include "platform/terminal.h"

#include <curses.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Indexes the labels and the form's arrays, and gives the order on screen; ROWS, being last, is
// their length.
enum Row { ROW_OUTPUT, ROW_RATE, ROW_INTERPOLATION, ROW_SEPARATION, ROW_VOLUME, ROW_BUFFER, ROWS };

const char *const kLabels[ROWS] = {"Output device",     "Mixing rate", "Interpolation",
                                   "Stereo separation", "Volume",      "Buffer size"};

// Runs parallel to kKitInterpolations: entry i names the filter length at index i there.
const char *const kInterpolationNames[4] = {"none (1 tap)", "linear (2 taps)", "cubic (4 taps)",
                                            "windowed sinc (8 taps)"};

// A value outside the table falls back to the first entry, so a mixing rate of 96000 would show as
// 44100 Hz.
template <size_t N> int index_of(int v, const int (&choices)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (choices[i] == v) return int(i);
    return 0;
}

// The form's state: one choice index per row.
struct Form {
    std::vector<std::string> outputs; // "Default output", devices..., "No sound"
    // Set when the caller forces no sound: the output row then shows a fixed text and ignores Left
    // and Right.
    bool output_locked = false;
    // Each choice stays between 0 and its row's count - 1, as the value tables are indexed with it
    // unchecked.
    int choice[ROWS] = {};
    int count[ROWS] = {};
};

std::string value_text(const Form &f, int row) {
    char buf[96];
    int c = f.choice[row];
    switch (row) {
    case ROW_OUTPUT:
        return f.output_locked ? "No sound (--no-sound)" : f.outputs[size_t(c)];
    case ROW_RATE:
        std::snprintf(buf, sizeof buf, "%d Hz", kKitRates[c]);
        return buf;
    case ROW_INTERPOLATION:
        return kInterpolationNames[c];
    case ROW_SEPARATION:
        std::snprintf(buf, sizeof buf, "%d %%", c * 10);
        return buf;
    case ROW_VOLUME:
        std::snprintf(buf, sizeof buf, "%d %%", c * 5);
        return buf;
    case ROW_BUFFER: {
        int rate = kKitRates[f.choice[ROW_RATE]];
        // The time depends on the rate row as well, so changing the rate alters this text too:
        // 1024 frames are 21 ms at 48000 Hz and 23 ms at 44100 Hz, rounded down.
        std::snprintf(buf, sizeof buf, "%d frames (%d ms)", kKitBuffers[c],
                      kKitBuffers[c] * 1000 / rate);
        return buf;
    }
    }
    return "";
}

void draw(const Form &f, int current) {
    erase();
    const int width = std::min(COLS, 64);
    const int left = std::max(0, (COLS - width) / 2);
    const int top = std::max(0, (LINES - (ROWS * 2 + 8)) / 2);
    attron(A_BOLD);
    mvaddnstr(top, left, "velmora sound set-up", width);
    attroff(A_BOLD);
    mvhline(top + 1, left, ACS_HLINE, width);
    for (int r = 0; r < ROWS; ++r) {
        const int y = top + 3 + r * 2;
        if (r == current) attron(A_REVERSE);
        mvaddnstr(y, left, kLabels[r], width);
        std::string v = "< " + value_text(f, r) + " >";
        if (f.output_locked && r == ROW_OUTPUT) v = "  " + value_text(f, r);
        // Values start 22 columns in. On a terminal too narrow for that they are left out, because
        // curses takes a negative length as no limit.
        if (width > 22) mvaddnstr(y, left + 22, v.c_str(), width - 22);
        if (r == current) attroff(A_REVERSE);
    }
    mvhline(top + 3 + ROWS * 2, left, ACS_HLINE, width);
    mvaddnstr(top + 4 + ROWS * 2, left, "Up/Down: choose   Left/Right: change", width);
    mvaddnstr(top + 5 + ROWS * 2, left, "Enter: start   Escape: leave", width);
    refresh();
}

// What leaves the form, in the terminal's own words: out of the alternate
// screen, the cursor shown, plain attributes, the keypad in its normal mode.
std::string leave_sequence() {
    std::string out;
    for (const char *cap : {"sgr0", "cnorm", "rmkx", "rmcup"}) {
        // tigetstr gives null for a capability the terminal lacks and -1 for a name that is not a
        // string capability; neither may be appended.
        const char *s = tigetstr(cap);
        if (s && s != reinterpret_cast<const char *>(-1)) out += s;
    }
    return out;
}

} // namespace

int soundkit_setup_screen(SOUNDKIT_PARAMS &params, const std::vector<std::string> &devices) {
    Form f;
    f.outputs.push_back("Default output");
    for (const std::string &d : devices) f.outputs.push_back(d);
    f.outputs.push_back("No sound");
    f.output_locked = params.force_nosound;
    f.count[ROW_OUTPUT] = int(f.outputs.size());
    // Index 0 is the default output, the last one is no sound, and device i sits at i + 1.
    if (params.device == SOUNDKIT_DEVICE_NOSOUND) {
        f.choice[ROW_OUTPUT] = int(f.outputs.size()) - 1;
    } else {
        // A remembered device that is gone falls back to the default output.
        for (size_t i = 0; i < devices.size(); ++i)
            if (devices[i] == params.device_name) f.choice[ROW_OUTPUT] = int(i) + 1;
    }
    f.count[ROW_RATE] = 2;
    f.choice[ROW_RATE] = index_of(params.mixing_rate, kKitRates);
    f.count[ROW_INTERPOLATION] = 4;
    f.choice[ROW_INTERPOLATION] = index_of(params.interpolation, kKitInterpolations);
    f.count[ROW_SEPARATION] = 21;
    // The form moves in steps of 10, so 155 becomes index 15 and is stored as 150 on Enter. Volume
    // does the same in steps of 5.
    f.choice[ROW_SEPARATION] = std::clamp(params.stereo_separation / 10, 0, 20);
    f.count[ROW_VOLUME] = 21;
    f.choice[ROW_VOLUME] = std::clamp(params.volume / 5, 0, 20);
    f.count[ROW_BUFFER] = 5;
    f.choice[ROW_BUFFER] = index_of(params.buffer_frames, kKitBuffers);

    // A signal that ends the program while the form is up puts the terminal back.
    terminal_screen_begin(fileno(stdout));
    SCREEN *screen = newterm(nullptr, stdout, stdin);
    if (!screen) {
        terminal_screen_end();
        return 0;
    }
    set_term(screen);
    // This has to follow newterm, which loads the terminal description that tigetstr looks in.
    terminal_screen_leave(leave_sequence().c_str());
    cbreak();
    noecho();
    // Return then arrives as '\r' instead of being turned into '\n'; the key loop accepts both.
    nonl();
    keypad(stdscr, TRUE);
    // Arrow keys send sequences that begin with the Escape character, so curses waits for more
    // after it. 50 ms keeps a lone Escape quick.
    set_escdelay(50);
    curs_set(0);

    int current = 0;
    int result = -1;
    while (result < 0) {
        draw(f, current);
        int key = getch();
        switch (key) {
        case KEY_UP:
            // Adding ROWS - 1 steps back without going negative: from row 0 it gives 5 % 6, the
            // last row.
            current = (current + ROWS - 1) % ROWS;
            break;
        case KEY_DOWN:
        case '\t':
            current = (current + 1) % ROWS;
            break;
        case KEY_LEFT:
        case KEY_RIGHT: {
            if (current == ROW_OUTPUT && f.output_locked) break;
            int step = key == KEY_LEFT ? -1 : 1;
            // Values stop at either end, while the row selection wraps round.
            f.choice[current] = std::clamp(f.choice[current] + step, 0, f.count[current] - 1);
            break;
        }
        case '\r':
        case '\n':
        case KEY_ENTER:
            result = 1;
            break;
        case 27:
            result = 0;
            break;
        case ERR: // the terminal went away
            // Without this the loop would spin, as getch would go on failing.
            result = 0;
            break;
        default:
            break;
        }
    }
    erase();
    refresh();
    // From here the form puts the terminal back itself.
    terminal_screen_end();
    endwin();
    delscreen(screen);
    if (result == 0) return 0;

    // When no sound is forced, device and device_name stay as they came in, so the form does not
    // overwrite the output chosen earlier.
    if (!f.output_locked) {
        const int c = f.choice[ROW_OUTPUT];
        if (c == int(f.outputs.size()) - 1) {
            params.device = SOUNDKIT_DEVICE_NOSOUND;
            params.device_name.clear();
        } else {
            params.device = SOUNDKIT_DEVICE_AUDIO;
            params.device_name = c == 0 ? "" : devices[size_t(c) - 1];
        }
    }
    params.mixing_rate = kKitRates[f.choice[ROW_RATE]];
    params.interpolation = kKitInterpolations[f.choice[ROW_INTERPOLATION]];
    params.stereo_separation = f.choice[ROW_SEPARATION] * 10;
    params.volume = f.choice[ROW_VOLUME] * 5;
    params.buffer_frames = kKitBuffers[f.choice[ROW_BUFFER]];
    return 1;
}
