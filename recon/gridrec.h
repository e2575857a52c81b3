#pragma once

#include <QtGlobal>

#include <atomic>
#include <complex>
#include <memory>
#include <vector>

// Reconstruction of a slice by Fourier gridding: each filtered row's
// spectrum is laid along its line through the slice's 2-D spectrum (the
// Fourier slice theorem), spread onto a Cartesian grid with a compact
// kernel, brought back by one 2-D inverse transform and divided by the
// kernel's own transform.
//
// It takes the rows CtFbp filters and gives the result CtFbp's
// back-projection gives: the same n x n grid with the rotation axis at
// (n/2, n/2), the same scale, nonzero only inside the calculation region
// and the reconstruction circle. Where the back-projection interpolates a
// row linearly, gridding interpolates it with its own spectrum, so the two
// differ a little at the highest frequencies.
class GridRec
{
public:
    // The spreading kernel: Barnett's exponential of a semicircle,
    // exp(beta (sqrt(1 - (2t / width)^2) - 1)), over `width` cells of a grid
    // `oversampling` times the slice's size in each direction.
    struct Kernel
    {
        // Within 8e-4 of the truth's maximum of the exact sum on the
        // generator's phantom (4e-4 with 1.5, at a grid 1.44 times as large
        // and a slice 1.2 times as long); 6 and 2 bring it to 1e-5 at
        // twice the cost.
        int width = 4;
        double oversampling = 1.25;
        // Damp each row's spectrum as the back-projection's linear
        // interpolation does.
        bool linearResponse = true;
    };
    static constexpr int kMinWidth = 2;
    static constexpr int kMaxWidth = 8;

    GridRec() = default;
    explicit GridRec(Kernel kernel);

    Kernel kernel() const { return m_kernel; }

    // Side of the grid for slices of n x n: a length FFTW transforms fast,
    // even, at least the oversampling times n.
    int gridSize(int n) const;
    // Memory a slice of n from `rows` rows takes here.
    qint64 bytesFor(int n, int rows) const;

    // Reconstructs into result (n x n, rows result[z * n + x]) from `rows`
    // rows of n filtered samples at the angles theta (radians): every pixel
    // of the region (x0 <= x < x1, z0 <= z < z1, from the truncated starts)
    // inside the circle of radius n/2 gets the value, every other pixel 0.
    // Spread over `threads` threads, the same values for any count. False
    // when n is below 2 or odd, the memory is refused, or `cancel` was set.
    bool reconstruct(int n, int rows, const double *const *filtered, const double *theta, double x0,
                     double x1, double z0, double z1, int threads, double *result,
                     const std::atomic<bool> *cancel = nullptr);

    // The kernel at t cells from its centre, and its Fourier transform at
    // xi cycles per cell (integral of phi(t) exp(2 pi i t xi) dt).
    double phi(double t) const;
    double phiHat(double xi) const;

private:
    void prepare(int n);

    Kernel m_kernel;
    double m_beta = 0;
    // phi sampled kTable times per cell over [-width/2, width/2], read with
    // linear interpolation, in the layout of gridspread::Spreader::table.
    std::vector<float> m_table;
    int m_n = 0;
    int m_m = 0;   // grid side
    int m_pad = 0; // cells beyond each end of a column, for spreading without wrap
    // 1 / phiHat at (k - n/2) / m for k = 0 .. n-1: the de-apodisation.
    std::vector<double> m_deapod;
    // The rows' spectral response, bins 0 .. n/2.
    std::vector<double> m_response;
    struct FftwFree
    {
        void operator()(void *p) const;
    };
    using Buffer = std::unique_ptr<std::complex<double>[], FftwFree>;
    static Buffer allocate(size_t count);
    // The grid's cells and the rows' spectra on it: single precision.
    using Cell = std::complex<float>;
    using CellBuffer = std::unique_ptr<Cell[], FftwFree>;
    static CellBuffer allocateCells(size_t count);
    // Columns p = 0 .. m/2 of the grid (the other half is their mirror),
    // each of columnLength() frequencies q = -m/2 - pad .. m/2 + pad - 1.
    size_t columnLength() const { return size_t(m_m) + 2 * size_t(m_pad); }
    size_t columns() const { return size_t(m_m / 2 + 1); }
    struct Free
    {
        void operator()(void *p) const;
    };
    // Asks for huge pages: the spreading strides across columns and would
    // otherwise miss the translation cache on nearly every point.
    using GridBuffer = std::unique_ptr<Cell[], Free>;
    static GridBuffer allocateGrid(size_t count);
    GridBuffer m_grid;
    // All zeros, as the last slice left it.
    bool m_gridClean = false;
    size_t m_gridSize = 0;
    // The rows' spectra, bins 0 .. n/2, laid out as gridspread::Band reads them.
    CellBuffer m_spectra;
    size_t m_spectraSize = 0;
};
