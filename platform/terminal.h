// The terminal as a keyboard: when the program reads keys without a window,
// standard input (if it is a terminal) goes into raw mode without echo. The
// terminal as the user had it comes back on every way out: a normal exit,
// fatal_exit, a signal that ends the program (platform/signals.h calls
// terminal_restore_from_signal), and around a stop (Ctrl+Z) and continue.
#pragma once

// Reads what the terminal has into the key queue (platform/keyboard.h),
// entering raw mode on first use. Does nothing when standard input is not a
// terminal.
void terminal_poll_keys();

// True while the terminal is in raw mode.
bool terminal_is_raw();

// Puts the terminal back as it was; raw mode is entered again on the next poll.
void terminal_restore();

// A full-screen form (the sound set-up screen) that changes the terminal on
// fd: terminal_screen_begin saves fd's modes before the form starts, and
// terminal_screen_leave gives the bytes that take the terminal out of the
// form (leave the alternate screen, show the cursor, plain attributes),
// written before the modes are put back if a signal ends the program while
// the form is up. terminal_screen_end just before the form restores the
// terminal itself.
void terminal_screen_begin(int fd);
void terminal_screen_leave(const char *bytes);
void terminal_screen_end();
// True while a form is up (between begin and end); async-signal-safe.
bool terminal_screen_active();

// Puts back everything that was changed: the form's terminal, then raw
// mode. Only async-signal-safe calls: for signal handlers.
void terminal_restore_from_signal();

// Splits terminal input into keys: a lone Escape is 27; an escape sequence
// (ESC [ ... or ESC O x, as arrow and function keys send) is one key, its
// final byte x 256; ESC followed by any other byte but ESC is that byte's
// key with Alt (kKeyAlt | byte, as terminals send Alt+letter); any other
// byte is itself. Calls push for each key and returns how many bytes it used
// (all of them).
int terminal_decode(const unsigned char *bytes, int n, void (*push)(int));
