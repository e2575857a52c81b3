#pragma once

#include <QString>

#include <array>
#include <atomic>
#include <vector>

// Stripe filters on an absorbance sinogram (rows = projections, columns =
// detector pixels). A detector pixel whose gain the flat field does not
// correct adds the same offset to every row of its column: a stripe in the
// sinogram, a ring in the slice.
enum class RingMethod {
    None,
    Sorting,    // Vo, Atwood, Drakopoulos, Opt. Express 26 (2018), algorithm 3
    WaveletFft, // Muench, Trtik, Marone, Stampanoni, Opt. Express 17 (2009)
    Profile,    // each column's own offset, estimated robustly across angles
};

constexpr std::array<RingMethod, 4> kRingMethods{RingMethod::None, RingMethod::Sorting,
                                                 RingMethod::WaveletFft, RingMethod::Profile};

// "none", "sorting", "wavelet-fft", "profile": the words of batch and setup
// files.
QString ringMethodName(RingMethod m);
// Regardless of case and surrounding blanks; false in *ok (and None) for a
// name that is none.
RingMethod ringMethodFromName(const QString &name, bool *ok);

// Strength when none is given: the median window of Sorting (11 pixels),
// the damping width of WaveletFft (sigma 2 frequency bins) and the
// neighbourhood of Profile (kStripeWindow pixels: counted in pixels, not as
// a share of the line, since a bad pixel's stripe is one or two pixels wide
// on any detector); 0 for None.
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
// Levels WaveletFft uses from removeRings: two, which take 3/4 of a
// one-pixel stripe from its column (L levels leave 2^-L in the
// approximation) and all of one two pixels wide on an even pair, which the
// finest level alone leaves whole; deeper levels take what the slice holds
// in rings about the axis at their scale (a sample centred on the axis is
// constant along the projections too).
constexpr int kWaveletLevels = 2;
int waveletLevels(int width, int rows);

// Profile: each column's offset estimated robustly across the projections
// (see estimateStripes in the source: the column sorted along them against
// a median parabola through the sorted columns 1 .. window / 2 pixels to
// either side, four quarters of the ranks and the unsorted projections
// agreeing in sign, the offset above kStripeThreshold times its error),
// and subtracted from the columns found; the search repeats about the
// columns taken until none is found. Nothing else changes.
void removeStripesProfile(double *sgm, int width, int rows, int window, int threads = 1,
                          const std::atomic<bool> *cancel = nullptr);

// The columns Profile changes with a window of `window` pixels: the only
// columns removeRings lets Sorting and WaveletFft change, so that a
// sinogram without stripes stays nearly as it is.
constexpr int kStripeWindow = 13;
constexpr double kStripeThreshold = 8;
std::vector<char> stripeColumns(const double *sgm, int width, int rows, int window, int threads = 1,
                                const std::atomic<bool> *cancel = nullptr);

// The chosen filter in place on the sinogram at strength r.strength (the
// method's default when not positive); None touches nothing. Sorting and
// WaveletFft change only the columns stripeColumns finds, each by one
// offset (a gain error is the same at every angle): the median over its
// rows of the change the filter makes there, less the like median of the
// columns 2 .. kStripeWindow / 2 to either side (the sample's own share),
// for WaveletFft divided by its response to a one-pixel stripe, and held
// within a quarter of Profile's offset either way.
void removeRings(double *sgm, int width, int rows, const RingRemoval &r, int threads = 1,
                 const std::atomic<bool> *cancel = nullptr);
