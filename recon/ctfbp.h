#pragma once

#include "recon/backproject.h"
#include "recon/rampfilter.h"

#include <fftw3.h>

#include <atomic>
#include <limits>
#include <memory>
#include <vector>

// Filtered back-projection kernel: FFT ramp filter per sinogram row, then
// back-projection with linear interpolation into an n x n result.
//
// The filter divides by the transform length x projections: with the
// projections spread evenly over a half or a full turn the result is twice
// the attenuation per pixel.
class CtFbp
{
public:
    CtFbp() = default;
    ~CtFbp();
    CtFbp(const CtFbp &) = delete;
    CtFbp &operator=(const CtFbp &) = delete;

    // Memory one slice's kernel may take: spectra, filtered rows and the
    // n x n result. A larger request is refused with a message and leaves
    // the kernel empty (n == 0), so that a huge detector line cannot end the
    // program.
    static constexpr qint64 kMaxBytes = qint64(4) << 30;
    static qint64 bytesFor(int n, int rows);

    // Sizes plans and arrays for rows of length n; projections is also the
    // divisor of the inverse transform. Refused (n == 0) beyond kMaxBytes.
    void setup(int n, int projections);
    // Makes sure there are arrays for `rows` rows of length n, re-creating
    // them when needed, without changing the divisor.
    void ensure(int n, int rows);
    // An n x n result of zeros; none beyond kMaxBytes.
    void clearResult(int n);

    // The window for the rows forwarded from now on (Ramp at first). A change
    // clears the spectra already made, so that none is filtered under a
    // choice it was not transformed for.
    void setWindow(RampFilter w);
    RampFilter window() const { return m_window; }
    // Length of the transforms: paddedLength(n), or n for Unpadded.
    int transformLength() const;

    // forward reads n samples of row; filter writes filteredRow(i). Both use
    // the kernel's own work arrays: one thread at a time.
    void forward(const double *row, int i);
    void filter(int i);
    // forward and filter of rows 0..count-1 spread over `threads` threads,
    // each row exactly as forward and filter compute it, so the result does
    // not depend on the thread count. A set `cancel` flag skips the rows not
    // yet started.
    void forwardAndFilterAll(const double *const *rows, int count, int threads,
                             const std::atomic<bool> *cancel = nullptr);
    void backProject(int i, double x0, double x1, double z0, double z1, double theta0,
                     double dTheta);
    // All rows 0..rows-1 at once, cache-blocked and spread over `threads`
    // threads (kernels in backproject.h). Every pixel sums the rows in an
    // order fixed by the slice alone, so the result does not depend on the
    // thread count. It matches calling backProject for i = 0, 1, ... but
    // for rounding in the last bits (the portable path: bit for bit).
    // A set `cancel` flag skips the tiles not yet started.
    void backProjectAll(int rows, double x0, double x1, double z0, double z1, double theta0,
                        double dTheta, int threads, const std::atomic<bool> *cancel = nullptr);
    // The same with each row's own angle, theta[0 .. rows).
    void backProjectAll(int rows, double x0, double x1, double z0, double z1, const double *theta,
                        int threads, const std::atomic<bool> *cancel = nullptr);
    // backProject of row i at the angle theta.
    void backProjectAt(int i, double x0, double x1, double z0, double z1, double theta);
    void minMax();

    // The back-projection kernel for every CtFbp of the process: Auto picks
    // the fastest this processor runs; tests and benchmarks choose others.
    // A path the processor lacks falls back to Auto, with a message.
    static void setBackProjectPath(BpPath path);
    static BpPath backProjectPath();
    static bool pathAvailable(BpPath path);

    int n = 0;
    int projections = 0;
    bool resultValid = false;
    double resMin = std::numeric_limits<double>::max();
    double resMax = -std::numeric_limits<double>::max();

    // Rows are result[z * n + x].
    std::vector<double> result;
    const double *resultRow(int z) const { return result.data() + size_t(z) * size_t(n); }
    int resultRows() const { return n > 0 ? int(result.size() / size_t(n)) : 0; }
    int rowCapacity() const { return int(m_filtered.size()); }
    const double *filteredRow(int i) const { return m_filtered[size_t(i)].data(); }

private:
    // Two arrays of spectrumLength() complex values each, fftw_malloc'ed like
    // the spectra so that the shared plans run on them.
    struct WorkArrays
    {
        explicit WorkArrays(int length);
        ~WorkArrays();
        WorkArrays(const WorkArrays &) = delete;
        WorkArrays &operator=(const WorkArrays &) = delete;
        fftw_complex *a = nullptr;
        fftw_complex *b = nullptr;
    };

    void freeAll();
    void allocate(int n, int rows);
    void makeWeights();
    int spectrumLength() const { return m_padded / 2 + 1; }
    void forwardWith(const double *row, int i, WorkArrays &w);
    void filterWith(int i, WorkArrays &w);

    RampFilter m_window = RampFilter::Ramp;
    int m_padded = 0; // paddedLength(n)
    // 2 pi x the sampled Ram-Lak kernel's spectrum x the window, bins
    // 0..m_padded/2; written by allocate and setWindow only.
    std::vector<double> m_weights;
    // Plans from the process-wide cache, not owned: r2c/c2r of m_padded and
    // complex forward/backward of n for Unpadded.
    fftw_plan m_r2c = nullptr;
    fftw_plan m_c2r = nullptr;
    fftw_plan m_dftFwd = nullptr;
    fftw_plan m_dftBwd = nullptr;
    std::unique_ptr<WorkArrays> m_work;
    // Row i's spectrum, spectrumLength() values, as forward left it.
    std::vector<fftw_complex *> m_spectra;
    std::vector<std::vector<double>> m_filtered;
};

// Adds the back-projection of `rows` filtered rows of n samples, row i at
// the angle theta[i] (radians), to the pixels of the region x0..x1, z0..z1
// inside the reconstruction circle of result (n x n), with the path
// CtFbp::setBackProjectPath chose; what CtFbp::backProjectAll does with its
// own rows.
void backProjectFiltered(std::vector<double> &result, int n, const double *const *filtered,
                         int rows, const double *theta, double x0, double x1, double z0, double z1,
                         int threads, const std::atomic<bool> *cancel = nullptr);

// The back-projection of one row written as plainly as possible; the
// reference the kernel's fast path is measured and checked against.
void referenceBackProject(std::vector<double> &result, int n, const double *filtered, double x0,
                          double x1, double z0, double z1, double theta);
