/*
 * Maps each reconstruction algorithm to its name, window label and factory through one static
 * table, and implements the result bookkeeping that every ReconMethod shares. The name lookups and
 * makeReconMethod search kMethods by enum value, while reconAlgorithmFromName searches it by name.
 * Derived methods call clearResult from prepare to size the n x n result, and range scans that
 * result only once it is marked valid.
 */
#include "recon/reconmethod.h"

#include "recon/ctfbp.h"
#include "recon/fbpmethod.h"
#include "recon/gridrecmethod.h"

#include <QDebug>

#include <algorithm>
#include <limits>
#include <new>

namespace {
// The methods: one row each, in the order of kReconAlgorithms.
struct MethodEntry
{
    ReconAlgorithm algorithm;
    const char *name;
    const char *label; // the choice's text in the window
    std::unique_ptr<ReconMethod> (*make)();
};

// One factory per method class, so each table row can hold a plain function pointer.
template <class M> std::unique_ptr<ReconMethod> make()
{
    return std::make_unique<M>();
}

const MethodEntry kMethods[] = {
    {ReconAlgorithm::Fbp, "fbp", "FBP", &make<FbpMethod>},
    {ReconAlgorithm::Gridrec, "gridrec", "Gridrec", &make<GridrecMethod>},
};

const MethodEntry &entryOf(ReconAlgorithm a)
{
    for (const MethodEntry &e : kMethods)
        if (e.algorithm == a)
            return e;
    // A value missing from the table yields the first row (Fbp), so the name functions and
    // makeReconMethod never fail; kMethods must stay non-empty.
    return kMethods[0];
}
} // namespace

QString reconAlgorithmName(ReconAlgorithm a)
{
    return QLatin1String(entryOf(a).name);
}

QString reconAlgorithmLabel(ReconAlgorithm a)
{
    return QLatin1String(entryOf(a).label);
}

ReconAlgorithm reconAlgorithmFromName(const QString &name, bool *ok)
{
    const QString word = name.trimmed();
    for (const MethodEntry &e : kMethods) {
        // Only the name column is compared, after trimming and ignoring case; " Gridrec " and
        // "GRIDREC" both give Gridrec.
        if (word.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0) {
            if (ok)
                *ok = true;
            return e.algorithm;
        }
    }
    if (ok)
        *ok = false;
    return ReconAlgorithm::Fbp;
}

std::unique_ptr<ReconMethod> makeReconMethod(ReconAlgorithm a)
{
    return entryOf(a).make();
}

// Empty default, so a method that never adds rows one at a time need not override it.
void ReconMethod::addRow(const double *, int, double, const CalcRegion &) {}

ValueRange ReconMethod::range() const
{
    // Starts inverted (min is the largest double, max its negative), so valid() is false when
    // nothing is scanned.
    ValueRange r{std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
    // A result not marked valid, or whose size disagrees with m_n squared, reports the empty range
    // rather than a partial one.
    if (!m_valid || m_n <= 0 || m_result.size() != size_t(m_n) * size_t(m_n))
        return r;
    for (double v : m_result) {
        r.min = std::min(r.min, v);
        r.max = std::max(r.max, v);
    }
    return r;
}

bool ReconMethod::clearResult(int n, int rows)
{
    // Reset first, so every failure path leaves size() 0 and hasResult() false.
    m_valid = false;
    m_n = 0;
    if (n <= 0)
        return false;
    // The same bound as the filter's, so a slice the filter takes is never
    // refused here.
    if (CtFbp::bytesFor(n, 0) > CtFbp::kMaxBytes) {
        m_result.clear();
        qWarning().noquote() << QStringLiteral("A slice of %1 x %1 from %2 rows is too large; not "
                                               "reconstructed")
                                    .arg(n)
                                    .arg(rows);
        return false;
    }
    try {
        // The zeros are what pixels outside a reconstructed region keep; the size is computed in
        // size_t, not int.
        m_result.assign(size_t(n) * size_t(n), 0.0);
    } catch (const std::bad_alloc &) {
        m_result.clear();
        qWarning() << "Not enough memory for a slice of" << n << "x" << n << "; not reconstructed";
        return false;
    }
    // m_n is set only after the allocation succeeded, so size() never reports a result that is not
    // there.
    m_n = n;
    return true;
}
