// The libraries under SDL (X11, Wayland, ALSA, PulseAudio) print their own
// diagnostics to standard error while they start, and SDL logs its own. The
// program keeps them off the terminal unless asked for (--verbose): SDL's log
// goes nowhere, and while a LibraryNoiseGuard lives, standard error is
// /dev/null.
#pragma once

// Off by default; on lets every library message through.
void set_library_messages(bool shown);
bool library_messages_shown();

class LibraryNoiseGuard {
  public:
    LibraryNoiseGuard();
    ~LibraryNoiseGuard();
    LibraryNoiseGuard(const LibraryNoiseGuard &) = delete;
    LibraryNoiseGuard &operator=(const LibraryNoiseGuard &) = delete;

  private:
    int saved_ = -1; // standard error while it is redirected
};
