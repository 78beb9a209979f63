// The keyboard: a test for a waiting key and a read of one key, without echo.
// Keys come from the display's window when it has one, else from the
// terminal (in raw mode while the program runs; see platform/terminal.h).
#pragma once

// The key codes: printable keys and Enter, Backspace, Tab and Escape read as
// their ASCII codes; keys without one read as scan code x 256 (low byte 0).
constexpr int kKeyEscape = 27;
// Added to a key's code when it was typed with Alt (the low 8 bits stay the
// key's, so Alt+letter is never Escape).
constexpr int kKeyAlt = 0x10000;

// Gathers what the window or terminal has and reports whether a key waits.
bool key_waiting();

// The next key, waiting for one if none is there.
int read_key();

// Puts a key at the end of the queue, as if it had been typed. The window
// uses it for its key events (and a closed window types Escape); tests use
// it to drive the program.
void push_key(int key);

// Empties the queue.
void clear_keys();
