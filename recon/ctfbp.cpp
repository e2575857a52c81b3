#include "recon/ctfbp.h"

#include "recon/parallelfor.h"

#include <QDebug>

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

enum class PlanKind
{
    R2c,
    C2r,
    DftForward,
    DftBackward,
};

// FFTW plans by kind and length, made once and shared by every kernel of the
// process. Only the planner needs the lock: executing a plan on other arrays
// (fftw_execute_dft*) is thread-safe, provided the arrays are aligned as the
// ones the plan was made on, which fftw_malloc guarantees.
class PlanCache
{
public:
    ~PlanCache()
    {
        for (const auto &entry : m_plans)
            fftw_destroy_plan(entry.second);
    }

    fftw_plan get(PlanKind kind, int length)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto key = std::make_pair(kind, length);
        const auto it = m_plans.find(key);
        if (it != m_plans.end())
            return it->second;
        // Complex `length` values hold every layout below. FFTW_ESTIMATE
        // leaves the arrays untouched and looks only at their alignment.
        const size_t bytes = sizeof(fftw_complex) * size_t(length);
        auto *in = static_cast<fftw_complex *>(fftw_malloc(bytes));
        auto *out = static_cast<fftw_complex *>(fftw_malloc(bytes));
        fftw_plan plan = nullptr;
        if (in && out) {
            switch (kind) {
            case PlanKind::R2c:
                plan = fftw_plan_dft_r2c_1d(length, in[0], out, FFTW_ESTIMATE);
                break;
            case PlanKind::C2r:
                plan = fftw_plan_dft_c2r_1d(length, in, out[0], FFTW_ESTIMATE);
                break;
            case PlanKind::DftForward:
                plan = fftw_plan_dft_1d(length, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
                break;
            case PlanKind::DftBackward:
                plan = fftw_plan_dft_1d(length, in, out, FFTW_BACKWARD, FFTW_ESTIMATE);
                break;
            }
        }
        fftw_free(in);
        fftw_free(out);
        if (plan)
            m_plans.emplace(key, plan);
        return plan;
    }

private:
    std::mutex m_mutex;
    std::map<std::pair<PlanKind, int>, fftw_plan> m_plans;
};

PlanCache &planCache()
{
    static PlanCache cache;
    return cache;
}

double *realOf(fftw_complex *p)
{
    return p[0];
}
} // namespace

CtFbp::WorkArrays::WorkArrays(int length)
{
    const size_t bytes = sizeof(fftw_complex) * size_t(std::max(1, length));
    a = static_cast<fftw_complex *>(fftw_malloc(bytes));
    b = static_cast<fftw_complex *>(fftw_malloc(bytes));
}

CtFbp::WorkArrays::~WorkArrays()
{
    fftw_free(a);
    fftw_free(b);
}

CtFbp::~CtFbp()
{
    freeAll();
}

void CtFbp::freeAll()
{
    for (fftw_complex *s : m_spectra)
        fftw_free(s);
    m_spectra.clear();
    m_filtered.clear();
    m_work.reset();
    m_weights.clear();
    m_r2c = m_c2r = m_dftFwd = m_dftBwd = nullptr;
    m_padded = 0;
}

void CtFbp::allocate(int length, int rows)
{
    freeAll();
    n = std::max(0, length);
    rows = std::max(0, rows);
    m_padded = paddedLength(n);
    if (m_padded == 0) {
        if (n > 0)
            qWarning() << "Sinogram rows of" << n << "samples are too long to filter";
        n = 0;
        return;
    }
    if (bytesFor(n, rows) > kMaxBytes) {
        qWarning().noquote() << QStringLiteral("A slice of %1 x %1 from %2 rows would take %3 MiB, "
                                               "more than the %4 MiB one slice may take; not "
                                               "reconstructed")
                                    .arg(n)
                                    .arg(rows)
                                    .arg(bytesFor(n, rows) >> 20)
                                    .arg(kMaxBytes >> 20);
        freeAll();
        n = 0;
        return;
    }
    PlanCache &plans = planCache();
    m_r2c = plans.get(PlanKind::R2c, m_padded);
    m_c2r = plans.get(PlanKind::C2r, m_padded);
    m_dftFwd = plans.get(PlanKind::DftForward, n);
    m_dftBwd = plans.get(PlanKind::DftBackward, n);
    if (!m_r2c || !m_c2r || !m_dftFwd || !m_dftBwd) {
        qDebug() << "No Fourier transform plans for rows of" << n << "samples";
        freeAll();
        n = 0;
        return;
    }
    const size_t bytes = sizeof(fftw_complex) * size_t(spectrumLength());
    m_spectra.resize(size_t(rows));
    try {
        for (fftw_complex *&s : m_spectra) {
            s = static_cast<fftw_complex *>(fftw_malloc(bytes));
            if (!s)
                throw std::bad_alloc();
            std::fill(realOf(s), realOf(s) + 2 * size_t(spectrumLength()), 0.0);
        }
        m_filtered.assign(size_t(rows), std::vector<double>(size_t(n), 0.0));
        m_work = std::make_unique<WorkArrays>(spectrumLength());
    } catch (const std::bad_alloc &) {
        qWarning() << "Not enough memory for a slice of" << n << "x" << n << "from" << rows
                   << "rows; not reconstructed";
        freeAll();
        n = 0;
        return;
    }
    makeWeights();
}

qint64 CtFbp::bytesFor(int length, int rows)
{
    const qint64 l = std::max(0, length), r = std::max(0, rows);
    const qint64 spectrum = (qint64(paddedLength(int(l))) / 2 + 1) * qint64(sizeof(fftw_complex));
    return r * (spectrum + l * qint64(sizeof(double))) + l * l * qint64(sizeof(double));
}

// The ramp of the padded choices is the spectrum of the sampled Ram-Lak
// kernel h[0] = 1/4, h[k] = -1/(pi k)^2 for odd k, 0 for even k, laid out
// circularly over the padded length. Unlike |k| sampled on the bins it has
// the right (small, positive) DC term, so a sample that fills much of the
// field does not sink the whole slice.
void CtFbp::makeWeights()
{
    m_weights.clear();
    if (m_padded == 0 || !m_work || !m_work->a || !m_work->b
        || m_window == FilterWindow::Unpadded)
        return;
    double *h = realOf(m_work->a);
    std::fill(h, h + m_padded, 0.0);
    h[0] = 0.25;
    for (int k = 1; k <= m_padded / 2; k += 2) {
        const double v = -1.0 / ((kPi * k) * (kPi * k));
        h[k] = v;
        h[m_padded - k] = v;
    }
    fftw_execute_dft_r2c(m_r2c, h, m_work->b);
    // h is real and even: its spectrum is real, and the kernel answers |w|/(2 pi)
    // for w in radians per sample.
    const int bins = spectrumLength();
    m_weights.resize(size_t(bins));
    for (int k = 0; k < bins; ++k)
        m_weights[size_t(k)] =
            kTwoPi * m_work->b[k][0] * filterResponse(m_window, 2.0 * k / m_padded);
}

void CtFbp::setWindow(FilterWindow w)
{
    if (w == m_window)
        return;
    m_window = w;
    makeWeights();
    for (fftw_complex *s : m_spectra)
        std::fill(realOf(s), realOf(s) + 2 * size_t(spectrumLength()), 0.0);
}

int CtFbp::transformLength() const
{
    return m_window == FilterWindow::Unpadded ? n : m_padded;
}

void CtFbp::setup(int length, int projs)
{
    projections = projs;
    if (length != n || int(m_spectra.size()) != std::max(0, projs))
        allocate(length, projs);
}

void CtFbp::ensure(int length, int rows)
{
    if (length != n || int(m_spectra.size()) < rows)
        allocate(length, rows);
}

void CtFbp::clearResult(int length)
{
    resultValid = false;
    if (bytesFor(length, 0) > kMaxBytes) {
        result.clear();
        return;
    }
    result.assign(size_t(std::max(0, length)) * size_t(std::max(0, length)), 0.0);
}

void CtFbp::forwardWith(const double *row, int i, WorkArrays &w)
{
    if (n == 0 || i < 0 || i >= int(m_spectra.size()))
        return;
    fftw_complex *spectrum = m_spectra[size_t(i)];
    if (!row) {
        std::fill(realOf(spectrum), realOf(spectrum) + 2 * size_t(spectrumLength()), 0.0);
        return;
    }
    if (m_window == FilterWindow::Unpadded) {
        for (int k = 0; k < n; ++k) {
            w.a[k][0] = row[k];
            w.a[k][1] = 0.0;
        }
        fftw_execute_dft(m_dftFwd, w.a, spectrum);
        return;
    }
    double *in = realOf(w.a);
    std::copy(row, row + n, in);
    std::fill(in + n, in + m_padded, 0.0);
    fftw_execute_dft_r2c(m_r2c, in, spectrum);
}

void CtFbp::filterWith(int i, WorkArrays &w)
{
    if (i < 0 || i >= int(m_filtered.size()))
        return;
    std::vector<double> &out = m_filtered[size_t(i)];
    // Fewer than two samples have no ramp to speak of: the row contributes 0.
    if (n < 2) {
        std::fill(out.begin(), out.end(), 0.0);
        return;
    }
    const fftw_complex *spectrum = m_spectra[size_t(i)];
    const double np = double(transformLength()) * double(projections);
    const double q = np > 0 ? 1.0 / np : 1.0;
    if (m_window == FilterWindow::Unpadded) {
        // The arithmetic of earlier versions, step by step, so that their
        // results come out to the bit.
        const double u = kTwoPi / n;
        const int h = n / 2;
        for (int m = 1; m <= h; ++m) {
            const double wl = (m - 1) * u;
            w.a[m - 1][0] = spectrum[m - 1][0] * wl;
            w.a[m - 1][1] = spectrum[m - 1][1] * wl;
            const double wh = m * u;
            w.a[n - m][0] = spectrum[n - m][0] * wh;
            w.a[n - m][1] = spectrum[n - m][1] * wh;
        }
        // An odd length has one bin more, the partner of bin h + 1; earlier
        // versions left it unset.
        if (n % 2 == 1) {
            w.a[h][0] = spectrum[h][0] * (h * u);
            w.a[h][1] = spectrum[h][1] * (h * u);
        }
        fftw_execute_dft(m_dftBwd, w.a, w.b);
        for (int k = 0; k < n; ++k)
            out[size_t(k)] = w.b[k][0] * q;
        return;
    }
    const int bins = spectrumLength();
    for (int k = 0; k < bins; ++k) {
        w.a[k][0] = spectrum[k][0] * m_weights[size_t(k)];
        w.a[k][1] = spectrum[k][1] * m_weights[size_t(k)];
    }
    double *filtered = realOf(w.b);
    fftw_execute_dft_c2r(m_c2r, w.a, filtered);
    for (int k = 0; k < n; ++k)
        out[size_t(k)] = filtered[k] * q;
}

void CtFbp::forward(const double *row, int i)
{
    if (m_work && m_work->a && m_work->b)
        forwardWith(row, i, *m_work);
}

void CtFbp::filter(int i)
{
    if (m_work && m_work->a && m_work->b)
        filterWith(i, *m_work);
}

void CtFbp::forwardAndFilterAll(const double *const *rows, int count, int threads,
                                const std::atomic<bool> *cancel)
{
    count = std::min(count, int(m_spectra.size()));
    if (!rows || count <= 0 || n == 0)
        return;
    // Blocks of rows share one pair of work arrays; which thread takes a
    // block does not change a row's arithmetic.
    constexpr int kBlock = 8;
    const int blocks = (count + kBlock - 1) / kBlock;
    parallelFor(blocks, threads, [&](int block) {
        WorkArrays w(spectrumLength());
        if (!w.a || !w.b)
            return;
        const int end = std::min(count, (block + 1) * kBlock);
        for (int i = block * kBlock; i < end; ++i) {
            if (cancel && cancel->load(std::memory_order_relaxed))
                return;
            forwardWith(rows[i], i, w);
            filterWith(i, w);
        }
    });
}

void referenceBackProject(std::vector<double> &result, int n, const double *filtered,
                          double x0, double x1, double z0, double z1, double theta)
{
    const double co = std::cos(theta);
    const double si = std::sin(theta);
    const double l = n * 0.5;
    for (int z = int(z0); z < z1; ++z) {
        for (int x = int(x0); x < x1; ++x) {
            if (!(std::sqrt((x - l) * (x - l) + (z - l) * (z - l)) < l))
                continue;
            const double v = (x - l) * co - (z - l) * si + l;
            const int k = int(std::floor(v));
            if (k >= 0 && k < n - 1)
                result[size_t(z) * size_t(n) + size_t(x)] +=
                    filtered[k] + (v - k) * (filtered[k + 1] - filtered[k]);
        }
    }
}

void CtFbp::backProject(int i, double x0, double x1, double z0, double z1, double theta0,
                        double dTheta)
{
    if (i < 0 || i >= int(m_filtered.size()) || result.size() != size_t(n) * size_t(n))
        return;
    referenceBackProject(result, n, m_filtered[size_t(i)].data(), x0, x1, z0, z1,
                         dTheta * i + theta0);
    resultValid = true;
}

namespace {
// The cache-blocked back-projection. Tiles are small enough that their result
// stays in cache while every row is added, and each tile reads only a short
// stretch of each filtered row.
struct Tiles
{
    static constexpr int kZ = 32;
    static constexpr int kX = 128;
    int zFirst, zEnd, n;
    const int *spanFirst, *spanLast; // circle columns per result row
    const double *co, *si;
    int rows;

    int tilesX() const { return (n + kX - 1) / kX; }
    int count() const { return ((zEnd - zFirst + kZ - 1) / kZ) * tilesX(); }

    // Result rows [z0, z1) and columns [x0, x1) of a tile.
    struct Bounds
    {
        int z0, z1, x0, x1;
    };
    Bounds bounds(int tile) const
    {
        const int z = zFirst + (tile / tilesX()) * kZ;
        const int x = (tile % tilesX()) * kX;
        return {z, std::min(z + kZ, zEnd), x, std::min(x + kX, n)};
    }
};

// Row i's share at detector position v, exactly as the plain loop computes it.
inline double contribution(const double *f, double v, int last)
{
    if (!(v >= 0.0))
        return 0.0;
    const int k = int(v); // floor, since v >= 0
    if (k >= last)
        return 0.0;
    const double f0 = f[k];
    return f0 + (v - k) * (f[k + 1] - f0);
}

void backProjectTile(const Tiles &T, int tile, const double *const *filtered, double *result)
{
    const int n = T.n, last = n - 1;
    const double l = n * 0.5;
    const auto [tz0, tz1, tx0, tx1] = T.bounds(tile);
    for (int i = 0; i < T.rows; ++i) {
        const double *f = filtered[i];
        const double c = T.co[i], s = T.si[i];
        for (int z = tz0; z < tz1; ++z) {
            const int xa = std::max(tx0, T.spanFirst[z]);
            const int xb = std::min(tx1, T.spanLast[z]);
            const double t = (z - l) * s;
            double *__restrict res = result + size_t(z) * size_t(n);
            // x as a double counts exactly and spares a conversion per pixel.
            double xd = xa;
            for (int x = xa; x < xb; ++x, xd += 1.0)
                res[x] += contribution(f, (xd - l) * c - t + l, last);
        }
    }
}

// Adds row f's share to acc for the four pixels whose offset from the
// centre is dx.
__attribute__((target("avx2"), always_inline)) inline __m256d
addShareAvx2(__m256d acc, __m256d dx, __m256d vc, __m256d vt, __m256d vl, __m128i vlast,
             const double *f)
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d v = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(dx, vc), vt), vl);
    const __m128i k = _mm256_cvttpd_epi32(v);
    const __m256d geZero = _mm256_cmp_pd(v, zero, _CMP_GE_OQ);
    const __m256d belowLast = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_cmplt_epi32(k, vlast)));
    const __m256d ok = _mm256_and_pd(geZero, belowLast);
    const __m256d f0 = _mm256_mask_i32gather_pd(zero, f, k, ok, 8);
    const __m256d f1 = _mm256_mask_i32gather_pd(zero, f + 1, k, ok, 8);
    const __m256d frac = _mm256_sub_pd(v, _mm256_cvtepi32_pd(k));
    const __m256d share = _mm256_add_pd(f0, _mm256_mul_pd(frac, _mm256_sub_pd(f1, f0)));
    return _mm256_blendv_pd(acc, _mm256_add_pd(acc, share), ok);
}

// Four pixels at a time with gathers. Every lane does the plain loop's
// operations in its order (no fused multiply-add), so the sums are the same.
__attribute__((target("avx2"))) void backProjectTileAvx2(const Tiles &T, int tile,
                                                          const double *const *filtered,
                                                          double *result)
{
    const int n = T.n, last = n - 1;
    const double l = n * 0.5;
    const auto [tz0, tz1, tx0, tx1] = T.bounds(tile);
    const __m256d vl = _mm256_set1_pd(l);
    const __m128i vlast = _mm_set1_epi32(last);
    const __m256d step = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
    constexpr int kGroup = 4; // rows added per load and store of a pixel
    for (int i = 0; i < T.rows; i += kGroup) {
        const int g = std::min(kGroup, T.rows - i);
        __m256d vc[kGroup];
        for (int j = 0; j < g; ++j)
            vc[j] = _mm256_set1_pd(T.co[i + j]);
        for (int z = tz0; z < tz1; ++z) {
            const int xa = std::max(tx0, T.spanFirst[z]);
            const int xb = std::min(tx1, T.spanLast[z]);
            double t[kGroup];
            __m256d vt[kGroup];
            for (int j = 0; j < g; ++j) {
                t[j] = (z - l) * T.si[i + j];
                vt[j] = _mm256_set1_pd(t[j]);
            }
            double *res = result + size_t(z) * size_t(n);
            int x = xa;
            for (; x + 4 <= xb; x += 4) {
                const __m256d dx = _mm256_sub_pd(_mm256_add_pd(_mm256_set1_pd(double(x)), step), vl);
                __m256d acc = _mm256_loadu_pd(res + x);
                for (int j = 0; j < g; ++j)
                    acc = addShareAvx2(acc, dx, vc[j], vt[j], vl, vlast, filtered[i + j]);
                _mm256_storeu_pd(res + x, acc);
            }
            double xd = x;
            for (; x < xb; ++x, xd += 1.0) {
                double acc = res[x];
                for (int j = 0; j < g; ++j)
                    acc += contribution(filtered[i + j], (xd - l) * T.co[i + j] - t[j] + l, last);
                res[x] = acc;
            }
        }
    }
}

std::atomic<bool> g_vectorAllowed{true};

bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has && g_vectorAllowed.load();
}

// Columns [first, last) of row z that lie strictly inside the circle, decided
// by the same expression as the plain loop so both visit the same pixels.
void circleSpan(int z, int n, int xFrom, double x1, int &first, int &last)
{
    const double l = n * 0.5;
    const auto inside = [&](int x) {
        return std::sqrt((x - l) * (x - l) + (z - l) * (z - l)) < l;
    };
    first = std::max(xFrom, 0);
    int end = n;
    while (end > first && !(end - 1 < x1))
        --end;
    while (first < end && !inside(first))
        ++first;
    last = first;
    while (last < end && inside(last))
        ++last;
}
} // namespace

void CtFbp::backProjectAll(int rows, double x0, double x1, double z0, double z1, double theta0,
                           double dTheta, int threads, const std::atomic<bool> *cancel)
{
    rows = std::min(rows, int(m_filtered.size()));
    if (rows <= 0 || n <= 0 || result.size() != size_t(n) * size_t(n))
        return;

    std::vector<double> co(static_cast<size_t>(rows)), si(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        const double theta = dTheta * i + theta0;
        co[size_t(i)] = std::cos(theta);
        si[size_t(i)] = std::sin(theta);
    }

    const int zFirst = std::max(int(z0), 0);
    int zEnd = zFirst;
    while (zEnd < n && zEnd < z1)
        ++zEnd;
    std::vector<int> spanFirst(static_cast<size_t>(n), 0), spanLast(static_cast<size_t>(n), 0);
    for (int z = zFirst; z < zEnd; ++z)
        circleSpan(z, n, int(x0), x1, spanFirst[size_t(z)], spanLast[size_t(z)]);

    const Tiles tiles{zFirst, zEnd, n, spanFirst.data(), spanLast.data(), co.data(), si.data(), rows};
    std::vector<const double *> filtered(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i)
        filtered[size_t(i)] = m_filtered[size_t(i)].data();
    const bool avx2 = hasAvx2();
    parallelFor(tiles.count(), threads, [&](int tile) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return;
        if (avx2)
            backProjectTileAvx2(tiles, tile, filtered.data(), result.data());
        else
            backProjectTile(tiles, tile, filtered.data(), result.data());
    });
    resultValid = true;
}

void CtFbp::setVectorPathAllowed(bool allowed)
{
    g_vectorAllowed = allowed;
}

void CtFbp::minMax()
{
    if (!resultValid || result.size() != size_t(n) * size_t(n) || n == 0)
        return;
    resMin = std::numeric_limits<double>::max();
    resMax = -std::numeric_limits<double>::max();
    for (double v : result) {
        resMin = std::min(resMin, v);
        resMax = std::max(resMax, v);
    }
}

