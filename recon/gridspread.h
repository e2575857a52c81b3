#pragma once

#include <atomic>
#include <complex>
#include <cstddef>

// The spreading step of GridRec: each row's spectrum onto the half grid.
// One loop, compiled twice: for the baseline processor and with AVX2. Both
// do the same multiplications and additions in the same order (no fused
// multiply-add), so they give the same bits. The grid holds single
// precision: a cell sums a few thousand shares, far within float's digits
// beside the kernel's own error, and half the bytes are half the time of a
// loop that waits on memory.
namespace gridspread {

// Table samples per grid cell: linear interpolation between them is good to
// about 1e-5 of the kernel's peak.
constexpr int kTable = 512;
constexpr int kMaxWidth = 8;
// Bins of every row spread before the next: the shell's points around the
// origin touch a ring of the grid narrow enough to stay in the cache.
constexpr int kShell = 32;

// The half grid: columns p = 0 .. m/2, each `length` cells for the
// frequencies q = -m/2 - pad .. m/2 + pad - 1, and the kernel's table.
using Cell = std::complex<float>;

struct Spreader
{
    Cell *grid;
    size_t length;
    int m;
    int pad;
    int width;
    // phi(i / kTable - width/2 + k) at [i * width + k], i = 0 .. kTable + 1:
    // the weights of all `width` cells for one offset side by side.
    const float *table;
};

// The rows' points to spread into the columns [p0, p1): row r's bin k lies
// at (k alpha[r], k beta[r]) cells; its value, conjugated when flip[r], is
// held shell by shell in the order of the rows spread: bin k of the i-th
// row of `order` at spectra[(k / kShell) * stride + i * kShell + k % kShell].
// Bins 0 .. half.
struct Band
{
    Spreader grid;
    int rows;
    const int *order; // rows in the order they are spread
    const double *alpha;
    const double *beta;
    const char *flip;
    const Cell *spectra;
    size_t stride; // rows * kShell
    int half;
    int apart; // bins along a row spread one after the other are this far apart
    int p0, p1;
    const std::atomic<bool> *cancel;
};

void spreadBand(const Band &band);
void spreadBandAvx2(const Band &band);
bool avx2Available();

} // namespace gridspread
