#include "engine/rgb.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

int use_mmx = 0;

int detect_mmx() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
    return (edx & (1u << 23)) ? 128 : 0;
#elif defined(__ARM_NEON)
    // No CPUID here; the packed byte operations come from NEON, which every
    // processor this build runs on has.
    return 128;
#else
    return 0;
#endif
}
