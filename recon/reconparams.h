#pragma once

#include "recon/rampfilter.h"
#include "recon/reconmethod.h"
#include "recon/ringremoval.h"

// How a slice is made from its sinogram, whoever asks: the window of the
// ramp filter, the stripe filter run on the sinogram first, and the method.
struct ReconParams
{
    RampFilter rampFilter = RampFilter::Ramp;
    RingRemoval ringRemoval;
    ReconAlgorithm algorithm = ReconAlgorithm::Fbp;
};
