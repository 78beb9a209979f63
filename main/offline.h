// Running the show without a screen, at a fixed frame rate with the sound
// kit's offline replay: a capture to video, a still at a given music time,
// and a benchmark of the frame times.
#pragma once

#include "main/options.h"
#include "platform/bios.h"

#include <cstdint>
#include <functional>
#include <memory>

// Called after each presented frame with the frame's number (from 0) and
// the samples the kit rendered for it (count stereo frames).
using FrameStep = std::function<void(long long frame, const int16_t *samples, int count)>;

// A display without a screen that, after each presented frame, advances the
// kit's offline replay by that frame's share of samples at `fps` frames a
// second (frame n covers samples n x rate / fps up to (n + 1) x rate / fps),
// then calls step. Escape still comes from the terminal when there is one.
// The frame buffer of its mode is not written: step reads work_buffer.
// before_mix, when given, is called first, before the samples are rendered
// (so that a timer can tell drawing from mixing).
std::unique_ptr<VideoBios> make_offline_display(int fps, FrameStep step,
                                                std::function<void()> before_mix = {});

// Each runs the whole demo (start-up lines, loading, the scenes, teardown)
// on an offline display and returns the exit status.
int run_capture(const Options &options);
int run_shot(const Options &options);
int run_bench(const Options &options);
