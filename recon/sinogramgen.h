#pragma once

#include <QtGlobal>

#include <atomic>
#include <vector>

class ImgData;
class ImgDatas;
struct HSgm;
struct RingRemoval;

// Which images make the rows of a sinogram: all of them, or a partial set
// that may wrap around to the first images.
struct PartialDataSet
{
    bool use = false;
    int startImageNo = 0;
    int usingImages = 0;
};

struct SinogramRows
{
    int start = 0; // first image
    int count = 0; // rows; row r is image (start + r) mod images
};
SinogramRows sinogramRows(const PartialDataSet &partial, int images);

// Row geometry for a CoR c on a detector line of n pixels: rows are
// `width` = 2 half - 1 samples at positions c - (half - 1) + k, so the middle
// sample lies on the CoR.
struct SinogramGeometry
{
    bool valid = false;
    int half = 0;
    int width = 0;
    double firstX = 0;
};
SinogramGeometry sinogramGeometry(double cor, int lineLength);
// The row's g.width samples of a whole detector line (lineLength values),
// linearly interpolated at g.firstX + k.
void resampleLine(const double *line, const SinogramGeometry &g, double *out);

// Images covering half a turn when `images` cover `rangeDeg`; 0 when that
// is undefined (no images, no positive range).
int imagesPerHalfTurn(double rangeDeg, int images);

// Linear interpolation of v (n samples) at x; samples outside 0..n-1 count 0.
double interpolateOrZero(const double *v, int n, double x);

// Absorbance of w samples: ln((I0 - BG) / (I - BG)); a difference that is
// not positive counts as 1, so dead pixels and missing references give
// finite values.
void absorbanceRow(const double *i0, const double *bg, const double *raw, int w, double *sgm);

// Length of the detector line of one slice.
int lineLength(const ImgDatas &set, bool rotAxIsV);
// Reads the detector line `slice` of an image into out (lineLength values).
void readLine(const ImgData &img, bool rotAxIsV, int slice, double *out);

// Fills hSgm with the absorbance sinogram of `slice`; leaves it unchanged
// and returns false when the CoR gives no rows. Safe to call from several
// threads at once on different records while the image set stays unchanged.
// A set `cancel` flag ends the work between two rows, returning false.
// With a ring removal other than none the detector lines are first corrected
// by it whole (ringCorrectedLines): a miscalibrated pixel's stripe is one
// detector pixel wide there, where the shift to the CoR would spread it over
// two samples.
// The ring filter runs on `threads` threads (0: all the machine has); an
// engine of a range passes its own share.
bool generateSinogram(HSgm &hSgm, const ImgDatas &set, bool rotAxIsV, double cor, int slice,
                      const PartialDataSet &partial, const std::atomic<bool> *cancel = nullptr,
                      const RingRemoval *ring = nullptr, int threads = 0);

// The sinograms of several slices of a horizontal rotation axis (image
// columns), each equal to generateSinogram's, in one pass over the
// projections: each image row is read once as the stretch of columns the
// slices span, and a mapped image's pages are released after it, so the
// pass keeps about one image per thread resident. out[i] is the sinogram of
// slices[i], empty for a slice outside the images (generateSinogram tells
// why); they are all held at once, so the caller bounds their number. Up to
// `threads` threads fill disjoint rows. Returns false, out undefined, when
// the CoR gives no rows, a sinogram would be too large or `cancel` is set.
// Safe beside other readers while the set stays unchanged.
// With a ring removal other than none each slice is made on its own by
// generateSinogram, whose filter needs the whole sinogram of its lines.
bool generateSinogramBlock(std::vector<HSgm> &out, const ImgDatas &set, double cor,
                           const std::vector<int> &slices, const PartialDataSet &partial,
                           int threads, const std::atomic<bool> *cancel = nullptr,
                           const RingRemoval *ring = nullptr);

// The image the guess compares with image `start`: half a turn later, the
// last image when that is one past the end; -1 when undefined.
int guessPartner(int start, int halfTurn, int images);
// Picture offset after a drag: truncated; a negative one raised by the
// smallest multiple of halfTurn (1 when not positive) that makes it >= 0.
qint64 wrapOffsetY(double y, int halfTurn);

// Turns two raw detector lines into absorbance for the CoR guess, with the
// I0 and BG lines of the set where it has them and the brighter line's
// maximum as the beam otherwise, so that air reads about 0 and only the
// sample is compared.
void guessProfiles(const ImgDatas &set, bool rotAxIsV, int slice, std::vector<double> &p1,
                   std::vector<double> &p2);

// Score of a candidate CoR o for two opposite projections p1 and p2.
double corScore(const std::vector<double> &p1, const std::vector<double> &p2, double o,
                double fraction);
// Coarse then fine search for the CoR, starting at `start`.
double guessCorPosition(const std::vector<double> &p1, const std::vector<double> &p2, double start,
                        double fraction);

// Detector line `slice` of `count` images from `first` on (wrapping at the
// end of the set), as raw intensities corrected by a stripe filter: made
// absorbance with the set's I0/BG, filtered as a sinogram of whole lines,
// then turned back with the same references. out: count x lineLength
// values, row-major. False when there is nothing to read.
bool ringCorrectedLines(const ImgDatas &set, bool rotAxIsV, int slice, int first, int count,
                        const RingRemoval &r, std::vector<double> &out,
                        const std::atomic<bool> *cancel = nullptr, int threads = 0);
