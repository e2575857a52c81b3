#pragma once

#include <QString>

#include <array>

// The ramp filters of the reconstruction. All but Unpadded filter
// zero-padded rows with the sampled Ram-Lak kernel, multiplied by a window
// (none for Ramp); Unpadded is the plain ramp |k| x 2 pi / n on the row as
// it is, no DC term, kept to compare with results made with it.
enum class RampFilter {
    Ramp,
    SheppLogan,
    Cosine,
    Hamming,
    Hann,
    Unpadded,
};

constexpr std::array<RampFilter, 6> kRampFilters{RampFilter::Ramp,   RampFilter::SheppLogan,
                                                 RampFilter::Cosine, RampFilter::Hamming,
                                                 RampFilter::Hann,   RampFilter::Unpadded};

// The word batch and setup files use: "ramp", "shepp-logan", "cosine",
// "hamming", "hann", "unpadded".
QString rampFilterName(RampFilter w);
// The filter of a name, regardless of case and surrounding blanks; false in
// *ok (and Ramp) for a name that is none.
RampFilter rampFilterFromName(const QString &name, bool *ok);

// The factor the filter's window puts on the ramp at normalised frequency nu (0 at DC,
// 1 at Nyquist; clamped to [0, 1]).
double filterResponse(RampFilter w, double nu);

// Transform length for rows of n samples: at least 2n, so that the circular
// convolution of a row with the kernel never wraps onto the row, even, and a
// product of 2, 3, 5 and 7, the lengths FFTW transforms fast. 0 for n < 1
// and for n > 2^29.
int paddedLength(int n);
