#pragma once

#include "recon/backproject.h"

#include <fftw3.h>

#include <atomic>
#include <limits>
#include <vector>

// Filtered back-projection kernel: FFT ramp filter per sinogram row, then
// back-projection with linear interpolation into an n x n result.
//
// The filter divides by n x projections: with the projections spread evenly
// over a half or a full turn the result is twice the attenuation per pixel.
class CtFbp
{
public:
    CtFbp() = default;
    ~CtFbp();
    CtFbp(const CtFbp &) = delete;
    CtFbp &operator=(const CtFbp &) = delete;

    // Sizes plans and arrays for rows of length n; projections is also the
    // divisor of the inverse transform.
    void setup(int n, int projections);
    // Makes sure there are arrays for `rows` rows of length n, re-creating
    // them when needed, without changing the divisor.
    void ensure(int n, int rows);
    void clearResult(int n);

    void forward(const double *row, int i);
    void filter(int i);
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
    void freeAll();
    void allocate(int n, int rows);

    fftw_complex *m_fwdIn = nullptr;
    fftw_complex *m_fwdOut = nullptr;
    fftw_complex *m_bwdIn = nullptr;
    fftw_complex *m_bwdOut = nullptr;
    fftw_plan m_fwdPlan = nullptr;
    fftw_plan m_bwdPlan = nullptr;
    std::vector<fftw_complex *> m_spectra;
    std::vector<std::vector<double>> m_filtered;
};

// The back-projection of one row written as plainly as possible; the
// reference the kernel's fast path is measured and checked against.
void referenceBackProject(std::vector<double> &result, int n, const double *filtered,
                          double x0, double x1, double z0, double z1, double theta);
