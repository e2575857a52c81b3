// The spreading loop of gridspread.h; included by the translation units
// that compile it for one instruction set each.
#include "recon/gridspread.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__AVX2__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace {
using gridspread::Band;
using gridspread::Cell;
using gridspread::kTable;
using gridspread::Spreader;

using gridspread::kShell;

float *asReal(Cell *p)
{
    return reinterpret_cast<float *>(p);
}

// The weights of the `width` cells from floor(a - width/2) + 1 on.
inline int weights(const Spreader &s, double a, float *w)
{
    const double h = 0.5 * s.width;
    const int first = int(std::floor(a - h)) + 1;
    const double f = (first - a + h) * kTable;
    const int i = int(f);
    const float fr = float(f - i);
    const float *t0 = s.table + size_t(i) * size_t(s.width);
    const float *t1 = t0 + s.width;
    for (int k = 0; k < s.width; ++k)
        w[k] = t0[k] + fr * (t1[k] - t0[k]);
    return first;
}

// Spreads c at (a, b) cells over the columns [p0, p1) of the half grid,
// together with its mirror conj(c) at (-a, -b): the full grid's columns
// above m/2 are the mirrors of those below, so what lands there is kept as
// the mirror's share of a stored column. Rows never wrap here: b lies within
// [-m/2, m/2] and the padding takes the overhang.
void spreadSlow(const Spreader &s, double a, double b, Cell c, int p0, int p1)
{
    float wx[gridspread::kMaxWidth], wz[gridspread::kMaxWidth];
    const int m = s.m;
    for (int mirror = 0; mirror < 2; ++mirror) {
        const double sa = mirror ? -a : a;
        const double sb = mirror ? -b : b;
        const Cell v = mirror ? std::conj(c) : c;
        const int px = weights(s, sa, wx);
        const int qz = weights(s, sb, wz);
        for (int k = 0; k < s.width; ++k) {
            const int p = ((px + k) % m + m) % m;
            if (p > m / 2 || p < p0 || p >= p1)
                continue;
            float *col = asReal(s.grid + size_t(p) * s.length + size_t(qz + m / 2 + s.pad));
            const float cr = v.real() * wx[k], ci = v.imag() * wx[k];
            for (int u = 0; u < s.width; ++u) {
                col[2 * u] += cr * wz[u];
                col[2 * u + 1] += ci * wz[u];
            }
        }
    }
}

// col[u] += (cr, ci) * wz[u] for u < W: the slow path's arithmetic, a cell
// (real and imaginary part) per lane pair.
template <int W> inline void addCells(float *col, float cr, float ci, const float *wz)
{
    int u = 0;
#if defined(__SSE2__)
    const __m128 c = _mm_set_ps(ci, cr, ci, cr);
    for (; u + 2 <= W; u += 2) {
        const __m128 w = _mm_set_ps(wz[u + 1], wz[u + 1], wz[u], wz[u]);
        _mm_storeu_ps(col + 2 * u, _mm_add_ps(_mm_loadu_ps(col + 2 * u), _mm_mul_ps(c, w)));
    }
#endif
    for (; u < W; ++u) {
        col[2 * u] += cr * wz[u];
        col[2 * u + 1] += ci * wz[u];
    }
}

template <int W>
inline void spreadFast(const Spreader &s, double a, double b, Cell c, int p0, int p1)
{
    // Inside the half grid, away from both its edges: the mirror lands
    // wholly in the half not stored.
    if (a < 0.5 * W + 1 || a > 0.5 * s.m - 0.5 * W - 1) {
        spreadSlow(s, a, b, c, p0, p1);
        return;
    }
    const double h = 0.5 * W;
    const int px = int(std::floor(a - h)) + 1;
    if (px < p0 || px + W > p1) {
        spreadSlow(s, a, b, c, p0, p1);
        return;
    }
#if defined(__AVX2__)
    if constexpr (W == 4) {
        // The weights as weights() makes them, kept in registers; the four
        // cells of a column in one vector.
        const auto lerp = [&s](double f) {
            const int i = int(f);
            const __m128 t0 = _mm_loadu_ps(s.table + size_t(i) * 4);
            const __m128 t1 = _mm_loadu_ps(s.table + size_t(i) * 4 + 4);
            return _mm_add_ps(t0, _mm_mul_ps(_mm_set1_ps(float(f - i)), _mm_sub_ps(t1, t0)));
        };
        const __m128 wx = lerp((px - a + h) * kTable);
        const int qz = int(std::floor(b - h)) + 1;
        const __m128 wz4 = lerp((qz - b + h) * kTable);
        // (w0, w0, w1, w1, w2, w2, w3, w3): each weight for both parts.
        const __m256 wz = _mm256_permutevar8x32_ps(_mm256_castps128_ps256(wz4),
                                                   _mm256_set_epi32(3, 3, 2, 2, 1, 1, 0, 0));
        const __m256 cc = _mm256_set_ps(c.imag(), c.real(), c.imag(), c.real(), c.imag(), c.real(),
                                        c.imag(), c.real());
        float *col = asReal(s.grid + size_t(px) * s.length + size_t(qz + s.m / 2 + s.pad));
        const size_t step = 2 * s.length;
        alignas(16) float wxs[4];
        _mm_store_ps(wxs, wx);
        for (int k = 0; k < 4; ++k, col += step) {
            // (c wx) wz, as the slow path rounds it.
            const __m256 ck = _mm256_mul_ps(cc, _mm256_set1_ps(wxs[k]));
            _mm256_storeu_ps(col, _mm256_add_ps(_mm256_loadu_ps(col), _mm256_mul_ps(ck, wz)));
        }
        return;
    }
#endif
    float wx[W], wz[W];
    weights(s, a, wx);
    const int qz = weights(s, b, wz);
    float *base = asReal(s.grid + size_t(px) * s.length + size_t(qz + s.m / 2 + s.pad));
    for (int k = 0; k < W; ++k)
        addCells<W>(base + 2 * s.length * size_t(k), c.real() * wx[k], c.imag() * wx[k], wz);
}

// Points of a row whose spread may reach the columns [p0, p1): bins k with
// k * alpha within width/2 + 1 of them.
void binRange(double alpha, int p0, int p1, int width, int half, int &lo, int &hi)
{
    const double reach = 0.5 * width + 1;
    if (alpha < 1e-12) {
        lo = 0;
        hi = p0 <= reach ? half : -1;
        return;
    }
    lo = std::max(0, int(std::ceil((p0 - reach) / alpha)));
    hi = std::min(half, int(std::floor((p1 + reach) / alpha)));
}

// Shell by shell of bins, the rows in the order of their direction:
// neighbouring points share the grid's cache lines. Along a row the bins go
// `apart` at a time, so that a point does not wait for the one before it to
// store the cells both touch.
template <int W> void spreadBandWith(const Band &j)
{
    std::vector<int> lo(size_t(j.rows)), hi(size_t(j.rows));
    for (int r = 0; r < j.rows; ++r)
        binRange(j.alpha[r], j.p0, j.p1, W, j.half, lo[size_t(r)], hi[size_t(r)]);
    for (int k0 = 0; k0 <= j.half; k0 += kShell) {
        if (j.cancel && j.cancel->load(std::memory_order_relaxed))
            return;
        const Cell *shell = j.spectra + size_t(k0 / kShell) * j.stride;
        for (int i = 0; i < j.rows; ++i) {
            const int r = j.order[i];
            const int from = std::max(k0, lo[size_t(r)]);
            const int to = std::min(k0 + kShell - 1, hi[size_t(r)]);
            const Cell *s = shell + size_t(i) * kShell - k0;
            const double al = j.alpha[r], be = j.beta[r];
            const bool fl = j.flip[r];
            // Phases counted from the shell's start, not from `from`: the
            // order of the points must not depend on the band.
            for (int a = 0; a < j.apart; ++a)
                for (int k = k0 + a + std::max(0, from - k0 - a + j.apart - 1) / j.apart * j.apart;
                     k <= to; k += j.apart)
                    spreadFast<W>(j.grid, k * al, k * be, fl ? std::conj(s[k]) : s[k], j.p0, j.p1);
        }
    }
}

void spreadBandAny(const Band &j)
{
    switch (j.grid.width) {
    case 2:
        return spreadBandWith<2>(j);
    case 3:
        return spreadBandWith<3>(j);
    case 4:
        return spreadBandWith<4>(j);
    case 5:
        return spreadBandWith<5>(j);
    case 6:
        return spreadBandWith<6>(j);
    case 7:
        return spreadBandWith<7>(j);
    case 8:
        return spreadBandWith<8>(j);
    }
}
} // namespace
