// Which forms the pixel loops take, decided in one place for engine, effects
// and video. Two separate choices:
//
// - The byte rule (use_mmx): the packed forms of the saturating operations
//   saturate the fourth byte of a pixel too, as packed unsigned byte adds
//   do; the plain forms leave it 0. The colour bytes are the same.
// - The loops (vector_loops): vector instructions (SSE2 on x86-64, with
//   AVX2 for the runs that have such a form where the processor has it;
//   NEON on ARM) or scalar loops. Both give the same bytes.
//
// At start-up choose_forms sets both from the processor, or turns both off.
// Before that (tests, benchmarks) the vector loops are on, AVX2 as the
// processor says, and the plain byte rule.
//
// A third choice is no vector form but a faster scalar one: whether the
// timeline's wave formulas step their sines and cosines by rotation
// (stepped_waves) or take each directly, as --plain does. Both store the
// same results.
#pragma once

// Compile-time: what the build has. The build option VELMORA_NO_SIMD leaves
// out every vector form, so that the scalar loops of other processors are
// built and tested here too.
#if defined(__SSE2__) && !defined(VELMORA_NO_SIMD)
#define VELMORA_SSE2 1
#else
#define VELMORA_SSE2 0
#endif

#if defined(__ARM_NEON) && !defined(VELMORA_NO_SIMD)
#define VELMORA_NEON 1
#else
#define VELMORA_NEON 0
#endif

// AVX2 code is compiled in functions of its own target, chosen at run time.
#if VELMORA_SSE2 && (defined(__GNUC__) || defined(__clang__))
#define VELMORA_AVX2 1
#else
#define VELMORA_AVX2 0
#endif

// Marks such a function: compiled for AVX2 alone, called only when use_avx2.
#if VELMORA_AVX2
#define AVX2_FN __attribute__((target("avx2")))
#endif

// The processor probe. detect_mmx: 128 when CPUID reports MMX, else 0 (on
// ARM 128 when the build has NEON, whose packed byte operations stand in).
// detect_avx2: whether AVX2 code may run.
int detect_mmx();
bool detect_avx2();

// 128: the packed byte rule; 0: the plain one.
extern int use_mmx;
// Whether the vector loops run (never in a build without them).
extern bool vector_loops;
// Whether the runs with an AVX2 form use it (only with vector_loops).
extern bool use_avx2;
// Whether the wave formulas step (any processor; off with plain).
extern bool stepped_waves;

// Sets the choices once, at start-up: from the processor, or with plain all
// off (the scalar loops, the direct waves and the plain byte rule).
void choose_forms(bool plain);
