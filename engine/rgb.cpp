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
#else
    return 0;
#endif
}
