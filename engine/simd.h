// Which vector instructions the pixel loops use: SSE2 on x86-64, NEON on
// ARM, plain loops with the same results elsewhere. The build option
// VELMORA_NO_SIMD turns the vector forms off, so that the plain fallbacks
// of other processors are built and tested on this one too.
#pragma once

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
