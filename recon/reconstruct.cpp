/*
 * Drives one slice from projection images to a reconstructed result. reconstructSlice takes or
 * builds the sinogram, then reconstructRows cuts each row to an even length, points at the rows
 * and hands them to SliceKernel together with the row angles. The angle helpers give each sinogram
 * row its angle, either evenly spread from the run's range and image count or taken from the
 * images' own angles, with weights when those angles are uneven. threadsPerSlice divides the run's
 * thread budget among the slice engines running at once.
 */
#include "recon/reconstruct.h"

#include "imagedata/imgdatas.h"
#include "recon/calcconds.h"
#include "recon/hsgm.h"
#include "recon/ringremoval.h"
#include "recon/sinogramblocks.h"
#include "recon/sinogramgen.h"
#include "recon/slicekernel.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {
constexpr double kPi = 3.141592653589793;
} // namespace

PartialDataSet partialOf(const CalcConds &conds)
{
    return {conds.usePartialDataSet, conds.startImageNo, conds.usingImages};
}

RowAngles evenRowAngles(double rangeDeg, int images, int start, double originDeg)
{
    RowAngles a;
    if (images <= 0)
        return a;
    // E.g. 180 degrees over 900 images gives a step of pi/900, and start 10 with origin 0 puts row
    // 0 at 10 pi/900.
    a.dTheta = (rangeDeg / 180 * kPi) / images;
    a.theta0 = start * a.dTheta + (originDeg / 180 * kPi);
    return a;
}

RowAngles rowAngles(const CalcConds &conds, int images)
{
    // The same first image as the sinogram: a start outside the set falls
    // back to image 0 for both.
    const int start = sinogramRows(partialOf(conds), images).start;
    // The range and image count come from conds; the passed image count only decides the start.
    return evenRowAngles(conds.dataSetRange, conds.dataSetImages, start, conds.angleOrigin);
}

const double *RowAngles::weighted(int r, const double *row, int n,
                                  std::vector<double> &buffer) const
{
    // With no weights, or a row beyond them, the row is returned as is without copying; otherwise
    // the scaled copy lives in the caller's buffer until its next use.
    if (weight.empty() || r < 0 || size_t(r) >= weight.size())
        return row;
    buffer.assign(row, row + n);
    for (double &v : buffer)
        v *= weight[size_t(r)];
    return buffer.data();
}

std::vector<double> angleWeights(const std::vector<double> &theta)
{
    const size_t n = theta.size();
    // Fewer than three angles get no weights: each angle needs two distinct neighbours.
    if (n < 3)
        return {};
    // Each angle's place in the half turn, sorted, its neighbours on either
    // side (around the turn) giving its share.
    std::vector<std::pair<double, size_t>> folded(n);
    for (size_t i = 0; i < n; ++i)
        folded[i] = {theta[i] - std::floor(theta[i] / kPi) * kPi, i};
    std::sort(folded.begin(), folded.end());
    const double mean = kPi / double(n);
    std::vector<double> w(n);
    bool even = true;
    for (size_t k = 0; k < n; ++k) {
        // The first and last sorted angles wrap around the half turn; e.g. folded 0, 0.1pi, 0.5pi
        // give the first angle gaps 0.5pi and 0.1pi, so its weight is 0.3pi over pi/3 = 0.9.
        const double prev = k > 0 ? folded[k].first - folded[k - 1].first
                                  : folded[0].first + kPi - folded[n - 1].first;
        const double next = k + 1 < n ? folded[k + 1].first - folded[k].first
                                      : folded[0].first + kPi - folded[k].first;
        w[folded[k].second] = (prev + next) / 2 / mean;
        // Evenness is judged on the gap before each angle, within 1% of the mean gap; when every
        // gap passes, the weights are all 1 and returned as empty.
        even = even && std::abs(prev - mean) <= mean * 1e-2;
    }
    if (even)
        return {};
    return w;
}

RowAngles rowAngles(const CalcConds &conds, const ImgDatas &set)
{
    RowAngles a = rowAngles(conds, set.count());
    const std::vector<double> deg = set.projectionAngles();
    const int images = int(deg.size());
    // With fewer than two image angles no step can be derived, so the even spread stays.
    if (images < 2)
        return a;
    const SinogramRows rows = sinogramRows(partialOf(conds), images);
    // E.g. angles 0 .. 179 degrees in 180 images give a turn of 179 / 179 x 180 = 180, so row 180
    // repeats image 0 at 180 degrees.
    const double turn = (deg.back() - deg.front()) / double(images - 1) * double(images);
    a.theta.resize(size_t(std::max(rows.count, 0)));
    for (int r = 0; r < rows.count; ++r) {
        const qint64 i = qint64(rows.start) + r;
        // i / images counts the full passes through the set for rows that run past its last image.
        const double d = deg[size_t(i % images)] + double(i / images) * turn + conds.angleOrigin;
        a.theta[size_t(r)] = d / 180 * kPi;
    }
    a.weight = angleWeights(a.theta);
    return a;
}

int threadsPerSlice(const CalcConds &conds)
{
    const int limit = std::max(1, conds.threads);
    // Without autoExec the whole budget goes to the slice.
    if (!conds.autoExec)
        return limit;
    // The range counts inclusively, a zero step counting as one; e.g. slices 0 .. 99 step 1 with 8
    // threads give 8 engines of one thread each, while a single slice gets all 8.
    const long long step = std::max(1LL, std::llabs(static_cast<long long>(conds.sliceStep)));
    const long long span = std::llabs(static_cast<long long>(conds.sliceTo) - conds.sliceFrom);
    const long long slices = span / step + 1;
    const long long engines = std::min<long long>(limit, slices);
    return int(std::max<long long>(1, limit / engines));
}

bool reconstructSlice(const ImgDatas &set, const CalcConds &conds, const SliceRequest &req,
                      HSgm &hSgm, SliceKernel &kernel, CalcRegion &region, int threads,
                      const std::atomic<bool> *cancel)
{
    const auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    // A slice of a stopped run must not take a sinogram a later run planned.
    if (cancelled())
        return false;
    // The other engines soon wait for a block being built: it may use all
    // the run's threads.
    const bool fromBlock =
        req.blocks && !req.rotAxIsV
        && req.blocks->take(req.slice, req.cor, hSgm, std::max(threads, conds.threads), cancel,
                            conds.ringRemoval);
    // For a vertical axis, or when the blocks do not hold the slice, its own sinogram is built,
    // with ring removal applied there.
    if (!fromBlock
        && !generateSinogram(hSgm, set, req.rotAxIsV, req.cor, req.slice, partialOf(conds), cancel,
                             &conds.ringRemoval, threads))
        return false;
    // Fewer than two samples have no ramp filter: treated as no sinogram.
    if (qint64(hSgm.width) * hSgm.height <= 0 || hSgm.width / 2 * 2 < 2)
        return false;
    // The even angle step divides by this count, so zero or a negative count is refused before any
    // filtering.
    if (conds.dataSetImages <= 0) {
        qWarning() << "No projection angles: data set images" << conds.dataSetImages;
        return false;
    }
    // On the engine's own copy: a block sinogram is taken, never shared.
    return reconstructRows(hSgm.sgm.data(), hSgm.width, hSgm.height, rowAngles(conds, set), conds,
                           set.count(), kernel, region, threads, cancel);
}

bool reconstructRows(double *sgm, int w, int rows, const RowAngles &a, const ReconParams &params,
                     int projections, SliceKernel &kernel, CalcRegion &region, int threads,
                     const std::atomic<bool> *cancel)
{
    const auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    if (!sgm || qint64(w) * rows <= 0)
        return false;
    // Fewer than two samples have no ramp filter: treated as no sinogram.
    const int n = w / 2 * 2;
    if (n < 2)
        return false;
    if (!kernel.prepare(n, rows, projections, params.rampFilter, params.algorithm))
        return false;
    // The region is the caller's, so the whole-slice default stays set for later calls.
    if (!region.set)
        region = CalcRegion{0, 0, double(n), double(n), true};
    // The row pointers keep the full stride w while the kernel is prepared for n samples, so an
    // odd width drops each row's last sample.
    std::vector<const double *> sgmRows(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i)
        sgmRows[size_t(i)] = sgm + size_t(i) * size_t(w);
    kernel.reconstruct(sgmRows.data(), rows, a, region, threads, cancel);
    // A cancel during reconstruct reports false even though the kernel holds a partial result.
    return !cancelled();
}
