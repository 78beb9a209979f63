// The terminal as a keyboard: when the program reads keys without a window,
// standard input (if it is a terminal) goes into raw mode without echo. The
// saved mode comes back on every way out: a normal exit, fatal_exit, a
// terminating signal, and around a stop (Ctrl+Z) and continue.
#pragma once

// Reads what the terminal has into the key queue (platform/keyboard.h),
// entering raw mode on first use. Does nothing when standard input is not a
// terminal.
void terminal_poll_keys();

// True while the terminal is in raw mode.
bool terminal_is_raw();

// Puts the terminal back as it was; raw mode is entered again on the next poll.
void terminal_restore();

// Splits terminal input into keys: a lone Escape is 27; an escape sequence
// (ESC [ ... or ESC O x, as arrow and function keys send) is one key, its
// final byte x 256; any other byte is itself. Calls push for each key and
// returns how many bytes it used (all of them).
int terminal_decode(const unsigned char *bytes, int n, void (*push)(int));
