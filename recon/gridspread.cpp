/*
 * Baseline build of the spreading loop, plus a runtime check for AVX2 on x86.
 */
#include "recon/gridspread_impl.h"

void gridspread::spreadBand(const Band &band)
{
    spreadBandAny(band);
}

bool gridspread::avx2Available()
{
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}
