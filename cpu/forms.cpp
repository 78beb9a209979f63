/*
 * Probes the processor and holds the four switches that the pixel loops and wave formulas read;
 * their initial values serve until choose_forms overwrites all four.
 */
#include "cpu/forms.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

int detect_mmx() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
    return (edx & (1u << 23)) ? 128 : 0;
#elif defined(__ARM_NEON)
    return 128;
#else
    return 0;
#endif
}

bool detect_avx2() {
#if VELMORA_AVX2
    // Runs from a static initialiser, possibly before libgcc's own probe.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

int use_mmx = 0;
bool vector_loops = VELMORA_SSE2 || VELMORA_NEON;
bool use_avx2 = detect_avx2();
bool stepped_waves = true;

void choose_forms(bool plain) {
    use_mmx = plain ? 0 : detect_mmx();
    vector_loops = !plain && (VELMORA_SSE2 || VELMORA_NEON);
    // Reads the vector_loops set just above, so the order matters: with plain true it is false and
    // the processor is not probed.
    use_avx2 = vector_loops && detect_avx2();
    stepped_waves = !plain;
}
