/*
 * Adapts CtFbp's back-projection kernels to ReconMethod: prepare sizes the result, reconstruct
 * adds all filtered rows at once, and addRow adds one row through the plain loop.
 */
#include "recon/fbpmethod.h"

#include "recon/ctfbp.h"
#include "recon/reconstruct.h"

bool FbpMethod::prepare(int n, int rows)
{
    return clearResult(n, rows);
}

void FbpMethod::reconstruct(const FilteredRows &rows, const CalcRegion &region, int threads,
                            const std::atomic<bool> *cancel)
{
    // Rows of another length, or missing arrays, leave both the result and its valid flag
    // unchanged.
    if (m_n <= 0 || rows.n != m_n || rows.count <= 0 || !rows.rows || !rows.theta)
        return;
    backProjectFiltered(m_result, m_n, rows.rows, rows.count, rows.theta, region.x0, region.x1,
                        region.z0, region.z1, threads, cancel);
    m_valid = true;
}

void FbpMethod::addRow(const double *row, int n, double theta, const CalcRegion &region)
{
    if (m_n <= 0 || n != m_n || !row)
        return;
    referenceBackProject(m_result, m_n, row, region.x0, region.x1, region.z0, region.z1, theta);
    m_valid = true;
}
