#include "recon/gridrec.h"

#include "common/parallelfor.h"
#include "recon/fftplans.h"
#include "recon/gridspread.h"

#include <QDebug>

#include <fftw3.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {
constexpr double kPi = 3.141592653589793;
// Memory one slice may take, as for the back-projection kernel.
constexpr qint64 kMaxBytes = qint64(4) << 30;

bool isSmooth(int m)
{
    for (const int f : {2, 3, 5, 7})
        while (m % f == 0)
            m /= f;
    return m == 1;
}

double *asReal(std::complex<double> *p)
{
    return reinterpret_cast<double *>(p);
}

float *asReal(std::complex<float> *p)
{
    return reinterpret_cast<float *>(p);
}

fftw_complex *asFftw(std::complex<double> *p)
{
    return reinterpret_cast<fftw_complex *>(p);
}

fftwf_complex *asFftw(std::complex<float> *p)
{
    return reinterpret_cast<fftwf_complex *>(p);
}

} // namespace

void GridRec::FftwFree::operator()(void *p) const
{
    fftw_free(p);
}

GridRec::Buffer GridRec::allocate(size_t count)
{
    void *p = fftw_malloc(sizeof(std::complex<double>) * std::max<size_t>(1, count));
    return Buffer(static_cast<std::complex<double> *>(p));
}

void GridRec::Free::operator()(void *p) const
{
    std::free(p);
}

GridRec::CellBuffer GridRec::allocateCells(size_t count)
{
    void *p = fftw_malloc(sizeof(Cell) * std::max<size_t>(1, count));
    return CellBuffer(static_cast<Cell *>(p));
}

GridRec::GridBuffer GridRec::allocateGrid(size_t count)
{
    constexpr size_t kHuge = size_t(2) << 20;
    const size_t bytes = (sizeof(Cell) * std::max<size_t>(1, count) + kHuge - 1) / kHuge * kHuge;
    void *p = nullptr;
    if (posix_memalign(&p, kHuge, bytes) != 0)
        return GridBuffer();
#ifdef MADV_HUGEPAGE
    madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return GridBuffer(static_cast<Cell *>(p));
}

GridRec::GridRec(Kernel kernel) : m_kernel(kernel) {}

int GridRec::gridSize(int n) const
{
    const double sigma = std::max(1.0, m_kernel.oversampling);
    int m = std::max(8, int(std::ceil(sigma * std::max(n, 1))));
    m = (m + 3) / 4 * 4;
    while (!isSmooth(m))
        m += 4;
    return m;
}

qint64 GridRec::bytesFor(int n, int rows) const
{
    if (n < 2)
        return 0;
    const qint64 m = gridSize(n);
    const qint64 pad = 8;
    const qint64 grid = (m / 2 + 1) * (m + 2 * pad);
    const qint64 spectra =
        qint64(std::max(rows, 0)) * (qint64(n) / 2 / gridspread::kShell + 1) * gridspread::kShell;
    return (grid + spectra) * qint64(sizeof(Cell));
}

double GridRec::phi(double t) const
{
    const double h = 0.5 * m_kernel.width;
    if (std::abs(t) >= h)
        return 0;
    const double r = t / h;
    return std::exp(m_beta * (std::sqrt(1 - r * r) - 1));
}

double GridRec::phiHat(double xi) const
{
    // With t = width/2 sin(u) the integrand is smooth and vanishes to all
    // orders at both ends: the midpoint rule converges fast.
    constexpr int kSteps = 400;
    const double h = 0.5 * m_kernel.width;
    double sum = 0;
    for (int i = 0; i < kSteps; ++i) {
        const double u = -kPi / 2 + (i + 0.5) * kPi / kSteps;
        const double t = h * std::sin(u);
        sum += std::exp(m_beta * (std::cos(u) - 1)) * std::cos(2 * kPi * t * xi) * h * std::cos(u);
    }
    return sum * kPi / kSteps;
}

void GridRec::prepare(int n)
{
    m_kernel.width = std::clamp(m_kernel.width, kMinWidth, kMaxWidth);
    const double sigma = std::max(1.0, m_kernel.oversampling);
    // The shape that keeps the aliased tail of the kernel's transform lowest
    // for this oversampling (Barnett, Magland and af Klinteberg 2019).
    const double beta = 0.97 * kPi * m_kernel.width * (1 - 0.5 / sigma);
    if (m_table.empty() || beta != m_beta) {
        m_beta = beta;
        const int w = m_kernel.width;
        m_table.assign(size_t(w) * (gridspread::kTable + 2), 0.0);
        for (int i = 0; i < gridspread::kTable + 2; ++i)
            for (int k = 0; k < w; ++k)
                m_table[size_t(i) * size_t(w) + size_t(k)] =
                    float(phi(double(i) / gridspread::kTable - 0.5 * w + k));
        m_n = 0;
    }
    if (n == m_n)
        return;
    m_n = n;
    m_m = gridSize(n);
    m_pad = (m_kernel.width / 2 + 1 + 3) / 4 * 4;
    // Linear interpolation between samples passes frequency nu (cycles per
    // sample) with sinc^2(nu): the back-projection's smoothing, taken over
    // so that both give the same slice.
    m_response.resize(size_t(n / 2 + 1));
    for (int k = 0; k <= n / 2; ++k) {
        const double a = kPi * k / n;
        const double sinc = k == 0 ? 1.0 : std::sin(a) / a;
        m_response[size_t(k)] = m_kernel.linearResponse ? sinc * sinc : 1.0;
    }
    m_deapod.resize(size_t(n));
    // The transform is even: half the values serve both sides.
    for (int k = 0; k <= n / 2; ++k) {
        const double d = 1.0 / phiHat(double(k - n / 2) / m_m);
        m_deapod[size_t(k)] = d;
        if (n - k < n)
            m_deapod[size_t(n - k)] = d;
    }
}

bool GridRec::reconstruct(int n, int rows, const double *const *filtered, const double *theta,
                          double x0, double x1, double z0, double z1, int threads, double *result,
                          const std::atomic<bool> *cancel)
{
    const auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    if (n < 2 || n % 2 != 0 || rows < 1 || !filtered || !theta || !result)
        return false;
    if (bytesFor(n, rows) > kMaxBytes) {
        qWarning().noquote() << QStringLiteral("Gridding a slice of %1 x %1 from %2 rows would "
                                               "take %3 MiB, more than the %4 MiB one slice "
                                               "may take; not reconstructed")
                                    .arg(n)
                                    .arg(rows)
                                    .arg(bytesFor(n, rows) >> 20)
                                    .arg(kMaxBytes >> 20);
        return false;
    }
    prepare(n);
    const int m = m_m;
    const int half = n / 2;
    const size_t length = columnLength();
    const size_t cols = columns();
    const size_t shells = size_t(half / gridspread::kShell + 1);
    const size_t stride = size_t(rows) * gridspread::kShell;
    fftw_plan r2c = cachedPlan(PlanKind::R2c, n);
    fftwf_plan dft = cachedPlanF(PlanKind::DftBackward, m);
    fftwf_plan c2r = cachedPlanF(PlanKind::C2r, m);
    if (!r2c || !dft || !c2r) {
        qDebug() << "No Fourier transform plans for gridding a slice of" << n;
        return false;
    }
    if (m_gridSize != cols * length) {
        m_grid.reset();
        m_grid = allocateGrid(cols * length);
        m_gridSize = m_grid ? cols * length : 0;
        m_gridClean = false;
    }
    if (m_spectraSize < shells * stride) {
        m_spectra.reset();
        m_spectra = allocateCells(shells * stride);
        m_spectraSize = m_spectra ? shells * stride : 0;
    }
    if (!m_grid || !m_spectra) {
        qWarning() << "Not enough memory to grid a slice of" << n << "x" << n << "from" << rows
                   << "rows; not reconstructed";
        m_grid.reset();
        m_spectra.reset();
        m_gridSize = m_spectraSize = 0;
        return false;
    }

    // Each row's bin k lies at k m / n cells from the origin along
    // (cos theta, -sin theta); the representative of a point and its mirror
    // is the one on the stored side.
    const size_t count = size_t(rows);
    std::vector<double> alpha(count), beta(count);
    std::vector<char> flip(count);
    for (int r = 0; r < rows; ++r) {
        const double co = std::cos(theta[r]), si = std::sin(theta[r]);
        const double step = double(m) / n;
        flip[size_t(r)] = co < 0;
        alpha[size_t(r)] = step * std::abs(co);
        beta[size_t(r)] = (co < 0 ? si : -si) * step;
    }
    // The rows by the direction of their stored half.
    std::vector<int> order(count), rank(count);
    std::vector<double> direction(count);
    for (int r = 0; r < rows; ++r) {
        order[size_t(r)] = r;
        direction[size_t(r)] = std::atan2(beta[size_t(r)], alpha[size_t(r)]);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return direction[size_t(a)] < direction[size_t(b)]; });
    for (int i = 0; i < rows; ++i)
        rank[size_t(order[size_t(i)])] = i;

    // Each row's spectrum with the rotation axis (sample n/2) as origin,
    // scaled so that the bins sum to the row's trigonometric interpolation;
    // DC and Nyquist are each half of a pair with their mirror. Stored
    // shell by shell in the order the rows are spread (gridspread.h).
    constexpr int kRowBlock = 16;
    parallelFor((rows + kRowBlock - 1) / kRowBlock, threads, [&](int block) {
        Buffer in = allocate(size_t(n / 2 + 1));
        Buffer out = allocate(size_t(n / 2 + 1));
        if (!in || !out)
            return;
        double *row = asReal(in.get());
        std::complex<double> *spectrum = out.get();
        const double q = 1.0 / n;
        for (int r = block * kRowBlock; r < std::min(rows, (block + 1) * kRowBlock); ++r) {
            if (cancelled())
                return;
            const double *f = filtered[r];
            if (f) {
                std::copy(f + half, f + n, row);
                std::copy(f, f + half, row + (n - half));
                fftw_execute_dft_r2c(r2c, row, asFftw(spectrum));
            } else {
                std::fill(spectrum, spectrum + half + 1, std::complex<double>());
            }
            for (int k = 0; k <= half; ++k)
                spectrum[k] *= q * m_response[size_t(k)];
            spectrum[0] *= 0.5;
            spectrum[half] *= 0.5;
            const size_t at = size_t(rank[size_t(r)]) * gridspread::kShell;
            for (int k0 = 0; k0 <= half; k0 += gridspread::kShell) {
                Cell *to = m_spectra.get() + size_t(k0 / gridspread::kShell) * stride + at;
                for (int k = k0; k < std::min(half + 1, k0 + gridspread::kShell); ++k)
                    *to++ = Cell(float(spectrum[k].real()), float(spectrum[k].imag()));
            }
        }
    });
    if (cancelled())
        return false;

    // Bands of columns, one thread each, with about equal numbers of
    // points: a cell belongs to one band and receives its shares in the same
    // order whatever the bands are, so the result does not depend on them.
    const int bands = std::clamp(threads, 1, int(cols));
    std::vector<int> edge(size_t(bands) + 1, 0);
    edge[size_t(bands)] = int(cols);
    if (bands > 1) {
        const auto pointsBelow = [&](double p) {
            double below = 0;
            for (int r = 0; r < rows; ++r)
                below += alpha[size_t(r)] < 1e-12 ? half + 1
                                                  : std::min(half + 1.0, p / alpha[size_t(r)]);
            return below;
        };
        const double total = pointsBelow(double(cols));
        for (int b = 1; b < bands; ++b) {
            int lo = edge[size_t(b) - 1], hi = int(cols);
            while (lo < hi) {
                const int mid = (lo + hi) / 2;
                if (pointsBelow(mid) < total * b / bands)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            edge[size_t(b)] = lo;
        }
    }

    const int apart =
        std::max(1, int(std::ceil(m_kernel.width * std::sqrt(2.0) / (double(m) / n))));
    const gridspread::Spreader spreader{m_grid.get(), length,         m,
                                        m_pad,        m_kernel.width, m_table.data()};
    static const bool avx2 = gridspread::avx2Available();
    const bool clean = m_gridClean;
    m_gridClean = false;
    std::atomic<bool> gatheredAll{true};
    parallelFor(bands, threads, [&](int band) {
        const int p0 = edge[size_t(band)], p1 = edge[size_t(band) + 1];
        if (p0 >= p1)
            return;
        // A grid left whole by the slice before is zero already: each
        // cell is cleared right after its last reading.
        if (!clean) {
            Cell *first = m_grid.get() + size_t(p0) * length;
            std::fill(first, first + size_t(p1 - p0) * length, Cell());
        }
        const gridspread::Band job{
            spreader, rows, order.data(), alpha.data(), beta.data(), flip.data(), m_spectra.get(),
            stride,   half, apart,        p0,           p1,          cancel};
        if (avx2)
            gridspread::spreadBandAvx2(job);
        else
            gridspread::spreadBand(job);
        if (cancelled())
            return;
        // Each column: the overhang folded back, then the inverse transform
        // along it, keeping the n rows of the slice.
        CellBuffer in = allocateCells(size_t(m));
        CellBuffer out = allocateCells(size_t(m));
        if (!in || !out) {
            gatheredAll = false;
            return;
        }
        const int zl = n / 2;
        for (int p = p0; p < p1; ++p) {
            if (cancelled())
                return;
            Cell *col = m_grid.get() + size_t(p) * length;
            for (int j = 0; j < m_pad; ++j) {
                col[size_t(j) + size_t(m)] += col[size_t(j)];
                col[size_t(j) + size_t(m_pad)] += col[size_t(j) + size_t(m) + size_t(m_pad)];
            }
            // In place in the grid when its alignment is the plan's.
            Cell *from = col + m_pad;
            if (fftwf_alignment_of(asReal(from)) != fftwf_alignment_of(asReal(in.get()))) {
                std::copy(from, from + m, in.get());
                from = in.get();
            }
            fftwf_execute_dft(dft, asFftw(from), asFftw(out.get()));
            // Frequencies are stored from -m/2 on: row z comes out times (-1)^z.
            for (int zi = 0; zi < n; ++zi) {
                const int z = zi - zl;
                const float sign = (z & 1) ? -1.0f : 1.0f;
                col[zi] = out[size_t((z % m + m) % m)] * (sign * float(m_deapod[size_t(zi)]));
            }
            std::fill(col + n, col + length, Cell());
        }
    });
    if (cancelled())
        return false;

    // Rows of the slice: gathered across the columns, real inverse
    // transform, the region and the circle as the back-projection visits
    // them.
    const double l = n * 0.5;
    const double xs = std::trunc(x0), zs = std::trunc(z0);
    constexpr int kRowsAtOnce = 32;
    const int rowBlocks = (n + kRowsAtOnce - 1) / kRowsAtOnce;
    const int workers = std::clamp(threads, 1, rowBlocks);
    parallelFor(workers, workers, [&](int worker) {
        // Rows 4 values apart keep FFTW's alignment.
        const size_t rowStride = (cols + 3) / 4 * 4;
        CellBuffer gathered = allocateCells(size_t(kRowsAtOnce) * rowStride);
        CellBuffer out = allocateCells(size_t(m / 2 + 1));
        if (!gathered || !out) {
            gatheredAll = false;
            return;
        }
        float *line = asReal(out.get());
        for (int block = worker; block < rowBlocks; block += workers) {
            const int zFirst = block * kRowsAtOnce;
            const int zEnd = std::min(n, zFirst + kRowsAtOnce);
            for (size_t p = 0; p < cols; ++p) {
                Cell *col = m_grid.get() + p * length;
                for (int z = zFirst; z < zEnd; ++z) {
                    gathered[size_t(z - zFirst) * rowStride + p] = col[z];
                    col[z] = Cell();
                }
            }
            for (int z = zFirst; z < zEnd; ++z) {
                double *res = result + size_t(z) * size_t(n);
                // The pixels the back-projection visits: the region's, inside
                // the circle, tested as it tests them; every other one is 0.
                const auto [from, to] = [&]() -> std::pair<int, int> {
                    if (z < zs || !(z < z1) || cancelled())
                        return {0, 0};
                    const double dz2 = (z - l) * (z - l);
                    const auto inCircle = [&](int x) {
                        return std::sqrt((x - l) * (x - l) + dz2) < l;
                    };
                    int lo = int(l), hi = int(l) + 1;
                    if (!inCircle(lo))
                        return {0, 0};
                    // The circle's chord, then the test itself at its ends:
                    // the same pixels as a walk out from the middle, without
                    // a root for every one of them.
                    const double chord = std::sqrt(std::max(0.0, l * l - dz2));
                    lo = std::clamp(int(std::ceil(l - chord)), 0, lo);
                    hi = std::clamp(int(std::floor(l + chord)) + 1, hi, n);
                    while (lo < int(l) && !inCircle(lo))
                        ++lo;
                    while (lo > 0 && inCircle(lo - 1))
                        --lo;
                    while (hi > int(l) + 1 && !inCircle(hi - 1))
                        --hi;
                    while (hi < n && inCircle(hi))
                        ++hi;
                    lo = int(std::max<double>(lo, std::max(xs, 0.0)));
                    hi = int(std::min<double>(hi, std::ceil(std::min(x1, double(n)))));
                    return {lo, std::max(lo, hi)};
                }();
                if (from >= to) {
                    std::fill(res, res + n, 0.0);
                    continue;
                }
                fftwf_execute_dft_c2r(c2r, asFftw(gathered.get() + size_t(z - zFirst) * rowStride),
                                      line);
                std::fill(res, res + from, 0.0);
                for (int x = from; x < to; ++x) {
                    const int xv = x - n / 2;
                    res[x] = double(line[xv < 0 ? xv + m : xv]) * m_deapod[size_t(x)];
                }
                std::fill(res + to, res + n, 0.0);
            }
        }
    });
    // Every cell was cleared after use unless the work was cut short.
    m_gridClean = !cancelled() && gatheredAll.load();
    return !cancelled();
}
