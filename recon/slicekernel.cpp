/*
 * Runs one slice through the shared ramp filter and then the chosen reconstruction method. prepare
 * sizes both and swaps the method only when the algorithm changes; reconstruct then weights,
 * filters and hands over all rows at once, while addRow filters and adds a single row. Both do
 * nothing unless the last prepare succeeded for the filter's current n.
 */
#include "recon/slicekernel.h"

#include "recon/reconstruct.h"

#include <vector>

SliceKernel::SliceKernel() : m_method(makeReconMethod(ReconAlgorithm::Fbp)) {}

bool SliceKernel::prepare(int n, int rows, int projections, RampFilter window,
                          ReconAlgorithm algorithm)
{
    // Keeping the method while the algorithm is unchanged lets consecutive slices reuse its
    // allocations.
    if (!m_method || m_method->algorithm() != algorithm)
        m_method = makeReconMethod(algorithm);
    m_filter.projections = projections > 0 ? projections : rows;
    m_filter.setWindow(window);
    m_filter.ensure(n, rows);
    // On refusal the filter keeps another n or fewer rows than asked, so both checks are needed to
    // detect it.
    if (m_filter.n != n || m_filter.rowCapacity() < rows) {
        // Refused, told by the filter; no result of an earlier slice stays.
        m_method->prepare(0, 0);
        return false;
    }
    return m_method->prepare(n, rows);
}

void SliceKernel::reconstruct(const double *const *rows, int count, const RowAngles &a,
                              const CalcRegion &region, int threads,
                              const std::atomic<bool> *cancel)
{
    const int n = m_filter.n;
    // After a refusal the method's size is 0, so this->n() != n turns every later call into a
    // no-op until a successful prepare.
    if (!rows || count <= 0 || n <= 0 || this->n() != n || count > m_filter.rowCapacity())
        return;
    std::vector<const double *> weighted(size_t(count), nullptr);
    // Weighted copies live in these buffers, one per row, and must outlive the filter call that
    // reads them through `weighted`.
    std::vector<std::vector<double>> buffers(a.weight.empty() ? 0 : size_t(count));
    for (int i = 0; i < count; ++i)
        weighted[size_t(i)] =
            a.weight.empty() ? rows[i] : a.weighted(i, rows[i], n, buffers[size_t(i)]);
    m_filter.forwardAndFilterAll(weighted.data(), count, threads, cancel);
    // An angle list shorter than count stops here, after filtering but before any reconstruction;
    // an empty list passes.
    if (!a.theta.empty() && int(a.theta.size()) < count)
        return;
    std::vector<double> theta(static_cast<size_t>(count));
    std::vector<const double *> filtered(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        theta[size_t(i)] = a.at(i);
        filtered[size_t(i)] = m_filter.filteredRow(i);
    }
    m_method->reconstruct(FilteredRows{filtered.data(), count, n, theta.data()}, region, threads,
                          cancel);
}

void SliceKernel::addRow(int i, const double *row, const RowAngles &a, const CalcRegion &region)
{
    const int n = m_filter.n;
    if (!addsRows() || !row || i < 0 || i >= m_filter.rowCapacity() || n <= 0 || this->n() != n)
        return;
    if (!a.theta.empty() && i >= int(a.theta.size()))
        return;
    // One scratch buffer per call, which is enough because forward reads the weighted row before
    // it is freed.
    std::vector<double> buffer;
    m_filter.forward(a.weighted(i, row, n, buffer), i);
    m_filter.filter(i);
    m_method->addRow(m_filter.filteredRow(i), n, a.at(i), region);
}
