// Shared by the fuzz targets: fatal paths turned into exceptions, inputs as
// real file streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Thrown by the fatal-exit hook in place of ending the process; carries the
// exit status the program would have ended with.
struct FatalExit {
    int status;
};

// Installs the hook that throws FatalExit (once; later calls do nothing).
void fuzz_catch_fatal_exits();

// The input's bytes, after `prefix` filler bytes, as the content of an
// in-memory file. fuzz_open returns a fresh "rb" stream standing at offset 0;
// the caller fcloses it. fuzz_path names the same file for readers that
// open it themselves (at most 19 characters).
void fuzz_set_file(const uint8_t *data, size_t size, size_t prefix = 0);
FILE *fuzz_open();
const char *fuzz_path();

// The filler byte k of a destination before a reader runs, so that the
// targets can tell what the reader changed.
inline uint8_t fuzz_pattern(size_t k) { return uint8_t(k * 131u + 7u); }

// A property of the code under test that does not hold: reports and aborts,
// so that the fuzzer keeps the input.
[[noreturn]] void fuzz_fail(const char *what);
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) fuzz_fail(#cond);                                                             \
    } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
