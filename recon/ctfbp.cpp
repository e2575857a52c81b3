#include "recon/ctfbp.h"

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace {
// FFTW's planner is not thread-safe; engines set up in their own threads.
std::mutex g_plannerMutex;

constexpr double kTwoPi = 6.283185307179586;
} // namespace

CtFbp::~CtFbp()
{
    freeAll();
}

void CtFbp::freeAll()
{
    std::lock_guard<std::mutex> lock(g_plannerMutex);
    if (m_fwdPlan)
        fftw_destroy_plan(m_fwdPlan);
    if (m_bwdPlan)
        fftw_destroy_plan(m_bwdPlan);
    m_fwdPlan = m_bwdPlan = nullptr;
    for (fftw_complex *p : {m_fwdIn, m_fwdOut, m_bwdIn, m_bwdOut})
        fftw_free(p);
    m_fwdIn = m_fwdOut = m_bwdIn = m_bwdOut = nullptr;
    for (fftw_complex *s : m_spectra)
        fftw_free(s);
    m_spectra.clear();
    m_filtered.clear();
}

void CtFbp::allocate(int length, int rows)
{
    freeAll();
    n = std::max(0, length);
    rows = std::max(0, rows);
    if (n == 0)
        return;
    const size_t bytes = sizeof(fftw_complex) * size_t(n);
    std::lock_guard<std::mutex> lock(g_plannerMutex);
    m_fwdIn = static_cast<fftw_complex *>(fftw_malloc(bytes));
    m_fwdOut = static_cast<fftw_complex *>(fftw_malloc(bytes));
    m_bwdIn = static_cast<fftw_complex *>(fftw_malloc(bytes));
    m_bwdOut = static_cast<fftw_complex *>(fftw_malloc(bytes));
    m_spectra.resize(size_t(rows));
    for (fftw_complex *&s : m_spectra)
        s = static_cast<fftw_complex *>(fftw_malloc(bytes));
    m_filtered.assign(size_t(rows), std::vector<double>(size_t(n), 0.0));
    m_fwdPlan = fftw_plan_dft_1d(n, m_fwdIn, m_fwdOut, FFTW_FORWARD, FFTW_ESTIMATE);
    m_bwdPlan = fftw_plan_dft_1d(n, m_bwdIn, m_bwdOut, FFTW_BACKWARD, FFTW_ESTIMATE);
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
    result.assign(size_t(std::max(0, length)) * size_t(std::max(0, length)), 0.0);
    resultValid = false;
}

void CtFbp::forward(const double *row, int i)
{
    if (n == 0 || i < 0 || i >= int(m_spectra.size()))
        return;
    for (int k = 0; k < n; ++k) {
        m_fwdIn[k][0] = row[k];
        m_fwdIn[k][1] = 0.0;
    }
    fftw_execute(m_fwdPlan);
    std::copy(m_fwdOut[0], m_fwdOut[0] + 2 * size_t(n), m_spectra[size_t(i)][0]);
}

void CtFbp::filter(int i)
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
    const double u = kTwoPi / n;
    const int h = n / 2;
    for (int m = 1; m <= h; ++m) {
        const double wl = (m - 1) * u;
        m_bwdIn[m - 1][0] = spectrum[m - 1][0] * wl;
        m_bwdIn[m - 1][1] = spectrum[m - 1][1] * wl;
        const double wh = m * u;
        m_bwdIn[n - m][0] = spectrum[n - m][0] * wh;
        m_bwdIn[n - m][1] = spectrum[n - m][1] * wh;
    }
    fftw_execute(m_bwdPlan);
    const double np = double(n) * double(projections);
    const double q = np > 0 ? 1.0 / np : 1.0;
    for (int k = 0; k < n; ++k)
        out[size_t(k)] = m_bwdOut[k][0] * q;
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
std::atomic<BpPath> g_bpPath{BpPath::Auto};
} // namespace

void CtFbp::backProjectAll(int rows, double x0, double x1, double z0, double z1, double theta0,
                           double dTheta, int threads, const std::atomic<bool> *cancel)
{
    rows = std::min(rows, int(m_filtered.size()));
    if (rows <= 0 || n <= 0 || result.size() != size_t(n) * size_t(n))
        return;

    std::vector<double> co(static_cast<size_t>(rows)), si(static_cast<size_t>(rows));
    std::vector<const double *> filtered(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        const double theta = dTheta * i + theta0;
        co[size_t(i)] = std::cos(theta);
        si[size_t(i)] = std::sin(theta);
        filtered[size_t(i)] = m_filtered[size_t(i)].data();
    }
    const BpJob job{n, rows, filtered.data(), co.data(), si.data(), x0, x1, z0, z1};
    backProjectRows(job, result.data(), g_bpPath.load(), threads, cancel);
    resultValid = true;
}

void CtFbp::setBackProjectPath(BpPath path)
{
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
    resMin = std::numeric_limits<double>::max();
    resMax = -std::numeric_limits<double>::max();
    for (double v : result) {
        resMin = std::min(resMin, v);
        resMax = std::max(resMax, v);
    }
}

