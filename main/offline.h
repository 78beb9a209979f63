// Running the show without a screen, at a fixed frame rate with the sound
// kit's offline replay: a capture to video, a still at a given music time,
// and a benchmark of the frame times.
#pragma once

#include "main/options.h"

// Each runs the whole demo (start-up lines, loading, the scenes, teardown)
// on an offline display and returns the exit status.
int run_capture(const Options &options);
int run_shot(const Options &options);
int run_bench(const Options &options);
