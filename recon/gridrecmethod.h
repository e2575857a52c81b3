#pragma once

#include "recon/gridrec.h"
#include "recon/reconmethod.h"

// Fourier gridding (GridRec): the same slice as FbpMethod at a fraction of
// its cost, the rows interpolated through their spectra instead of linearly.
// A slice of odd length, which gridding does not take, is back-projected.
class GridrecMethod : public ReconMethod
{
public:
    ReconAlgorithm algorithm() const override { return ReconAlgorithm::Gridrec; }
    bool prepare(int n, int rows) override;
    void reconstruct(const FilteredRows &rows, const CalcRegion &region, int threads,
                     const std::atomic<bool> *cancel) override;

private:
    GridRec m_grid;
};
