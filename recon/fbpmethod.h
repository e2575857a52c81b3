#pragma once

#include "recon/reconmethod.h"

// Filtered back-projection: every filtered row smeared back across the
// slice at its angle, with linear interpolation between its samples, over
// the pixels of the reconstruction circle (the kernels of CtFbp).
class FbpMethod : public ReconMethod
{
public:
    ReconAlgorithm algorithm() const override { return ReconAlgorithm::Fbp; }
    bool prepare(int n, int rows) override;
    void reconstruct(const FilteredRows &rows, const CalcRegion &region, int threads,
                     const std::atomic<bool> *cancel) override;
    bool addsRows() const override { return true; }
    // The plain loop (referenceBackProject) for the one row.
    void addRow(const double *row, int n, double theta, const CalcRegion &region) override;
};
