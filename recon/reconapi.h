#pragma once

// The plain core API: a slice from a sinogram in memory, with no window, no
// QObject, no image set and no set-up to do first. It runs the very steps
// the reconstruction engines run after they have made a slice's sinogram
// (reconstructRows), so for the same sinogram it gives the same values, bit
// for bit, as an engine's result: what its data file holds with offset 0.
// A ring removal is applied to the whole rows before they are cut about
// the CoR, as the engines apply it to the detector lines; the engines carry
// its change through the intensities, so then the two agree to rounding.
//
//     ReconGeometry g;
//     g.cor = 127;
//     ReconParams p;
//     p.ringRemoval = {RingMethod::Sorting, 0};
//     const SliceResult r = reconstructSinogram(sgm.data(), rows, width, g, p, 0);
//     if (!r.ok())
//         return fail(r.error);
//     use(r.values, r.n); // r.values[z * r.n + x]

#include "recon/reconparams.h"
#include "recon/reconstruct.h"

#include <QString>

#include <atomic>
#include <vector>

// Where the rows of a sinogram were seen from.
struct ReconGeometry
{
    // Detector position of the rotation axis, in pixels from the first
    // sample of a row. The slice is cut around it: rows of
    // w = 2 floor(min(cor, width - 1 - cor)) - 1 samples interpolated at
    // cor - (w - 1) / 2 + k, giving an n x n slice, n = w - 1, whose middle
    // is the axis.
    double cor = 0;
    // Degrees the rows cover, evenly spread from 0 (row r at
    // r x rangeDeg / rows); used when anglesDeg is empty.
    double rangeDeg = 180.0;
    // Each row's own angle in degrees, one per row, or empty. Angles that
    // are not evenly spread weigh each row by its share of the half turn.
    std::vector<double> anglesDeg;
    // The part of the n x n slice to compute, in slice pixels (x1, z1
    // exclusive); unset: the whole slice. Pixels outside it are 0.
    CalcRegion region;
};

// A slice, or why there is none.
struct SliceResult
{
    // n x n values, rows z of n values x: values[z * n + x]; twice the
    // attenuation per pixel for projections over a half or a full turn.
    std::vector<double> values;
    int n = 0;
    // The smallest and largest value of the slice (0 when there is none).
    double min = 0;
    double max = 0;
    // Empty on success; otherwise one line saying what was wrong.
    QString error;
    bool ok() const { return error.isEmpty() && n > 0; }
};

// Reconstructs the slice of an absorbance sinogram: `rows` rows (one per
// projection) of `width` detector samples, row-major, sgm[r * width + u].
// The rows are cut around the CoR, their stripes removed as params asks,
// ramp-filtered with the window of params (divided by the transform length
// x rows), and made into the slice by params.algorithm.
//
// threads: up to this many threads, 0 or less for one per hardware thread;
// the values do not depend on it. A set `cancel` flag ends the work early
// with the error "Cancelled". Never throws; bad input (no rows, a CoR that
// leaves no sample, angles not one per row or not finite, values not
// finite, a slice too large) gives an error and no values.
//
// The engines interpolate the raw intensities at a fractional CoR before
// taking the logarithm, this function the absorbance: at a whole-pixel CoR
// the two are the same.
SliceResult reconstructSinogram(const double *sgm, int rows, int width,
                                const ReconGeometry &geometry, const ReconParams &params,
                                int threads, const std::atomic<bool> *cancel = nullptr);
