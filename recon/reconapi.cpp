/*
 * Reconstructs one slice from a sinogram in memory. The input is checked first, in order (rows,
 * CoR, size, angles, finiteness), each failure returning an error with no values; then one angle
 * and weight per row are built, stripes are removed from a copy when asked, every row is resampled
 * about the CoR, and reconstructRows makes the slice. The values and their range are copied out of
 * the kernel's method, and running out of memory becomes an error message.
 */
#include "recon/reconapi.h"

#include "common/parallelfor.h"
#include "recon/ctfbp.h"
#include "recon/ringremoval.h"
#include "recon/sinogramgen.h"
#include "recon/slicekernel.h"

#include <cmath>
#include <new>

namespace {
constexpr double kPi = 3.141592653589793;

SliceResult failed(const QString &why)
{
    SliceResult r;
    r.error = why;
    return r;
}

bool allFinite(const double *v, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}
} // namespace

SliceResult reconstructSinogram(const double *sgm, int rows, int width,
                                const ReconGeometry &geometry, const ReconParams &params,
                                int threads, const std::atomic<bool> *cancel)
{
    // All checks come before any allocation, so bad input costs no memory.
    if (!sgm || rows <= 0 || width <= 0)
        return failed(QStringLiteral("No sinogram: %1 rows of %2 samples").arg(rows).arg(width));
    const SinogramGeometry g = sinogramGeometry(geometry.cor, width);
    if (!g.valid)
        return failed(QStringLiteral("The CoR %1 leaves no sinogram on rows of %2 samples")
                          .arg(geometry.cor)
                          .arg(width));
    // The slice size is made even: a cut of 255 samples gives n = 254.
    const int n = g.width / 2 * 2;
    if (n < 2)
        return failed(QStringLiteral("The CoR %1 leaves fewer than two samples on rows of %2")
                          .arg(geometry.cor)
                          .arg(width));
    // The estimate adds the cut sinogram's doubles to what CtFbp needs, in 64 bits, so large sizes
    // do not overflow int.
    if (CtFbp::bytesFor(n, rows) + qint64(sizeof(double)) * g.width * rows > CtFbp::kMaxBytes)
        return failed(
            QStringLiteral("A slice of %1 x %1 from %2 rows is too large").arg(n).arg(rows));
    if (!geometry.anglesDeg.empty() && int(geometry.anglesDeg.size()) != rows)
        return failed(QStringLiteral("%1 angles for %2 rows: one angle per row is needed")
                          .arg(geometry.anglesDeg.size())
                          .arg(rows));
    if (!allFinite(geometry.anglesDeg.data(), geometry.anglesDeg.size()))
        return failed(QStringLiteral("An angle is not a finite number"));
    // The range is needed only when no per-row angles are given.
    if (geometry.anglesDeg.empty() && !(std::isfinite(geometry.rangeDeg) && geometry.rangeDeg > 0))
        return failed(
            QStringLiteral("The range %1 is no positive number of degrees").arg(geometry.rangeDeg));
    if (!allFinite(sgm, size_t(rows) * size_t(width)))
        return failed(QStringLiteral("The sinogram holds values that are not finite numbers"));

    RowAngles a;
    if (geometry.anglesDeg.empty()) {
        a = evenRowAngles(geometry.rangeDeg, rows, 0, 0);
    } else {
        a.theta.resize(size_t(rows));
        for (int r = 0; r < rows; ++r)
            a.theta[size_t(r)] = geometry.anglesDeg[size_t(r)] / 180 * kPi;
        a.weight = angleWeights(a.theta);
    }

    SliceResult result;
    try {
        const int t = threads > 0 ? threads : hardwareThreads();
        // Stripes are removed on the detector's own pixels, as the engines
        // do, before the cut shifts them to the CoR.
        std::vector<double> lines;
        const double *source = sgm;
        if (params.ringRemoval.method != RingMethod::None) {
            // Stripes are removed on a copy, so the caller's sinogram is never changed.
            lines.assign(sgm, sgm + size_t(width) * size_t(rows));
            removeRings(lines.data(), width, rows, params.ringRemoval, t, cancel);
            source = lines.data();
        }
        // The engines' own cut: each row at the sinogram's sample positions.
        std::vector<double> cut(size_t(g.width) * size_t(rows));
        for (int r = 0; r < rows; ++r)
            resampleLine(source + size_t(r) * size_t(width), g, cut.data() + size_t(r) * g.width);
        SliceKernel kernel;
        CalcRegion region = geometry.region;
        const bool done =
            reconstructRows(cut.data(), g.width, rows, a, params, rows, kernel, region, t, cancel);
        // Checked before the result, so a cancelled run reports "Cancelled" rather than a failed
        // slice.
        if (cancel && cancel->load())
            return failed(QStringLiteral("Cancelled"));
        // A kernel whose size differs from the n computed above counts as a failure too.
        if (!done || kernel.n() != n)
            return failed(QStringLiteral("The slice of %1 x %1 could not be reconstructed").arg(n));
        const ReconMethod &m = kernel.method();
        result.values = m.result();
        result.n = n;
        const ValueRange range = m.range();
        // An invalid range leaves min and max at 0.
        if (range.valid()) {
            result.min = range.min;
            result.max = range.max;
        }
    } catch (const std::bad_alloc &) {
        // Any allocation inside the try that fails ends here, so memory shortage gives an error
        // instead of an exception.
        return failed(QStringLiteral("Not enough memory for a slice of %1 x %1").arg(n));
    }
    return result;
}
