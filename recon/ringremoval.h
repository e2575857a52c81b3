#pragma once

#include <QString>

#include <array>
#include <atomic>

// Stripe filters on an absorbance sinogram (rows = projections, columns =
// detector pixels). A detector pixel whose gain the flat field does not
// correct adds the same offset to every row of its column: a stripe in the
// sinogram, a ring in the slice.
enum class RingMethod
{
    None,
    Sorting,    // Vo, Atwood, Drakopoulos, Opt. Express 26 (2018), algorithm 3
    WaveletFft, // Muench, Trtik, Marone, Stampanoni, Opt. Express 17 (2009)
};

constexpr std::array<RingMethod, 3> kRingMethods{RingMethod::None, RingMethod::Sorting,
                                                 RingMethod::WaveletFft};

// "none", "sorting", "wavelet-fft": the words of batch and setup files.
QString ringMethodName(RingMethod m);
// Regardless of case and surrounding blanks; false in *ok (and None) for a
// name that is none.
RingMethod ringMethodFromName(const QString &name, bool *ok);

// Strength when none is given: the median window of Sorting (11 pixels) and
// the damping width of WaveletFft (sigma 2 frequency bins); 0 for None.
double defaultRingStrength(RingMethod m);

struct RingRemoval
{
    RingMethod method = RingMethod::None;
    double strength = 0; // <= 0 or not finite: the method's default
};

// Sorting: each column sorted along the projections, the sorted sinogram
// median-filtered along the detector with a window of `window` pixels (made
// odd, at least 3, mirrored at the edges), then every value put back in its
// column's original order. A stripe is an offset of one column, which the
// sort keeps as an offset of a whole column of the sorted sinogram, where
// the median removes it.
void removeStripesSorting(double *sgm, int width, int rows, int window, int threads = 1,
                          const std::atomic<bool> *cancel = nullptr);

// Wavelet-Fourier: a Haar decomposition over `levels` levels (odd sizes
// padded by repeating the last row or column); at every level the vertical
// details (high-pass along the detector, low-pass along the projections)
// are transformed along the projections and bin k multiplied by
// 1 - exp(-k^2 / (2 sigma^2)), which removes what is constant along the
// projections; then the sinogram is put together again.
void removeStripesWaveletFft(double *sgm, int width, int rows, double sigma, int levels,
                             int threads = 1, const std::atomic<bool> *cancel = nullptr);
// Levels WaveletFft uses from removeRings: the finest only. Every level
// also takes away what the slice holds in rings about the axis at its scale
// (a sample centred on the axis is constant along the projections too), and
// on the generator's centred phantom a second level costs more than it
// removes; one level removes the one- and two-pixel stripes of bad pixels.
constexpr int kWaveletLevels = 1;
int waveletLevels(int width, int rows);

// The chosen filter in place on the sinogram; None touches nothing.
void removeRings(double *sgm, int width, int rows, const RingRemoval &r, int threads = 1,
                 const std::atomic<bool> *cancel = nullptr);
