// The program's one path for signals, installed before anything else so
// that no later layer (the curses form, SDL) puts its own handlers in place:
// those install theirs only over the default action.
//
// Every signal that ends the program (INT, TERM, HUP, QUIT, ABRT, SEGV, BUS,
// FPE, ILL) first puts the terminal back (terminal_restore_from_signal) and
// is then raised again with its default action, so that the exit status
// tells the signal. Once the program accepts stop requests, INT, TERM and
// HUP instead set the stop flag, and the show ends as on Escape (at its
// first frame when the flag was set while loading); a second one ends the
// program at once, and so does any of them while a full-screen form (the
// sound set-up screen) is up. A signal ignored when the program started
// stays ignored.
#pragma once

void signals_install();

// Whether INT, TERM and HUP ask the show to stop (true) or end the program.
// Tests of other layers leave it off.
void signals_accept_stop(bool accept);

// The signal that asked the show to stop, or 0.
int stop_requested();

// A file to remove when a signal ends the program at once (an output's
// temporary file, which would otherwise be left behind); null forgets it,
// and so does naming another. The path is copied.
void signals_remove_on_end(const char *path);
// Forgets the file only when it is `path`.
void signals_forget_file(const char *path);

// "SIGINT" and so on, for messages.
const char *signal_name(int sig);
