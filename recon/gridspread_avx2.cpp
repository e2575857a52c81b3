// Compiled with AVX2 (and no FMA: the sums must round as the baseline's).
#include "recon/gridspread_impl.h"

void gridspread::spreadBandAvx2(const Band &band)
{
#if defined(__AVX2__)
    spreadBandAny(band);
#else
    spreadBand(band);
#endif
}
