/*
 * Filtered back-projection of one slice with FFTW. Each sinogram row is transformed into its own
 * spectrum buffer, multiplied by a ramp, transformed back into m_filtered, and then summed into
 * the n x n result, row by row through referenceBackProject or all rows at once through
 * backProjectRows. allocate has to run before forward and filter. It sizes every buffer for one
 * row length and row count and takes cached plans; on any failure it leaves n at 0, so later calls
 * do nothing. The back-projection path is one atomic shared by all instances.
 */
#include "recon/ctfbp.h"

#include "common/parallelfor.h"
#include "recon/fftplans.h"

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

double *realOf(fftw_complex *p)
{
    // Gives the complex array as a flat array of doubles, two per complex value; real transforms
    // use the work arrays this way.
    return p[0];
}
} // namespace

CtFbp::WorkArrays::WorkArrays(int length)
{
    // At least one element, so even length 0 allocates; callers check both pointers before use.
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
    // Plans come from a cache, so their pointers are only dropped here, not destroyed.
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
    // paddedLength gives 0 for a row too long to filter.
    m_padded = paddedLength(n);
    if (m_padded == 0) {
        if (n > 0)
            qWarning() << "Sinogram rows of" << n << "samples are too long to filter";
        n = 0;
        return;
    }
    // bytesFor counts, per row, one spectrum of (padded/2 + 1) complex values plus n filtered
    // doubles, then n*n doubles of result.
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
    m_r2c = cachedPlan(PlanKind::R2c, m_padded);
    m_c2r = cachedPlan(PlanKind::C2r, m_padded);
    m_dftFwd = cachedPlan(PlanKind::DftForward, n);
    m_dftBwd = cachedPlan(PlanKind::DftBackward, n);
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
            // Each spectrum starts at zero, two doubles per complex value.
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
    // Runs last, because makeWeights uses m_work as scratch.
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
    // The unpadded ramp needs no table.
    if (m_padded == 0 || !m_work || !m_work->a || !m_work->b || m_window == RampFilter::Unpadded)
        return;
    double *h = realOf(m_work->a);
    std::fill(h, h + m_padded, 0.0);
    h[0] = 0.25;
    // Only odd offsets get a value, mirrored around the padded length. For a padded length of 8:
    // h[1] = h[7] = -1/pi^2 and h[3] = h[5] = -1/(3 pi)^2.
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
    // Window position 2k/padded runs from 0 at DC to 1 at bin padded/2; a padded length of 8 gives
    // 0, 0.25, 0.5, 0.75, 1 for bins 0 to 4.
    for (int k = 0; k < bins; ++k)
        m_weights[size_t(k)] =
            kTwoPi * m_work->b[k][0] * filterResponse(m_window, 2.0 * k / m_padded);
}

void CtFbp::setWindow(RampFilter w)
{
    if (w == m_window)
        return;
    m_window = w;
    makeWeights();
    // Spectra made under the previous window may use the other transform layout, so they are
    // zeroed until forward runs again.
    for (fftw_complex *s : m_spectra)
        std::fill(realOf(s), realOf(s) + 2 * size_t(spectrumLength()), 0.0);
}

int CtFbp::transformLength() const
{
    return m_window == RampFilter::Unpadded ? n : m_padded;
}

void CtFbp::setup(int length, int projs)
{
    projections = projs;
    // setup reallocates on any change of row count; ensure only when too few rows, keeping larger
    // buffers.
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
    // bytesFor(length, 0) is just the result, length*length*8 bytes. Above the cap the result is
    // left empty, and the back-projections then refuse it by its size.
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
    // A missing row gets a zero spectrum, so it adds nothing to the slice.
    if (!row) {
        std::fill(realOf(spectrum), realOf(spectrum) + 2 * size_t(spectrumLength()), 0.0);
        return;
    }
    if (m_window == RampFilter::Unpadded) {
        for (int k = 0; k < n; ++k) {
            w.a[k][0] = row[k];
            w.a[k][1] = 0.0;
        }
        fftw_execute_dft(m_dftFwd, w.a, spectrum);
        return;
    }
    // Zero-padded to the padded length, then transformed in place through the flat view of w.a.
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
    // FFTW's backward transform is unscaled, so it is divided by the transform length, and the sum
    // over angles by the projection count. With length 2048 and 900 projections, q = 1/1843200;
    // with no projections, q = 1.
    const double q = np > 0 ? 1.0 / np : 1.0;
    if (m_window == RampFilter::Unpadded) {
        // This arithmetic step by step, so that results made with the
        // unpadded ramp come out to the bit.
        const double u = kTwoPi / n;
        const int h = n / 2;
        // Bin k of the lower half gets k*u, and bin n-k of the upper half gets k*u. For n = 6:
        // bins 0, 1, 2 get 0, u, 2u, and bins 5, 4, 3 get u, 2u, 3u. For n = 5 the odd branch
        // gives bin 2 its 2u.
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
    // Only the first n samples of the padded inverse are kept.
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
    // Each block task owns its work arrays, and every row index has its own spectrum and filtered
    // row, so tasks share no writes. For 20 rows there are 3 blocks: 0-7, 8-15 and 16-19.
    const int blocks = (count + kBlock - 1) / kBlock;
    parallelFor(blocks, threads, [&](int block) {
        WorkArrays w(spectrumLength());
        if (!w.a || !w.b)
            return;
        const int end = std::min(count, (block + 1) * kBlock);
        for (int i = block * kBlock; i < end; ++i) {
            // Cancelling stops at the next row and leaves the remaining rows as they were.
            if (cancel && cancel->load(std::memory_order_relaxed))
                return;
            forwardWith(rows[i], i, w);
            filterWith(i, w);
        }
    });
}

void referenceBackProject(std::vector<double> &result, int n, const double *filtered, double x0,
                          double x1, double z0, double z1, double theta)
{
    const double co = std::cos(theta);
    const double si = std::sin(theta);
    const double l = n * 0.5;
    for (int z = int(z0); z < z1; ++z) {
        for (int x = int(x0); x < x1; ++x) {
            // Only pixels strictly inside the circle of radius n/2 about (n/2, n/2) are summed.
            if (!(std::sqrt((x - l) * (x - l) + (z - l) * (z - l)) < l))
                continue;
            const double v = (x - l) * co - (z - l) * si + l;
            const int k = int(std::floor(v));
            // v is the detector position, interpolated between samples k and k+1, so k must stay
            // below n - 1. For n = 4 at angle 0, pixel (1,2) gives v = 1 and adds filtered[1];
            // pixel (3,2) gives v = 3 and is skipped.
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
    // The angle of row i is theta0 + i*dTheta; the region's start is truncated, so x0 10.5 begins
    // at column 10.
    referenceBackProject(result, n, m_filtered[size_t(i)].data(), x0, x1, z0, z1,
                         dTheta * i + theta0);
    resultValid = true;
}

namespace {
std::atomic<BpPath> g_bpPath{BpPath::Auto};
} // namespace

void CtFbp::backProjectAll(int rows, double x0, double x1, double z0, double z1, double theta0,
                           double dTheta, int threads, const std::atomic<bool> *cancel)
{
    rows = std::min(rows, int(m_filtered.size()));
    if (rows <= 0)
        return;
    // Builds the angle table and hands it to the overload that takes per-row angles.
    std::vector<double> theta(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i)
        theta[size_t(i)] = dTheta * i + theta0;
    backProjectAll(rows, x0, x1, z0, z1, theta.data(), threads, cancel);
}

void CtFbp::backProjectAt(int i, double x0, double x1, double z0, double z1, double theta)
{
    if (i < 0 || i >= int(m_filtered.size()) || result.size() != size_t(n) * size_t(n))
        return;
    referenceBackProject(result, n, m_filtered[size_t(i)].data(), x0, x1, z0, z1, theta);
    resultValid = true;
}

void CtFbp::backProjectAll(int rows, double x0, double x1, double z0, double z1,
                           const double *thetas, int threads, const std::atomic<bool> *cancel)
{
    rows = std::min(rows, int(m_filtered.size()));
    if (rows <= 0 || n <= 0 || result.size() != size_t(n) * size_t(n) || !thetas)
        return;
    // Points into m_filtered without copying the filtered rows.
    std::vector<const double *> filtered(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i)
        filtered[size_t(i)] = m_filtered[size_t(i)].data();
    backProjectFiltered(result, n, filtered.data(), rows, thetas, x0, x1, z0, z1, threads, cancel);
    resultValid = true;
}

void backProjectFiltered(std::vector<double> &result, int n, const double *const *filtered,
                         int rows, const double *theta, double x0, double x1, double z0, double z1,
                         int threads, const std::atomic<bool> *cancel)
{
    if (rows <= 0 || n <= 0 || result.size() != size_t(n) * size_t(n) || !filtered || !theta)
        return;
    // Cosine and sine are computed once per row instead of once per pixel.
    std::vector<double> co(static_cast<size_t>(rows)), si(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        co[size_t(i)] = std::cos(theta[i]);
        si[size_t(i)] = std::sin(theta[i]);
    }
    const BpJob job{n, rows, filtered, co.data(), si.data(), x0, x1, z0, z1};
    // The path is read at the call, so setBackProjectPath affects only later back-projections.
    backProjectRows(job, result.data(), g_bpPath.load(), threads, cancel);
}

void CtFbp::setBackProjectPath(BpPath path)
{
    // Reports an unavailable path but stores it all the same.
    if (!bpPathAvailable(path))
        qDebug() << "Back-projection path" << int(path)
                 << "is not available on this processor; the best available runs instead";
    g_bpPath = path;
}

BpPath CtFbp::backProjectPath()
{
    return g_bpPath.load();
}

bool CtFbp::pathAvailable(BpPath path)
{
    return bpPathAvailable(path);
}

void CtFbp::minMax()
{
    if (!resultValid || result.size() != size_t(n) * size_t(n) || n == 0)
        return;
    // Starting from the extremes lets the first value set both bounds: {3, -1, 2} gives -1 .. 3.
    // Without a valid result the previous bounds are left unchanged.
    resMin = std::numeric_limits<double>::max();
    resMax = -std::numeric_limits<double>::max();
    for (double v : result) {
        resMin = std::min(resMin, v);
        resMax = std::max(resMax, v);
    }
}
