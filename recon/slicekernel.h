#pragma once

#include "recon/ctfbp.h"
#include "recon/rampfilter.h"
#include "recon/reconmethod.h"

#include <atomic>
#include <memory>

struct CalcRegion;
struct RowAngles;

// The steps of one slice after its sinogram: the ramp filter every method
// shares (FFT, filter window, angle weights, division by the transform
// length x projections), then the chosen ReconMethod. An engine owns one and
// uses it for one slice at a time; everything a slice needs is given to
// prepare, so there is no set-up to do beforehand.
class SliceKernel
{
public:
    SliceKernel();

    // Sizes the filter and the method for `rows` rows of n samples. The
    // filter divides by the transform length x `projections` (the rows when
    // not positive). False, with a message, when the slice is refused (too
    // large, rows too long to filter); the previous result is then gone.
    bool prepare(int n, int rows, int projections, RampFilter window, ReconAlgorithm algorithm);
    // Filters rows 0..count-1 (at least n samples each, scaled by the
    // weights of `a`) and reconstructs them at the angles of `a` into
    // `region`. With fewer angles given than rows nothing is reconstructed.
    // The result does not depend on `threads`.
    void reconstruct(const double *const *rows, int count, const RowAngles &a,
                     const CalcRegion &region, int threads, const std::atomic<bool> *cancel);

    // One row at a time, for a method that adds rows (addsRows): filters
    // row i and adds it at its angle. Bit for bit the plain loop of the
    // method, which reconstruct matches but for rounding in the last bits.
    bool addsRows() const { return m_method && m_method->addsRows(); }
    void addRow(int i, const double *row, const RowAngles &a, const CalcRegion &region);

    // The slice's size (0 before a slice was prepared or after a refusal)
    // and the method with its result.
    int n() const { return m_method ? m_method->size() : 0; }
    const ReconMethod &method() const { return *m_method; }
    bool hasResult() const { return n() > 0 && m_method->hasResult(); }

private:
    CtFbp m_filter; // its forward and filter steps only
    std::unique_ptr<ReconMethod> m_method;
};
