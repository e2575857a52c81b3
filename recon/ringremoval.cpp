#include "recon/ringremoval.h"

#include "common/parallelfor.h"
#include "recon/fftplans.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

namespace {
// NaN sorts last, so a sort and a median never meet an unordered pair. An
// object rather than a function, so that the algorithms inline it: the
// stripe search takes millions of small medians.
struct LessNanLast
{
    bool operator()(double a, double b) const
    {
        if (std::isnan(a))
            return false;
        return std::isnan(b) || a < b;
    }
};
constexpr LessNanLast lessNanLast;

// Mirrors an index into 0 .. n-1 (n >= 1, |i| < 2n).
inline int mirrored(int i, int n)
{
    if (i < 0)
        i = -i;
    if (i >= n)
        i = 2 * (n - 1) - i;
    return std::clamp(i, 0, n - 1);
}

bool cancelled(const std::atomic<bool> *cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

struct FftwFree
{
    void operator()(void *p) const { fftw_free(p); }
};
template <class T> std::unique_ptr<T, FftwFree> fftwArray(size_t count)
{
    return std::unique_ptr<T, FftwFree>(
        static_cast<T *>(fftw_malloc(sizeof(T) * std::max<size_t>(1, count))));
}

// One level of a Haar decomposition: the three detail bands, each h x w.
struct HaarLevel
{
    int rows = 0, cols = 0; // size of the approximation this level split
    int h = 0, w = 0;       // size of each band
    std::vector<double> horizontal, vertical, diagonal;
};

constexpr double kInvSqrt2 = 0.70710678118654752440;

// Splits a (rows x cols) into approximation (returned) and details.
std::vector<double> haarSplit(const std::vector<double> &a, int rows, int cols, HaarLevel &lv)
{
    lv.rows = rows;
    lv.cols = cols;
    lv.h = (rows + 1) / 2;
    lv.w = (cols + 1) / 2;
    const size_t bw = size_t(lv.w);
    const auto at = [&](int r, int c) {
        return a[size_t(std::min(r, rows - 1)) * size_t(cols) + size_t(std::min(c, cols - 1))];
    };
    std::vector<double> approx(size_t(lv.h) * bw);
    lv.horizontal.assign(approx.size(), 0.0);
    lv.vertical.assign(approx.size(), 0.0);
    lv.diagonal.assign(approx.size(), 0.0);
    for (int i = 0; i < lv.h; ++i) {
        for (int j = 0; j < lv.w; ++j) {
            const double p = at(2 * i, 2 * j), q = at(2 * i, 2 * j + 1);
            const double r = at(2 * i + 1, 2 * j), s = at(2 * i + 1, 2 * j + 1);
            // Along the detector first (low l, high d), then along the
            // projections.
            const double l0 = (p + q) * kInvSqrt2, d0 = (p - q) * kInvSqrt2;
            const double l1 = (r + s) * kInvSqrt2, d1 = (r - s) * kInvSqrt2;
            const size_t k = size_t(i) * bw + size_t(j);
            approx[k] = (l0 + l1) * kInvSqrt2;
            lv.horizontal[k] = (l0 - l1) * kInvSqrt2;
            lv.vertical[k] = (d0 + d1) * kInvSqrt2;
            lv.diagonal[k] = (d0 - d1) * kInvSqrt2;
        }
    }
    return approx;
}

// The inverse of haarSplit, cropped to the level's rows x cols.
std::vector<double> haarJoin(const std::vector<double> &approx, const HaarLevel &lv)
{
    std::vector<double> a(size_t(lv.rows) * size_t(lv.cols));
    const size_t bw = size_t(lv.w);
    const auto put = [&](int r, int c, double v) {
        if (r < lv.rows && c < lv.cols)
            a[size_t(r) * size_t(lv.cols) + size_t(c)] = v;
    };
    for (int i = 0; i < lv.h; ++i) {
        for (int j = 0; j < lv.w; ++j) {
            const size_t k = size_t(i) * bw + size_t(j);
            const double l0 = (approx[k] + lv.horizontal[k]) * kInvSqrt2;
            const double l1 = (approx[k] - lv.horizontal[k]) * kInvSqrt2;
            const double d0 = (lv.vertical[k] + lv.diagonal[k]) * kInvSqrt2;
            const double d1 = (lv.vertical[k] - lv.diagonal[k]) * kInvSqrt2;
            put(2 * i, 2 * j, (l0 + d0) * kInvSqrt2);
            put(2 * i, 2 * j + 1, (l0 - d0) * kInvSqrt2);
            put(2 * i + 1, 2 * j, (l1 + d1) * kInvSqrt2);
            put(2 * i + 1, 2 * j + 1, (l1 - d1) * kInvSqrt2);
        }
    }
    return a;
}

// Damps what varies slowly along the projections in every column of a band.
void dampColumns(std::vector<double> &band, int h, int w, double sigma, int threads,
                 const std::atomic<bool> *cancel)
{
    if (h < 2 || w < 1)
        return;
    const fftw_plan r2c = cachedPlan(PlanKind::R2c, h);
    const fftw_plan c2r = cachedPlan(PlanKind::C2r, h);
    if (!r2c || !c2r)
        return;
    const int bins = h / 2 + 1;
    std::vector<double> gain(static_cast<size_t>(bins));
    for (int k = 0; k < bins; ++k)
        gain[size_t(k)] = (1.0 - std::exp(-double(k) * k / (2 * sigma * sigma))) / h;
    constexpr int kBlock = 16;
    const int blocks = (w + kBlock - 1) / kBlock;
    parallelFor(blocks, threads, [&](int block) {
        auto line = fftwArray<double>(size_t(h));
        auto spectrum = fftwArray<fftw_complex>(size_t(bins));
        if (!line || !spectrum)
            return;
        const int end = std::min(w, (block + 1) * kBlock);
        for (int j = block * kBlock; j < end; ++j) {
            if (cancelled(cancel))
                return;
            for (int i = 0; i < h; ++i)
                line.get()[i] = band[size_t(i) * size_t(w) + size_t(j)];
            fftw_execute_dft_r2c(r2c, line.get(), spectrum.get());
            for (int k = 0; k < bins; ++k) {
                spectrum.get()[k][0] *= gain[size_t(k)];
                spectrum.get()[k][1] *= gain[size_t(k)];
            }
            fftw_execute_dft_c2r(c2r, spectrum.get(), line.get());
            for (int i = 0; i < h; ++i)
                band[size_t(i) * size_t(w) + size_t(j)] = line.get()[i];
        }
    });
}

// Median of v (reordered), the mean of the two middle values for an even
// count; v not empty.
double medianOf(std::vector<double> &v)
{
    const size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + mid, v.end(), lessNanLast);
    const double upper = v[mid];
    if (v.size() % 2)
        return upper;
    return (upper + *std::max_element(v.begin(), v.begin() + mid, lessNanLast)) / 2;
}

// A column's stripe offsets, estimated on the sinogram with each column
// sorted along the projections: a stripe shifts every value of its column
// alike, so it shifts the sorted column as a whole, while structure changes
// which values a column holds but, where the sample is smooth, not much
// from one column to the next. At each rank the sorted column is compared
// with a parabola through the pairs of sorted columns 1 .. half pixels to
// either side (a median fit, which a stripe among them does not pull). A
// column counts when the medians of that deviation over the four quarters
// of the ranks agree in sign, and so do those of the same deviation along
// the projections unsorted; the smallest of the sorted quarters, over its
// error (that of the median over all ranks, from their spread), is its
// significance. Columns above kStripeThreshold and above every other
// column within half - 2 pixels are taken, the median deviation over all
// ranks is their offset, removed before the search is made again about
// them, until nothing is found; so a strong stripe does not make its
// neighbours look striped.
struct StripeEstimate
{
    std::vector<double> offset; // to subtract from each column
    std::vector<char> found;    // columns that hold a stripe: how often one was taken
};

// Each column is taken at most twice: a pair of columns within each
// other's neighbourhood could otherwise trade ever larger offsets.
constexpr char kMaxTakes = 2;

constexpr int kFirstPair = 1;
// The median of count finite values (reordered), as medianOf gives it; a
// few dozen values sort faster by insertion than a selection finds one.
double smallMedian(double *v, size_t count)
{
    if (count > 32) {
        std::vector<double> all(v, v + count);
        return medianOf(all);
    }
    for (size_t i = 1; i < count; ++i) {
        const double x = v[i];
        size_t j = i;
        for (; j > 0 && x < v[j - 1]; --j)
            v[j] = v[j - 1];
        v[j] = x;
    }
    const size_t mid = count / 2;
    return count % 2 ? v[mid] : (v[mid] + v[mid - 1]) / 2;
}

// The fit's value at the centre from the pair means m[k], k = kFirstPair .. half.
double parabolaCentre(const double *m, int half, std::vector<double> &work)
{
    work.clear();
    for (int a = kFirstPair; a <= half; ++a)
        for (int b = a + 1; b <= half; ++b)
            work.push_back((m[b] - m[a]) / double(b * b - a * a));
    const double c = work.empty() ? 0.0 : smallMedian(work.data(), work.size());
    work.clear();
    for (int k = kFirstPair; k <= half; ++k)
        work.push_back(m[k] - c * k * k);
    return smallMedian(work.data(), work.size());
}

// The smallest of the medians of v's four quarters when all have one sign,
// else 0; v holds at least 8 values.
double quarterOffset(const std::vector<double> &v, std::vector<double> &work)
{
    double best = 0;
    for (int q = 0; q < 4; ++q) {
        work.assign(v.begin() + std::ptrdiff_t(v.size() * size_t(q) / 4),
                    v.begin() + std::ptrdiff_t(v.size() * size_t(q + 1) / 4));
        const double m = medianOf(work);
        if (q == 0)
            best = m;
        else if (!(m * best > 0))
            return 0;
        else if (std::abs(m) < std::abs(best))
            best = m;
    }
    return best;
}

StripeEstimate estimateStripes(const double *sgm, int width, int rows, int half, int threads,
                               const std::atomic<bool> *cancel)
{
    StripeEstimate e;
    const size_t w = size_t(std::max(0, width)), n = size_t(std::max(0, rows));
    e.offset.assign(w, 0.0);
    e.found.assign(w, 0);
    half = std::clamp(half, 3, 64);
    if (!sgm || width < 3 || rows < 8)
        return e;
    // Sorted columns, stored by column; NaN last, and a rank where any of
    // the columns compared holds NaN is left out.
    std::vector<double> sorted(w * n);
    constexpr int kBlock = 32;
    const int blocks = (width + kBlock - 1) / kBlock;
    parallelFor(blocks, threads, [&](int block) {
        const int end = std::min(width, (block + 1) * kBlock);
        for (int j = block * kBlock; j < end; ++j) {
            double *col = sorted.data() + size_t(j) * n;
            for (size_t r = 0; r < n; ++r)
                col[r] = sgm[r * w + size_t(j)];
            std::sort(col, col + n, lessNanLast);
        }
    });
    if (cancelled(cancel))
        return e;

    std::vector<double> o(w, 0.0), whole(w, 0.0), err(w, INFINITY);
    std::vector<char> dirty(w, 1);
    const int suppress = std::max(1, half - 2);
    for (int pass = 0; pass < 64; ++pass) {
        parallelFor(blocks, threads, [&](int block) {
            std::vector<double> dev, work, m(size_t(half) + 1);
            const int end = std::min(width, (block + 1) * kBlock);
            for (int j = block * kBlock; j < end; ++j) {
                if (!dirty[size_t(j)] || cancelled(cancel))
                    continue;
                dev.clear();
                const double *cj = sorted.data() + size_t(j) * n;
                for (size_t r = 0; r < n; ++r) {
                    bool ok = std::isfinite(cj[r]);
                    for (int k = kFirstPair; k <= half && ok; ++k) {
                        const int jl = mirrored(j - k, width), jr = mirrored(j + k, width);
                        const double l = sorted[size_t(jl) * n + r] - e.offset[size_t(jl)];
                        const double h = sorted[size_t(jr) * n + r] - e.offset[size_t(jr)];
                        m[size_t(k)] = (l + h) / 2;
                        ok = std::isfinite(m[size_t(k)]);
                    }
                    if (ok)
                        dev.push_back(cj[r] - e.offset[size_t(j)]
                                      - parabolaCentre(m.data(), half, work));
                }
                o[size_t(j)] = 0;
                err[size_t(j)] = INFINITY;
                if (dev.size() < 8)
                    continue;
                // The median over all of them, before dev is reused.
                const double mid = medianOf(work = dev);
                double best = quarterOffset(dev, work);
                for (double &v : work = dev)
                    v = std::abs(v - mid);
                // MAD to sigma (1.4826), sigma to the median's error (1.2533).
                err[size_t(j)] = 1.2533 * 1.4826 * medianOf(work) / std::sqrt(double(dev.size()));
                // The same test along the projections unsorted: a stripe
                // deviates alike there; the turning point of an edge's trace,
                // which shifts a column's sorted values as a whole, deviates
                // only at the few angles about it.
                if (best != 0) {
                    dev.clear();
                    for (size_t r = 0; r < n; ++r) {
                        const double *row = sgm + r * w;
                        bool ok = std::isfinite(row[j]);
                        for (int k = kFirstPair; k <= half && ok; ++k) {
                            const int jl = mirrored(j - k, width), jr = mirrored(j + k, width);
                            m[size_t(k)] =
                                (row[jl] - e.offset[size_t(jl)] + row[jr] - e.offset[size_t(jr)])
                                / 2;
                            ok = std::isfinite(m[size_t(k)]);
                        }
                        if (ok)
                            dev.push_back(row[j] - e.offset[size_t(j)]
                                          - parabolaCentre(m.data(), half, work));
                    }
                    if (dev.size() < 8 || !(quarterOffset(dev, work) * best > 0))
                        best = 0;
                }
                o[size_t(j)] = best;
                whole[size_t(j)] = mid;
            }
        });
        if (cancelled(cancel))
            return e;
        const auto significance = [&](int j) {
            return o[size_t(j)] != 0 ? std::abs(o[size_t(j)]) / err[size_t(j)] : 0.0;
        };
        std::vector<int> taken;
        for (int j = 0; j < width; ++j) {
            const double sj = significance(j);
            if (!(sj > kStripeThreshold) || e.found[size_t(j)] >= kMaxTakes)
                continue;
            bool peak = true;
            for (int k = -suppress; k <= suppress && peak; ++k)
                if (k != 0 && j + k >= 0 && j + k < width
                    && (significance(j + k) > sj
                        || (significance(j + k) == sj
                            && std::abs(o[size_t(j + k)]) > std::abs(o[size_t(j)]))))
                    peak = false;
            if (peak)
                taken.push_back(j);
        }
        if (taken.empty())
            break;
        std::fill(dirty.begin(), dirty.end(), 0);
        for (const int j : taken) {
            e.offset[size_t(j)] += whole[size_t(j)];
            ++e.found[size_t(j)];
            for (int k = -half; k <= half; ++k)
                dirty[size_t(mirrored(j + k, width))] = 1;
        }
    }
    return e;
}
} // namespace

QString ringMethodName(RingMethod m)
{
    switch (m) {
    case RingMethod::None:
        return QStringLiteral("none");
    case RingMethod::Sorting:
        return QStringLiteral("sorting");
    case RingMethod::WaveletFft:
        return QStringLiteral("wavelet-fft");
    case RingMethod::Profile:
        return QStringLiteral("profile");
    }
    return QString();
}

RingMethod ringMethodFromName(const QString &name, bool *ok)
{
    const QString n = name.trimmed();
    for (const RingMethod m : kRingMethods) {
        if (n.compare(ringMethodName(m), Qt::CaseInsensitive) == 0) {
            if (ok)
                *ok = true;
            return m;
        }
    }
    if (ok)
        *ok = false;
    return RingMethod::None;
}

double defaultRingStrength(RingMethod m)
{
    switch (m) {
    case RingMethod::None:
        return 0;
    case RingMethod::Sorting:
        return 11;
    case RingMethod::WaveletFft:
        return 2;
    case RingMethod::Profile:
        return kStripeWindow;
    }
    return 0;
}

namespace {
// The sorting filter; with `only`, just the columns it marks are written,
// and just the columns their windows reach are sorted.
void sortingFilter(double *sgm, int width, int rows, int window, const std::vector<char> *only,
                   int threads, const std::atomic<bool> *cancel)
{
    if (!sgm || width < 3 || rows < 1)
        return;
    window = std::max(3, window | 1);
    // A window wider than the row would mirror past both ends.
    const int half = std::min(window / 2, width - 1);
    const size_t w = size_t(width), n = size_t(rows);
    std::vector<char> sortedNeeded(w, only ? 0 : 1);
    std::vector<int> written;
    for (int j = 0; j < width; ++j) {
        if (only && !(*only)[size_t(j)])
            continue;
        written.push_back(j);
        for (int d = -half; d <= half; ++d)
            sortedNeeded[size_t(mirrored(j + d, width))] = 1;
    }
    if (written.empty())
        return;
    std::vector<double> sorted(w * n);
    std::vector<int> order(w * n);

    constexpr int kBlock = 32;
    const int blocks = (width + kBlock - 1) / kBlock;
    parallelFor(blocks, threads, [&](int block) {
        std::vector<double> column(n);
        std::vector<int> idx(n);
        const int end = std::min(width, (block + 1) * kBlock);
        for (int j = block * kBlock; j < end; ++j) {
            if (cancelled(cancel))
                return;
            if (!sortedNeeded[size_t(j)])
                continue;
            for (size_t r = 0; r < n; ++r)
                column[r] = sgm[r * w + size_t(j)];
            std::iota(idx.begin(), idx.end(), 0);
            // Ties keep their row order: the result does not depend on the
            // sort's whims.
            std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) {
                return lessNanLast(column[size_t(a)], column[size_t(b)]);
            });
            for (size_t r = 0; r < n; ++r) {
                sorted[r * w + size_t(j)] = column[size_t(idx[r])];
                order[r * w + size_t(j)] = idx[r];
            }
        }
    });
    if (cancelled(cancel))
        return;

    const int rowBlocks = (rows + kBlock - 1) / kBlock;
    parallelFor(rowBlocks, threads, [&](int block) {
        std::vector<double> win(size_t(2 * half + 1)), out(written.size());
        const int end = std::min(rows, (block + 1) * kBlock);
        for (int r = block * kBlock; r < end; ++r) {
            if (cancelled(cancel))
                return;
            const double *row = sorted.data() + size_t(r) * w;
            for (size_t k = 0; k < written.size(); ++k) {
                const int j = written[k];
                for (int d = -half; d <= half; ++d)
                    win[size_t(d + half)] = row[mirrored(j + d, width)];
                const auto mid = win.begin() + half;
                std::nth_element(win.begin(), mid, win.end(), lessNanLast);
                out[k] = *mid;
            }
            const int *rowOrder = order.data() + size_t(r) * w;
            for (size_t k = 0; k < written.size(); ++k) {
                const size_t j = size_t(written[k]);
                sgm[size_t(rowOrder[j]) * w + j] = out[k];
            }
        }
    });
}
} // namespace

void removeStripesSorting(double *sgm, int width, int rows, int window, int threads,
                          const std::atomic<bool> *cancel)
{
    sortingFilter(sgm, width, rows, window, nullptr, threads, cancel);
}

int waveletLevels(int width, int rows)
{
    int levels = 0;
    for (int side = std::min(width, rows); side >= 4 && levels < kWaveletLevels;
         side = (side + 1) / 2)
        ++levels;
    return levels;
}

void removeStripesWaveletFft(double *sgm, int width, int rows, double sigma, int levels,
                             int threads, const std::atomic<bool> *cancel)
{
    if (!sgm || width < 2 || rows < 2 || levels < 1 || !(sigma > 0) || !std::isfinite(sigma))
        return;
    const size_t total = size_t(width) * size_t(rows);
    std::vector<double> approx(sgm, sgm + total);
    std::vector<HaarLevel> pyramid;
    int r = rows, c = width;
    for (int l = 0; l < levels && r >= 2 && c >= 2; ++l) {
        HaarLevel lv;
        approx = haarSplit(approx, r, c, lv);
        dampColumns(lv.vertical, lv.h, lv.w, sigma, threads, cancel);
        if (cancelled(cancel))
            return;
        r = lv.h;
        c = lv.w;
        pyramid.push_back(std::move(lv));
    }
    for (auto it = pyramid.rbegin(); it != pyramid.rend(); ++it)
        approx = haarJoin(approx, *it);
    std::copy(approx.begin(), approx.end(), sgm);
}

std::vector<char> stripeColumns(const double *sgm, int width, int rows, int window, int threads,
                                const std::atomic<bool> *cancel)
{
    std::vector<char> mask = estimateStripes(sgm, width, rows, window / 2, threads, cancel).found;
    for (char &m : mask)
        m = m != 0;
    return mask;
}

void removeStripesProfile(double *sgm, int width, int rows, int window, int threads,
                          const std::atomic<bool> *cancel)
{
    if (!sgm || width < 3 || rows < 1)
        return;
    const StripeEstimate e = estimateStripes(sgm, width, rows, window / 2, threads, cancel);
    if (cancelled(cancel))
        return;
    const size_t w = size_t(width);
    for (size_t j = 0; j < w; ++j)
        if (e.found[j])
            for (int r = 0; r < rows; ++r)
                sgm[size_t(r) * w + j] -= e.offset[j];
}

namespace {
// A gain error is the same offset at every angle: each marked column loses
// the median over its rows of what the filter took from it, nothing more.
void subtractColumnChange(double *sgm, const std::vector<double> &filtered, int width, int rows,
                          const StripeEstimate &found, double response)
{
    const std::vector<char> &mask = found.found;
    const size_t w = size_t(width);
    // The median change of every column: what the filter takes from the
    // columns about a stripe is what it takes from the sample there.
    std::vector<double> median(w, 0.0), change;
    change.reserve(size_t(rows));
    for (size_t j = 0; j < w; ++j) {
        change.clear();
        for (int r = 0; r < rows; ++r)
            if (const double d = sgm[size_t(r) * w + j] - filtered[size_t(r) * w + j];
                std::isfinite(d))
                change.push_back(d);
        if (!change.empty())
            median[j] = medianOf(change);
    }
    const int half = std::min(kStripeWindow / 2, width - 1);
    for (size_t j = 0; j < w; ++j) {
        if (!mask[j])
            continue;
        change.clear();
        for (int k = 2; k <= half; ++k)
            change.push_back((median[size_t(mirrored(int(j) - k, width))]
                              + median[size_t(mirrored(int(j) + k, width))])
                             / 2);
        double offset = (median[j] - (change.empty() ? 0.0 : medianOf(change))) / response;
        // Within a quarter of the offset the search found: where the
        // filter also takes the sample's own structure, or misses part of
        // the stripe, it stays near what the stripe can be.
        const double p = found.offset[j];
        offset =
            p > 0 ? std::clamp(offset, 0.75 * p, 1.25 * p) : std::clamp(offset, 1.25 * p, 0.75 * p);
        for (int r = 0; r < rows; ++r)
            sgm[size_t(r) * w + j] -= offset;
    }
}
} // namespace

void removeRings(double *sgm, int width, int rows, const RingRemoval &rr, int threads,
                 const std::atomic<bool> *cancel)
{
    const double s = rr.strength > 0 && std::isfinite(rr.strength) ? rr.strength
                                                                   : defaultRingStrength(rr.method);
    switch (rr.method) {
    case RingMethod::None:
        return;
    case RingMethod::Sorting: {
        if (!sgm || width < 3 || rows < 1)
            return;
        const StripeEstimate e =
            estimateStripes(sgm, width, rows, kStripeWindow / 2, threads, cancel);
        const std::vector<char> mask = e.found;
        if (std::find_if(mask.begin(), mask.end(), [](char m) { return m != 0; }) == mask.end()
            || cancelled(cancel))
            return;
        std::vector<double> filtered(sgm, sgm + size_t(width) * size_t(rows));
        sortingFilter(filtered.data(), width, rows, int(std::clamp(std::round(s), 3.0, 100001.0)),
                      &mask, threads, cancel);
        if (!cancelled(cancel))
            subtractColumnChange(sgm, filtered, width, rows, e, 1.0);
        return;
    }
    case RingMethod::WaveletFft: {
        if (!sgm || width < 2 || rows < 2)
            return;
        const StripeEstimate e =
            estimateStripes(sgm, width, rows, kStripeWindow / 2, threads, cancel);
        if (std::find_if(e.found.begin(), e.found.end(), [](char m) { return m != 0; })
                == e.found.end()
            || cancelled(cancel))
            return;
        const int levels = waveletLevels(width, rows);
        if (levels < 1)
            return;
        std::vector<double> filtered(sgm, sgm + size_t(width) * size_t(rows));
        removeStripesWaveletFft(filtered.data(), width, rows, s, levels, threads, cancel);
        if (cancelled(cancel))
            return;
        // L levels take 1 - 2^-L of a one-pixel stripe from its column.
        subtractColumnChange(sgm, filtered, width, rows, e, 1.0 - std::ldexp(1.0, -levels));
        return;
    }
    case RingMethod::Profile:
        removeStripesProfile(sgm, width, rows, int(std::clamp(std::round(s), 3.0, 100001.0)),
                             threads, cancel);
        return;
    }
}
