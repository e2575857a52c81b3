/*
 * Turns projection images into sinograms. For one slice, each projection's detector line is
 * resampled to a window centred on the CoR and converted to absorbance against the I0 and
 * background references, with rows chosen by sinogramRows and wrapping round the image set.
 * generateSinogram makes one slice, optionally from stripe-filtered lines made by
 * ringCorrectedLines; generateSinogramBlock makes many horizontal-axis slices while reading each
 * image once. guessProfiles, corScore and guessCorPosition turn two opposite projections into
 * absorbance and search for the axis where they mirror each other best.
 */
#include "recon/sinogramgen.h"

#include "common/parallelfor.h"
#include "imagedata/imgdatas.h"
#include "recon/hsgm.h"
#include "recon/ringremoval.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {
// Samples a sinogram may hold; beyond it the request is refused instead of
// exhausting memory (2048 x 2^20 rows would already be 32 GiB).
constexpr double kMaxSamples = double(1u << 31);

// Plain linear interpolation; the caller keeps x and x + 1 inside the line.
inline double interpolateInside(const double *v, double x)
{
    const double fi = std::floor(x);
    const int i = int(fi);
    return v[i] + (x - fi) * (v[i + 1] - v[i]);
}

} // namespace

// ln((I0 - BG) / (I - BG)); a difference that is not positive counts as 1,
// so dead pixels and missing references give finite values.
void absorbanceRow(const double *i0, const double *bg, const double *raw, int w, double *sgm)
{
    for (int k = 0; k < w; ++k) {
        // With the default references I0 = 1 and BG = 0, a raw value of 2 gives ln(1/2), about
        // -0.69, and a raw value of 0 or less gives 0.
        double a = i0[k] - bg[k];
        double t = raw[k] - bg[k];
        if (a <= 0)
            a = 1.0;
        if (t <= 0)
            t = 1.0;
        sgm[k] = std::log(a / t);
    }
}

void resampleLine(const double *line, const SinogramGeometry &g, double *out)
{
    // Sample k sits at firstX + k, so the output runs symmetrically about the CoR.
    for (int k = 0; k < g.width; ++k)
        out[k] = interpolateInside(line, g.firstX + k);
}

SinogramRows sinogramRows(const PartialDataSet &partial, int images)
{
    if (images <= 0)
        return {};
    if (!partial.use)
        return {0, images};
    SinogramRows r;
    // A start outside the set falls back to image 0. The count is the absolute value as given and
    // may exceed the images; the generators then wrap modulo the image count.
    r.start = partial.startImageNo >= 0 && partial.startImageNo < images ? partial.startImageNo : 0;
    r.count =
        int(std::min<long long>(std::llabs(partial.usingImages), std::numeric_limits<int>::max()));
    return r;
}

SinogramGeometry sinogramGeometry(double cor, int n)
{
    SinogramGeometry g;
    // The CoR needs a whole pixel on each side: its floor above 0 and its ceil below n.
    if (!(std::floor(cor) > 0) || !(std::ceil(cor) < n))
        return g;
    // half is the distance to the nearer edge, so firstX = cor - half + 1 is at least 1 and the
    // last sample, cor + half - 1, is at most n - 2, which keeps interpolateInside inside the
    // line. For n = 2048 and cor = 1000.3: half = 1000, width = 1999, firstX = 1.3, last x =
    // 1999.3.
    g.half = int(std::floor(std::min(cor, n - 1 - cor)));
    // A CoR within a pixel of the last one leaves no sample on either side.
    if (g.half < 1)
        return g;
    g.width = 2 * g.half - 1;
    g.firstX = cor - (g.half - 1);
    g.valid = true;
    return g;
}

int imagesPerHalfTurn(double rangeDeg, int images)
{
    if (!(rangeDeg > 0) || images <= 0)
        return 0;
    // A 360-degree range with 1800 images gives 900; a result too large for int gives 0.
    const double f = std::trunc(180.0 / rangeDeg * images);
    return f < std::numeric_limits<int>::max() ? int(f) : 0;
}

double interpolateOrZero(const double *v, int n, double x)
{
    if (!std::isfinite(x))
        return 0.0;
    const double fi = std::floor(x);
    // Outside [-1, n) the value is 0; between -1 and 0, or n - 1 and n, it fades to zero, so x =
    // -0.5 returns half of v[0].
    if (fi < -1 || fi >= n)
        return 0.0;
    const int i = int(fi);
    const double a = i >= 0 ? v[i] : 0.0;
    const double b = i + 1 < n ? v[i + 1] : 0.0;
    return a + (x - fi) * (b - a);
}

int lineLength(const ImgDatas &set, bool rotAxIsV)
{
    // With a vertical axis a slice is an image row and the line runs across the width; otherwise a
    // slice is a column of height samples.
    return rotAxIsV ? set.width : set.height;
}

void readLine(const ImgData &img, bool rotAxIsV, int slice, double *out)
{
    if (rotAxIsV)
        img.readRow(slice, out);
    else
        img.readColumn(slice, out);
}

namespace {
// Geometry and rows of a sinogram, refused when it would be too large.
struct SinogramShape
{
    bool valid = false;
    int n = 0;      // detector line length
    int images = 0; // images of the set
    SinogramGeometry g;
    SinogramRows rows;
};

SinogramShape sinogramShape(const ImgDatas &set, bool rotAxIsV, double cor,
                            const PartialDataSet &partial)
{
    const int n = lineLength(set, rotAxIsV);
    SinogramShape s{false, n, set.count(), sinogramGeometry(cor, n),
                    sinogramRows(partial, set.count())};
    if (!s.g.valid)
        return s;
    // The product is taken in double so a huge row count cannot overflow before the limit check.
    if (double(s.g.width) * s.rows.count > kMaxSamples) {
        qWarning() << "Sinogram too large, not generated:" << s.g.width << "x" << s.rows.count;
        return s;
    }
    s.valid = true;
    return s;
}
} // namespace

bool generateSinogram(HSgm &h, const ImgDatas &set, bool rotAxIsV, double cor, int slice,
                      const PartialDataSet &partial, const std::atomic<bool> *cancel,
                      const RingRemoval *ring, int threads)
{
    const SinogramShape shape = sinogramShape(set, rotAxIsV, cor, partial);
    if (!shape.valid)
        return false;
    const int n = shape.n, images = shape.images;
    const SinogramGeometry &g = shape.g;
    const SinogramRows &rows = shape.rows;
    const int sliceLimit = rotAxIsV ? set.height : set.width;
    if (slice < 0 || slice >= sliceLimit) {
        qWarning() << "Slice outside the images, no sinogram:" << slice;
        return false;
    }

    // The lines with their stripes removed, when asked: raw values as read.
    std::vector<double> corrected;
    // The filtered lines are full detector lines, n values per row, which the loop below resamples
    // like freshly read ones.
    const bool filtered = ring && ring->method != RingMethod::None;
    if (filtered
        && !ringCorrectedLines(set, rotAxIsV, slice, rows.start, rows.count, *ring, corrected,
                               cancel, threads))
        return false;

    h.slice = slice;
    h.resize(g.width, rows.count);

    std::vector<double> line(static_cast<size_t>(n));
    // Without references I0 is 1 and BG 0, so the absorbance is -ln(raw) for positive raw values
    // and 0 elsewhere.
    std::vector<double> i0(size_t(g.width), 1.0), bg(size_t(g.width), 0.0);
    // A reference that is not ready holds no pixels: as if absent.
    if (const ImgData *img = set.i0Image(); img && img->ready) {
        readLine(*img, rotAxIsV, slice, line.data());
        resampleLine(line.data(), g, i0.data());
    }
    if (const ImgData *img = set.bgImage(); img && img->ready) {
        readLine(*img, rotAxIsV, slice, line.data());
        resampleLine(line.data(), g, bg.data());
    }
    for (int r = 0; r < rows.count; ++r) {
        // A column of a file costs a page per pixel: look often.
        if (cancel && cancel->load(std::memory_order_relaxed))
            return false;
        double *raw = h.raw.data() + size_t(r) * size_t(g.width);
        if (filtered) {
            resampleLine(corrected.data() + size_t(r) * size_t(n), g, raw);
        } else {
            // The index wraps modulo the image count, so a partial set that starts late and runs
            // past the last image continues from image 0.
            const ImgData *img = set.image(int((qint64(rows.start) + r) % images));
            readLine(*img, rotAxIsV, slice, line.data());
            resampleLine(line.data(), g, raw);
        }
        absorbanceRow(i0.data(), bg.data(), raw, g.width,
                      h.sgm.data() + size_t(r) * size_t(g.width));
    }
    return true;
}

bool generateSinogramBlock(std::vector<HSgm> &out, const ImgDatas &set, double cor,
                           const std::vector<int> &slices, const PartialDataSet &partial,
                           int threads, const std::atomic<bool> *cancel, const RingRemoval *ring)
{
    // Only a horizontal axis is handled here: slices are image columns and the detector line runs
    // down a column of n = height samples.
    const SinogramShape shape = sinogramShape(set, false, cor, partial);
    if (!shape.valid)
        return false;
    // With a stripe filter each slice goes through generateSinogram on its own, without the shared
    // read; a slice outside the width is skipped.
    if (ring && ring->method != RingMethod::None) {
        out.clear();
        out.resize(slices.size());
        for (size_t i = 0; i < slices.size(); ++i) {
            if (slices[i] < 0 || slices[i] >= set.width)
                continue;
            if (!generateSinogram(out[i], set, false, cor, slices[i], partial, cancel, ring,
                                  threads))
                return false;
        }
        return true;
    }
    const int n = shape.n, images = shape.images;
    const SinogramGeometry &g = shape.g;
    const SinogramRows &rows = shape.rows;
    out.clear();
    out.resize(slices.size());
    // Sinograms made here, by their place in `slices`; the columns they
    // span are read as one stretch of each image row.
    std::vector<size_t> made;
    int lo = std::numeric_limits<int>::max();
    int hi = -1;
    // Slices outside the image width are skipped and keep the record resize gave them.
    for (size_t i = 0; i < slices.size(); ++i) {
        if (slices[i] < 0 || slices[i] >= set.width)
            continue;
        made.push_back(i);
        lo = std::min(lo, slices[i]);
        hi = std::max(hi, slices[i]);
    }
    if (made.empty())
        return true;
    for (size_t i : made) {
        out[i].slice = slices[i];
        out[i].resize(g.width, rows.count);
    }
    // For slices {100, 103, 101}, lo = 100 and span = 4: each image row is read over columns
    // 100..103, and slice 103 takes stretch[3].
    const int span = hi - lo + 1;
    const size_t w = size_t(g.width);
    const size_t count = made.size();
    // Only the image rows the interpolation reaches are read.
    const int y0 = std::max(0, int(std::floor(g.firstX)));
    // y1 adds one for the interpolation's upper neighbour: firstX = 1.3 and width 1999 read rows
    // 1..2000. Rows outside y0..y1 stay 0 in lines and are never sampled.
    const int y1 = std::min(n - 1, int(std::floor(g.firstX + (g.width - 1))) + 1);

    // Detector line j (slice made[j]) at lines[j n .. (j + 1) n).
    const auto readLines = [&](const ImgData &img, double *stretch, double *lines) {
        for (int y = y0; y <= y1; ++y) {
            img.readSpan(y, lo, span, stretch);
            for (size_t j = 0; j < count; ++j)
                lines[j * size_t(n) + size_t(y)] = stretch[slices[made[j]] - lo];
        }
        // The image's mapped pages are released once its stretches are copied, so a pass over the
        // set does not keep every image mapped.
        img.releasePages();
    };

    // The references are read once for the whole block and kept per slice, width values each.
    std::vector<double> i0(count * w, 1.0), bg(count * w, 0.0);
    {
        std::vector<double> stretch(static_cast<size_t>(span)), lines(count * size_t(n), 0.0);
        const auto reference = [&](const ImgData *img, std::vector<double> &target) {
            // A reference that is not ready holds no pixels: as if absent.
            if (!img || !img->ready)
                return;
            readLines(*img, stretch.data(), lines.data());
            for (size_t j = 0; j < count; ++j)
                resampleLine(lines.data() + j * size_t(n), g, target.data() + j * w);
        };
        reference(set.i0Image(), i0);
        reference(set.bgImage(), bg);
    }

    // Each part owns a stretch of sinogram rows and buffers of its own.
    std::atomic<bool> stopped{false};
    // The part count is at most the row count, so no part is empty; 10 rows in 3 parts become rows
    // 0..2, 3..5 and 6..9.
    const int parts = std::clamp(threads, 1, std::max(1, rows.count));
    parallelFor(parts, parts, [&](int p) {
        std::vector<double> stretch(static_cast<size_t>(span)), lines(count * size_t(n), 0.0);
        // The products are taken in qint64 so rows.count * p cannot overflow int.
        const int first = int(qint64(rows.count) * p / parts);
        const int last = int(qint64(rows.count) * (p + 1) / parts);
        for (int r = first; r < last; ++r) {
            if (stopped.load(std::memory_order_relaxed)
                || (cancel && cancel->load(std::memory_order_relaxed))) {
                // Setting stopped makes the other parts stop at their next row too.
                stopped = true;
                return;
            }
            const ImgData *img = set.image(int((qint64(rows.start) + r) % images));
            readLines(*img, stretch.data(), lines.data());
            for (size_t j = 0; j < count; ++j) {
                HSgm &h = out[made[j]];
                double *raw = h.raw.data() + size_t(r) * w;
                resampleLine(lines.data() + j * size_t(n), g, raw);
                absorbanceRow(i0.data() + j * w, bg.data() + j * w, raw, g.width,
                              h.sgm.data() + size_t(r) * w);
            }
        }
    });
    // A cancelled block returns false, with its sinograms partly filled.
    return !stopped.load();
}

void guessProfiles(const ImgDatas &set, bool rotAxIsV, int slice, std::vector<double> &p1,
                   std::vector<double> &p2)
{
    const size_t n = std::min(p1.size(), p2.size());
    std::vector<double> i0(n, 0.0), bg(n, 0.0);
    const ImgData *i0Img = set.i0Image();
    const ImgData *bgImg = set.bgImage();
    if (bgImg && bgImg->ready)
        readLine(*bgImg, rotAxIsV, slice, bg.data());
    if (i0Img && i0Img->ready) {
        readLine(*i0Img, rotAxIsV, slice, i0.data());
    } else {
        // Without a ready I0 the beam is taken as flat at the largest background-corrected value
        // in either profile, so the brightest sample gets absorbance 0.
        double beam = 0;
        for (size_t k = 0; k < n; ++k)
            beam = std::max({beam, p1[k] - bg[k], p2[k] - bg[k]});
        for (size_t k = 0; k < n; ++k)
            i0[k] = beam + bg[k];
    }
    for (std::vector<double> *p : {&p1, &p2}) {
        for (size_t k = 0; k < n; ++k) {
            double a = i0[k] - bg[k];
            double t = (*p)[k] - bg[k];
            if (a <= 0)
                a = 1.0;
            if (t <= 0)
                t = 1.0;
            (*p)[k] = std::log(a / t);
        }
    }
}

double corScore(const std::vector<double> &p1, const std::vector<double> &p2, double o,
                double fraction)
{
    const int n = int(std::min(p1.size(), p2.size()));
    if (n <= 0)
        return 0.0;
    // The projection half a turn later is the mirror image about the axis,
    // P2(o - x) = P1(o + x), so the score peaks where o is the CoR the
    // reconstruction puts at the centre.
    double sum = 0;
    // The loop covers the offsets x = -n .. n - 1 and keeps those with |x| below fraction n: for n
    // = 100 and fraction 0.5 that is x = -49..49. Samples beyond the profile count as 0.
    for (int j = 0; j < 2 * n; ++j) {
        const double x = j - n;
        if (!(std::abs(x) < fraction * n))
            continue;
        sum += interpolateOrZero(p1.data(), n, o + x) * interpolateOrZero(p2.data(), n, o - x);
    }
    return sum;
}

double guessCorPosition(const std::vector<double> &p1, const std::vector<double> &p2, double start,
                        double fraction)
{
    // best starts at 0, so a trial must score above 0 to move; when none does, the coarse stage
    // keeps start.
    double l = start;
    double best = 0;
    // Each sweep that moves must raise the score, so this ends; the bound
    // only guards against pathological input.
    for (int sweep = 0; sweep < 100000; ++sweep) {
        double sweepBest = best;
        double sweepPos = l;
        // Each sweep tries the 20 integer positions l - 10 .. l + 9 and moves to the best one if
        // it beats the previous best.
        for (int d = -10; d < 10; ++d) {
            const double o = l + d;
            const double s = corScore(p1, p2, o, fraction);
            if (s > sweepBest) {
                sweepBest = s;
                sweepPos = o;
            }
        }
        if (!(sweepBest > best))
            break;
        best = sweepBest;
        l = sweepPos;
    }
    double result = l;
    // Counted too: far from 0 a step of 0.1 no longer moves t.
    int steps = 0;
    // The fine stage steps 0.1 over l - 2 .. l + 2 and changes the result only on a score strictly
    // above the coarse optimum.
    for (double t = l - 2; t < l + 2 && steps < 64; t += 0.1, ++steps) {
        const double s = corScore(p1, p2, t, fraction);
        if (s > best) {
            best = s;
            result = t;
        }
    }
    return result;
}

int guessPartner(int start, int halfTurn, int images)
{
    if (images <= 0 || halfTurn <= 0)
        return -1;
    qint64 g = qint64(start) + halfTurn;
    // Landing exactly on images gives the last image instead of image 0: with 1800 images and a
    // half turn of 900, start 900 gives 1799 and start 950 gives 50.
    if (g == images)
        g = images - 1;
    return int(g % images);
}

qint64 wrapOffsetY(double y, int halfTurn)
{
    const qint64 f = halfTurn > 0 ? halfTurn : 1;
    // A non-finite or huge y gives 0, which keeps the truncation within qint64.
    if (!(std::abs(y) < 4.0e18))
        return 0;
    qint64 v = qint64(std::trunc(y));
    // A negative value is raised by the smallest multiple of the half turn that makes it
    // non-negative: y = -2.5 with a half turn of 900 gives 898. A half turn of 0 or less counts as
    // 1, so negatives become 0.
    if (v < 0)
        v += f * ((-v + f - 1) / f);
    return v;
}

bool ringCorrectedLines(const ImgDatas &set, bool rotAxIsV, int slice, int first, int count,
                        const RingRemoval &r, std::vector<double> &out,
                        const std::atomic<bool> *cancel, int threads)
{
    const int n = lineLength(set, rotAxIsV);
    const int images = set.count();
    const int sliceLimit = rotAxIsV ? set.height : set.width;
    // Unlike generateSinogram, the lines stay full length and are not resampled, so the size limit
    // is checked on n times count.
    if (n <= 0 || images <= 0 || count <= 0 || slice < 0 || slice >= sliceLimit
        || double(n) * count > kMaxSamples)
        return false;
    const size_t w = size_t(n);
    std::vector<double> i0(w, 1.0), bg(w, 0.0);
    if (const ImgData *img = set.i0Image(); img && img->ready)
        readLine(*img, rotAxIsV, slice, i0.data());
    if (const ImgData *img = set.bgImage(); img && img->ready)
        readLine(*img, rotAxIsV, slice, bg.data());
    // out holds the raw values, sgm the absorbance.
    out.assign(w * size_t(count), 0.0);
    std::vector<double> sgm(out.size());
    for (int row = 0; row < count; ++row) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return false;
        // Adding images before the last modulo keeps q in range when first is negative.
        const int q = int((qint64(first) + row) % images + images) % images;
        double *raw = out.data() + size_t(row) * w;
        readLine(*set.image(q), rotAxIsV, slice, raw);
        absorbanceRow(i0.data(), bg.data(), raw, n, sgm.data() + size_t(row) * w);
    }
    // The filter works on a copy so its change can be carried back to the raw values. Where it
    // lowers the absorbance by d, I - BG must grow by the factor e^d, so raw gains (I - BG)(e^d -
    // 1), with I - BG at least 1 as in absorbanceRow. Raw 1000, BG 100 and d = ln 2 give 1900.
    std::vector<double> filtered = sgm;
    // A thread count of 0 or less uses every hardware thread.
    removeRings(filtered.data(), n, count, r, threads > 0 ? threads : hardwareThreads(), cancel);
    // A cancel during removeRings can leave filtered partly processed, so the flag is checked
    // again after it.
    if (cancel && cancel->load(std::memory_order_relaxed))
        return false;
    // I - BG scaled by exp(sgm - filtered): a value the filter kept stays
    // as read.
    for (size_t i = 0; i < out.size(); ++i)
        if (const double d = sgm[i] - filtered[i]; d != 0)
            out[i] += std::max(1.0, out[i] - bg[i % w]) * std::expm1(d);
    return true;
}
