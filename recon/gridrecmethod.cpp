/*
 * Drives GridRec's Fourier gridding behind the ReconMethod interface. prepare turns away a slice
 * whose grid would exceed CtFbp::kMaxBytes, clearing any earlier result and marking it invalid;
 * otherwise clearResult sizes it. reconstruct grids even lengths and, when gridding fails without
 * a cancel, back-projects the same rows instead.
 */
#include "recon/gridrecmethod.h"

#include "recon/ctfbp.h"
#include "recon/reconstruct.h"

#include <QDebug>

bool GridrecMethod::prepare(int n, int rows)
{
    // Lengths below 2 skip the memory check and go straight to clearResult.
    if (n >= 2 && m_grid.bytesFor(n, rows) > CtFbp::kMaxBytes) {
        m_result.clear();
        m_n = 0;
        m_valid = false;
        qWarning().noquote() << QStringLiteral("Gridding a slice of %1 x %1 from %2 rows would "
                                               "take %3 MiB; not reconstructed")
                                    .arg(n)
                                    .arg(rows)
                                    .arg(m_grid.bytesFor(n, rows) >> 20);
        return false;
    }
    return clearResult(n, rows);
}

void GridrecMethod::reconstruct(const FilteredRows &rows, const CalcRegion &region, int threads,
                                const std::atomic<bool> *cancel)
{
    // Rows must match the length prepare set; anything else leaves the result untouched.
    if (m_n <= 0 || rows.n != m_n || rows.count <= 0 || !rows.rows || !rows.theta)
        return;
    // Odd lengths never reach gridding and go to the back-projection below.
    if (m_n % 2 == 0
        && m_grid.reconstruct(m_n, rows.count, rows.rows, rows.theta, region.x0, region.x1,
                              region.z0, region.z1, threads, m_result.data(), cancel)) {
        m_valid = true;
        return;
    }
    // A cancel returns here without the fallback, leaving m_valid unchanged.
    if (cancel && cancel->load(std::memory_order_relaxed))
        return;
    // Odd lengths, or no memory for the grid: the back-projection still
    // gives the slice.
    std::fill(m_result.begin(), m_result.end(), 0.0);
    backProjectFiltered(m_result, m_n, rows.rows, rows.count, rows.theta, region.x0, region.x1,
                        region.z0, region.z1, threads, cancel);
    m_valid = true;
}
