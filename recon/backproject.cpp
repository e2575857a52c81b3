#include "recon/backproject.h"

#include "common/parallelfor.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

// This file is compiled with -ffp-contract=off: the plain loop's
// multiply-subtract-add that decides which bins count must stay unfused;
// fused multiply-adds are written out where they are wanted.

namespace {
// 1.5 * 2^52 added to |v| < 2^51 with rounding down leaves floor(v) in the
// low bits of the sum: the bin as a number and as a permutation index at once.
constexpr double kMagic = 6755399441055744.0;
constexpr long long kMagicBits = 0x4338000000000000LL;

// A full vector block takes the fused path when its v keep this far from 0
// and n - 1 (in bins): far more than the difference between the fused,
// stepped v and the plain loop's (below 1e-11 over a tile), so both agree
// that every bin counts.
constexpr double kMargin = 1e-6;

// Columns [first, last) of row z that lie strictly inside the circle, decided
// by the same expression as the plain loop so both visit the same pixels.
void circleSpan(int z, int n, int xFrom, double x1, int &first, int &last)
{
    const double l = n * 0.5;
    const auto inside = [&](int x) { return std::sqrt((x - l) * (x - l) + (z - l) * (z - l)) < l; };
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

// Tiles are small enough that their result stays in cache while every row is
// added, and each tile reads only a short stretch of each filtered row. The
// tiling depends on the slice only, never on the thread count.
struct Tiles
{
    int kZ, kX;
    int zFirst, zEnd, n;
    const int *spanFirst, *spanLast; // circle columns per result row

    int tilesX() const { return (n + kX - 1) / kX; }
    int count() const { return ((zEnd - zFirst + kZ - 1) / kZ) * tilesX(); }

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

void tilePortable(const Tiles &T, int tile, const BpJob &job, double *result)
{
    const int n = T.n, last = n - 1;
    const double l = n * 0.5;
    const auto [tz0, tz1, tx0, tx1] = T.bounds(tile);
    for (int i = 0; i < job.rows; ++i) {
        const double *f = job.filtered[i];
        const double c = job.co[i], s = job.si[i];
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

// What the vector kernels share for one tile and one group of rows.
struct TileRun
{
    int n;
    double l;
    int tz0, tz1, tx0, tx1;
    const int *spanFirst, *spanLast;
    double *result;
};

// Range of v over the tile's pixels, including the columns a last, partly
// used vector block of `lanes` reaches past the tile.
void tileRange(const TileRun &R, int lanes, double c, double s, double &vmin, double &vmax)
{
    const double dxa = R.tx0 - R.l, dxb = R.tx1 - 1 + (lanes - 1) - R.l;
    const double dza = R.tz0 - R.l, dzb = R.tz1 - 1 - R.l;
    vmin = R.l + std::min(dxa * c, dxb * c) - std::max(dza * s, dzb * s);
    vmax = R.l + std::max(dxa * c, dxb * c) - std::min(dza * s, dzb * s);
}

// Columns [from, to) of row z in which a vector block of `lanes` pixels
// keeps every row's v inside [kMargin, n - 1 - kMargin]. w[j] = l - (z - l) s_j.
// Inlined into the vector kernels: a call into code built for the baseline
// instruction set from code that leaves the upper vector halves in use costs
// a transition each time.
__attribute__((always_inline)) inline void fastColumns(const TileRun &R, int g, const double *co,
                                                       const double *w, int xa, int xb, int &from,
                                                       int &to)
{
    const double lo = kMargin, hi = (R.n - 1) - kMargin;
    double a = -std::numeric_limits<double>::infinity();
    double b = std::numeric_limits<double>::infinity();
    for (int j = 0; j < g; ++j) {
        const double c = co[j];
        if (c > 0) {
            a = std::max(a, R.l + (lo - w[j]) / c);
            b = std::min(b, R.l + (hi - w[j]) / c);
        } else if (c < 0) {
            a = std::max(a, R.l + (hi - w[j]) / c);
            b = std::min(b, R.l + (lo - w[j]) / c);
        } else if (!(w[j] >= lo && w[j] <= hi)) {
            a = std::numeric_limits<double>::infinity();
        }
    }
    from = a <= xa ? xa : a < xb ? int(std::ceil(a)) : xb;
    // b bounds the block's last pixel.
    to = b >= xb ? xb : b >= xa ? std::max(xa, int(std::floor(b)) + 1) : xa;
}

// Scratch for the copied rows of one group, aligned for vector loads.
class Scratch
{
public:
    double *get(size_t count)
    {
        if (m_buffer.size() < count + 8)
            m_buffer.assign(count + 8, 0.0);
        auto p = reinterpret_cast<std::uintptr_t>(m_buffer.data());
        return reinterpret_cast<double *>((p + 63) & ~std::uintptr_t(63));
    }

private:
    std::vector<double> m_buffer;
};

// The vector paths copy each row's stretch for a tile as lines through
// neighbouring bins: for bin k, D = f[k+1] - f[k] and E = f[k] - r D, where
// r = k - first counts from the copy's first bin. Then v' = v - first gives
// the share as one fused multiply-add, E + v' D, with no fraction to form.
// Bins outside the row hold zeros; only masked lanes reach them.
constexpr int kTileZ = 128, kTileX = 128;
// Bins a window reaches either side of a block's first bin, with room for
// rounding.
constexpr int kCopyMargin = 24;

// Bins [first, first + count) a row's copy covers for a tile; first is a
// multiple of 16. `safe` when every pixel of the tile keeps its v inside
// [kMargin, n - 1 - kMargin], where the fused path needs no per-row check.
void copySpan(const TileRun &R, int lanes, double c, double s, long long &first, long long &count,
              bool &safe)
{
    double vmin, vmax;
    tileRange(R, lanes, c, s, vmin, vmax);
    safe = vmin >= kMargin && vmax <= (R.n - 1) - kMargin;
    const long long a = (long long)std::floor(vmin) - kCopyMargin;
    first = a >= 0 ? a / 16 * 16 : -((-a + 15) / 16) * 16;
    const long long b = (long long)std::floor(vmax) + kCopyMargin;
    count = (b - first + 16) / 16 * 16;
}

// Bins a copy can span: v changes by at most the tile's width (plus a last
// block's overhang) and height, then copySpan adds its margins and rounding.
constexpr long long kCopyBins = (kTileX + kTileZ + 4 * kCopyMargin + 32) / 16 * 16;
static_assert(kCopyBins >= kTileX + 7 + kTileZ + 2 * kCopyMargin + 32);

// E and D of bins first + i, i in [0, count): the scalar form for the ends
// (inlined into the vector code, as fastColumns).
__attribute__((always_inline)) inline void lineAt(const double *f, int n, long long first, int i,
                                                  double &e, double &d)
{
    const long long k = first + i;
    const double fk = k >= 0 && k < n ? f[k] : 0.0;
    d = k >= 0 && k < n - 1 ? f[k + 1] - fk : 0.0;
    e = fk - i * d;
}

// What the kernels need of one row of a group: angle, copy and where it starts.
struct GroupRow
{
    double co, si;
    double first; // the copy's first bin
    // Address of the copy, less what the bits of floor(v') + kMagic add, so
    // that adding them (scaled) addresses the window directly.
    std::uintptr_t q;
};

// The columns of result row z a group visits: [xa, xb), of which the blocks
// from `fused` while they end by `fusedEnd` take the fused path; the others
// are edge blocks. t[j] = (z - l) sin_j as the plain loop forms it, and
// w[j] = l - t[j]. False when the row has no columns in the tile.
struct RowPlan
{
    int xa, xb, fused, fusedEnd;
    double t[8], w[8];
    double *res;
};

// Inlined into the vector kernels, as fastColumns.
__attribute__((always_inline)) inline bool planRow(const TileRun &R, const GroupRow *rows, int g,
                                                   int lanes, bool safe, int z, RowPlan &p)
{
    p.xa = std::max(R.tx0, R.spanFirst[z]);
    p.xb = std::min(R.tx1, R.spanLast[z]);
    if (p.xa >= p.xb)
        return false;
    double co[8];
    for (int j = 0; j < g; ++j) {
        p.t[j] = (z - R.l) * rows[j].si;
        p.w[j] = R.l - p.t[j];
        co[j] = rows[j].co;
    }
    int from = p.xa;
    p.fusedEnd = p.xb;
    if (!safe)
        fastColumns(R, g, co, p.w, p.xa, p.xb, from, p.fusedEnd);
    // Blocks start at xa + a multiple of `lanes`.
    p.fused = from <= p.xa ? p.xa : p.xa + (from - p.xa + lanes - 1) / lanes * lanes;
    p.res = R.result + size_t(z) * size_t(R.n);
    return true;
}

// Lines of the next group's stretches, fetched a few per result row while a
// group runs: read only when copied they would hold the copy up, and asked
// for all at once they would hold up the group.
struct Ahead
{
    static constexpr int kMax = 8 * (kCopyBins / 8 + 2);
    const char *line[kMax];
    int count = 0;

    __attribute__((always_inline)) void fetch(int row, int rows) const
    {
        for (int k = count * row / rows, e = count * (row + 1) / rows; k < e; ++k)
            _mm_prefetch(line[k], _MM_HINT_T0);
    }
};

using FillCopy = void (*)(double *copy, const double *f, int n, long long first, int chunks);
using RunGroup = void (*)(const TileRun &R, const GroupRow *rows, bool safe, const Ahead &ahead);

// One tile for a vector path: the rows in groups of up to maxGroup (then 4,
// 2, 1 for the rest), each row copied by `fill` in chunks of `lanes` bins.
// run[b] runs a group of 2^b rows.
void vectorTile(const Tiles &T, int tile, const BpJob &job, double *result, Scratch &scratch,
                int lanes, int maxGroup, FillCopy fill, const RunGroup *run)
{
    const auto b = T.bounds(tile);
    const TileRun R{T.n, T.n * 0.5, b.z0, b.z1, b.x0, b.x1, T.spanFirst, T.spanLast, result};
    // Both layouts take 4 doubles a bin.
    constexpr long long stride = 4 * kCopyBins;
    double *buffer = scratch.get(size_t(stride) * size_t(maxGroup));
    Ahead ahead;
    for (int i0 = 0; i0 < job.rows;) {
        int log = 0;
        while ((2 << log) <= std::min(maxGroup, job.rows - i0))
            ++log;
        const int g = 1 << log;
        GroupRow rows[8];
        bool safe = true;
        for (int j = 0; j < g; ++j) {
            const int i = i0 + j;
            long long first, count;
            bool rowSafe;
            copySpan(R, lanes, job.co[i], job.si[i], first, count, rowSafe);
            safe = safe && rowSafe;
            double *copy = buffer + stride * j;
            fill(copy, job.filtered[i], T.n, first, int(std::min(count, kCopyBins) / lanes));
            // A window starts at the first lane's bin, `lanes` bins earlier
            // when v falls along the block; windows are 32 bytes a bin apart.
            const std::uint64_t start = std::uint64_t(kMagicBits) + (job.co[i] < 0 ? lanes : 0);
            rows[j] = {job.co[i], job.si[i], double(first),
                       reinterpret_cast<std::uintptr_t>(copy) - (start << 5)};
        }
        ahead.count = 0;
        for (int i = i0 + g; i < std::min(job.rows, i0 + 2 * g); ++i) {
            long long first, count;
            bool rowSafe;
            copySpan(R, lanes, job.co[i], job.si[i], first, count, rowSafe);
            const long long end = std::min(first + count + 1, (long long)T.n);
            for (long long k = std::max(first, 0LL); k < end && ahead.count < Ahead::kMax; k += 8)
                ahead.line[ahead.count++] = reinterpret_cast<const char *>(job.filtered[i] + k);
        }
        run[log](R, rows, safe, ahead);
        i0 += g;
    }
}

// AVX-512. Eight pixels along x read bins within nine of each other (|cos| <= 1, plus
// one for rounding). The copy holds, for every eighth bin s, a record of the
// 16 bins from s placed by bin mod 16 (E then D, as two registers each): a
// two-register permutation indexed by floor(v') then picks every lane's bin.
// The record starts at the first lane's bin, less 8 when v falls along the
// block (cos < 0), rounded down to a multiple of 8.

// Records of 32 doubles: E of bins with (bin - first) mod 16 in 0..7, in
// 8..15, then D likewise. Chunk c (bins 8c..8c+7) belongs to records c - 1
// and c.
__attribute__((target("avx512f"))) void fillRecords(double *tab, const double *f, int n,
                                                    long long first, int chunks)
{
    const __m512d iota = _mm512_set_pd(7, 6, 5, 4, 3, 2, 1, 0);
    for (int c = 0; c < chunks; ++c) {
        const long long k = first + 8LL * c;
        __m512d e, d;
        if (k >= 0 && k + 8 < n) {
            const __m512d f0 = _mm512_loadu_pd(f + k);
            d = _mm512_sub_pd(_mm512_loadu_pd(f + k + 1), f0);
            e = _mm512_fnmadd_pd(_mm512_add_pd(_mm512_set1_pd(8.0 * c), iota), d, f0);
        } else {
            alignas(64) double ev[8], dv[8];
            for (int r = 0; r < 8; ++r)
                lineAt(f, n, first, 8 * c + r, ev[r], dv[r]);
            e = _mm512_load_pd(ev);
            d = _mm512_load_pd(dv);
        }
        const int slot = 8 * (c & 1);
        if (c + 1 < chunks) {
            _mm512_store_pd(tab + 32 * c + slot, e);
            _mm512_store_pd(tab + 32 * c + 16 + slot, d);
        }
        if (c > 0) {
            _mm512_store_pd(tab + 32 * (c - 1) + slot, e);
            _mm512_store_pd(tab + 32 * (c - 1) + 16 + slot, d);
        }
    }
}

// Row j's share at v' = v - first.
__attribute__((target("avx512f"), always_inline)) inline __m512d share512(__m512d v,
                                                                          std::uintptr_t q)
{
    // (The all-lanes mask spares GCC 12 a false "uninitialized" warning.)
    const __m512d t = _mm512_maskz_add_round_pd(__mmask8(0xFF), v, _mm512_set1_pd(kMagic),
                                                _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    std::uint64_t bits;
    // GCC 12 moves lane 0 through an extra extract when asked in C++.
    __asm__("vmovq %x1, %0" : "=r"(bits) : "v"(t));
    const auto *rec = reinterpret_cast<const double *>(q + ((bits << 5) & ~std::uint64_t(255)));
    const __m512i idx = _mm512_castpd_si512(t);
    const __m512d e = _mm512_permutex2var_pd(_mm512_load_pd(rec), idx, _mm512_load_pd(rec + 8));
    const __m512d d =
        _mm512_permutex2var_pd(_mm512_load_pd(rec + 16), idx, _mm512_load_pd(rec + 24));
    return _mm512_fmadd_pd(v, d, e);
}

// The group's shares summed pairwise, always in the same order: a chain of G
// dependent additions per block would hold up the work beside it.
template <int G>
__attribute__((target("avx512f"), always_inline)) inline __m512d sum512(const __m512d *s)
{
    if constexpr (G == 1)
        return s[0];
    else
        return _mm512_add_pd(sum512<G / 2>(s), sum512<G / 2>(s + G / 2));
}

// A block next to the end of the span or of the fused range: the plain loop's
// v decides which lanes and bins count.
template <int G>
__attribute__((target("avx512f"), always_inline)) inline void
edgeBlock512(const TileRun &R, const GroupRow *rows, const double *t, int x, int xb, double *res)
{
    const __m512d dx =
        _mm512_add_pd(_mm512_set1_pd(double(x) - R.l), _mm512_set_pd(7, 6, 5, 4, 3, 2, 1, 0));
    const __mmask8 lanes = __mmask8((1u << std::min(8, xb - x)) - 1);
    __m512d s[G];
#pragma GCC unroll 8
    for (int j = 0; j < G; ++j) {
        const __m512d v = _mm512_add_pd(
            _mm512_sub_pd(_mm512_mul_pd(dx, _mm512_set1_pd(rows[j].co)), _mm512_set1_pd(t[j])),
            _mm512_set1_pd(R.l));
        const __mmask8 ok = lanes & _mm512_cmp_pd_mask(v, _mm512_setzero_pd(), _CMP_GE_OQ)
                            & _mm512_cmp_pd_mask(v, _mm512_set1_pd(R.n - 1), _CMP_LT_OQ);
        s[j] = _mm512_maskz_mov_pd(
            ok, share512(_mm512_sub_pd(v, _mm512_set1_pd(rows[j].first)), rows[j].q));
    }
    const __m512d acc = _mm512_maskz_loadu_pd(lanes, res + x);
    _mm512_mask_storeu_pd(res + x, lanes, _mm512_add_pd(acc, sum512<G>(s)));
}

template <int G>
__attribute__((target("avx512f"))) void groupAvx512(const TileRun &R, const GroupRow *rows,
                                                    bool safe, const Ahead &ahead)
{
    const __m512d iota = _mm512_set_pd(7, 6, 5, 4, 3, 2, 1, 0);
    __m512d vc[G], step[G];
    for (int j = 0; j < G; ++j) {
        vc[j] = _mm512_set1_pd(rows[j].co);
        step[j] = _mm512_set1_pd(8 * rows[j].co);
    }
    RowPlan p;
    for (int z = R.tz0; z < R.tz1; ++z) {
        ahead.fetch(z - R.tz0, R.tz1 - R.tz0);
        if (!planRow(R, rows, G, 8, safe, z, p))
            continue;
        int x = p.xa;
        for (; x < p.xb && x < p.fused; x += 8)
            edgeBlock512<G>(R, rows, p.t, x, p.xb, p.res);
        if (x + 8 <= p.fusedEnd) {
            // v' steps along x by adding 8 cos: its rounding drifts by far
            // less than kMargin over a tile.
            const __m512d dx = _mm512_add_pd(_mm512_set1_pd(double(x) - R.l), iota);
            __m512d v[G];
#pragma GCC unroll 8
            for (int j = 0; j < G; ++j)
                v[j] = _mm512_fmadd_pd(dx, vc[j], _mm512_set1_pd(p.w[j] - rows[j].first));
            for (; x + 8 <= p.fusedEnd; x += 8) {
                __m512d s[G];
#pragma GCC unroll 8
                for (int j = 0; j < G; ++j) {
                    s[j] = share512(v[j], rows[j].q);
                    v[j] = _mm512_add_pd(v[j], step[j]);
                }
                _mm512_storeu_pd(p.res + x,
                                 _mm512_add_pd(_mm512_loadu_pd(p.res + x), sum512<G>(s)));
            }
        }
        for (; x < p.xb; x += 8)
            edgeBlock512<G>(R, rows, p.t, x, p.xb, p.res);
    }
}

__attribute__((target("avx512f"))) void tileAvx512(const Tiles &T, int tile, const BpJob &job,
                                                   double *result, Scratch &scratch)
{
    static constexpr RunGroup run[] = {groupAvx512<1>, groupAvx512<2>, groupAvx512<4>,
                                       groupAvx512<8>};
    vectorTile(T, tile, job, result, scratch, 8, 8, fillRecords, run);
}

// AVX2. Four pixels read bins within five of each other. AVX2 permutes across a
// register only in 32-bit steps, so the copy keeps the low and the high
// halves of its doubles apart: for every fourth bin s, an entry of the 8 bins
// from s placed by bin mod 8, as low halves of E, high halves of E, and the
// same of D. One permutation per half and a blend give a lane's double.

// Entries of 32 halves (16 doubles). Chunk c (bins 4c..4c+3) belongs to
// entries c - 1 and c.
__attribute__((target("avx2,fma"))) void fillEntries(double *tab, const double *f, int n,
                                                     long long first, int chunks)
{
    const __m256i halves = _mm256_set_epi32(7, 5, 3, 1, 6, 4, 2, 0);
    const __m256d iota = _mm256_set_pd(3, 2, 1, 0);
    for (int c = 0; c < chunks; ++c) {
        const long long k = first + 4LL * c;
        __m256d e, d;
        if (k >= 0 && k + 4 < n) {
            const __m256d f0 = _mm256_loadu_pd(f + k);
            d = _mm256_sub_pd(_mm256_loadu_pd(f + k + 1), f0);
            e = _mm256_fnmadd_pd(_mm256_add_pd(_mm256_set1_pd(4.0 * c), iota), d, f0);
        } else {
            alignas(32) double ev[4], dv[4];
            for (int r = 0; r < 4; ++r)
                lineAt(f, n, first, 4 * c + r, ev[r], dv[r]);
            e = _mm256_load_pd(ev);
            d = _mm256_load_pd(dv);
        }
        // Low halves to the lower 128 bits, high halves to the upper.
        const __m256 eh = _mm256_permutevar8x32_ps(_mm256_castpd_ps(e), halves);
        const __m256 dh = _mm256_permutevar8x32_ps(_mm256_castpd_ps(d), halves);
        const int slot = 4 * (c & 1); // in halves
        for (const int entry : {c - 1, c}) {
            if (entry < 0 || entry + 1 >= chunks)
                continue;
            auto *h = reinterpret_cast<float *>(tab + 16 * entry) + slot;
            _mm_store_ps(h, _mm256_castps256_ps128(eh));
            _mm_store_ps(h + 8, _mm256_extractf128_ps(eh, 1));
            _mm_store_ps(h + 16, _mm256_castps256_ps128(dh));
            _mm_store_ps(h + 24, _mm256_extractf128_ps(dh, 1));
        }
    }
}

// Lane i gets the double at position floor(v'_i) mod 8 of an entry's table.
__attribute__((target("avx2"), always_inline)) inline __m256d pick4(const double *table,
                                                                    __m256i idxLo, __m256i idxHi)
{
    const __m256 lo = _mm256_load_ps(reinterpret_cast<const float *>(table));
    const __m256 hi = _mm256_load_ps(reinterpret_cast<const float *>(table + 4));
    return _mm256_castps_pd(_mm256_blend_ps(_mm256_permutevar8x32_ps(lo, idxLo),
                                            _mm256_permutevar8x32_ps(hi, idxHi), 0xAA));
}

__attribute__((target("avx2,fma"), always_inline)) inline __m256d share256(__m256d v,
                                                                           std::uintptr_t q)
{
    const __m256d kf = _mm256_round_pd(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m256i t = _mm256_castpd_si256(_mm256_add_pd(kf, _mm256_set1_pd(kMagic)));
    const auto bits = std::uint64_t(_mm_cvtsi128_si64(_mm256_castsi256_si128(t)));
    const auto *entry = reinterpret_cast<const double *>(q + ((bits << 5) & ~std::uint64_t(127)));
    const __m256i tHi = _mm256_slli_epi64(t, 32);
    return _mm256_fmadd_pd(v, pick4(entry + 8, t, tHi), pick4(entry, t, tHi));
}

template <int G>
__attribute__((target("avx2"), always_inline)) inline __m256d sum256(const __m256d *s)
{
    if constexpr (G == 1)
        return s[0];
    else
        return _mm256_add_pd(sum256<G / 2>(s), sum256<G / 2>(s + G / 2));
}

template <int G>
__attribute__((target("avx2,fma"), always_inline)) inline void
edgeBlock256(const TileRun &R, const GroupRow *rows, const double *t, int x, int xb, double *res)
{
    const __m256d dx = _mm256_add_pd(_mm256_set1_pd(double(x) - R.l), _mm256_set_pd(3, 2, 1, 0));
    const __m256i lanes =
        _mm256_cmpgt_epi64(_mm256_set1_epi64x(std::min(4, xb - x)), _mm256_set_epi64x(3, 2, 1, 0));
    __m256d s[G];
#pragma GCC unroll 8
    for (int j = 0; j < G; ++j) {
        const __m256d v = _mm256_add_pd(
            _mm256_sub_pd(_mm256_mul_pd(dx, _mm256_set1_pd(rows[j].co)), _mm256_set1_pd(t[j])),
            _mm256_set1_pd(R.l));
        const __m256d ok =
            _mm256_and_pd(_mm256_castsi256_pd(lanes),
                          _mm256_and_pd(_mm256_cmp_pd(v, _mm256_setzero_pd(), _CMP_GE_OQ),
                                        _mm256_cmp_pd(v, _mm256_set1_pd(R.n - 1), _CMP_LT_OQ)));
        s[j] =
            _mm256_and_pd(ok, share256(_mm256_sub_pd(v, _mm256_set1_pd(rows[j].first)), rows[j].q));
    }
    const __m256d acc = _mm256_maskload_pd(res + x, lanes);
    _mm256_maskstore_pd(res + x, lanes, _mm256_add_pd(acc, sum256<G>(s)));
}

template <int G>
__attribute__((target("avx2,fma"))) void groupAvx2(const TileRun &R, const GroupRow *rows,
                                                   bool safe, const Ahead &ahead)
{
    const __m256d iota = _mm256_set_pd(3, 2, 1, 0);
    __m256d vc[G], step[G];
    for (int j = 0; j < G; ++j) {
        vc[j] = _mm256_set1_pd(rows[j].co);
        step[j] = _mm256_set1_pd(4 * rows[j].co);
    }
    RowPlan p;
    for (int z = R.tz0; z < R.tz1; ++z) {
        ahead.fetch(z - R.tz0, R.tz1 - R.tz0);
        if (!planRow(R, rows, G, 4, safe, z, p))
            continue;
        int x = p.xa;
        for (; x < p.xb && x < p.fused; x += 4)
            edgeBlock256<G>(R, rows, p.t, x, p.xb, p.res);
        if (x + 4 <= p.fusedEnd) {
            const __m256d dx = _mm256_add_pd(_mm256_set1_pd(double(x) - R.l), iota);
            __m256d v[G];
#pragma GCC unroll 8
            for (int j = 0; j < G; ++j)
                v[j] = _mm256_fmadd_pd(dx, vc[j], _mm256_set1_pd(p.w[j] - rows[j].first));
            for (; x + 4 <= p.fusedEnd; x += 4) {
                __m256d s[G];
#pragma GCC unroll 8
                for (int j = 0; j < G; ++j) {
                    s[j] = share256(v[j], rows[j].q);
                    v[j] = _mm256_add_pd(v[j], step[j]);
                }
                _mm256_storeu_pd(p.res + x,
                                 _mm256_add_pd(_mm256_loadu_pd(p.res + x), sum256<G>(s)));
            }
        }
        for (; x < p.xb; x += 4)
            edgeBlock256<G>(R, rows, p.t, x, p.xb, p.res);
    }
}

__attribute__((target("avx2,fma"))) void tileAvx2(const Tiles &T, int tile, const BpJob &job,
                                                  double *result, Scratch &scratch)
{
    static constexpr RunGroup run[] = {groupAvx2<1>, groupAvx2<2>, groupAvx2<4>};
    vectorTile(T, tile, job, result, scratch, 4, 4, fillEntries, run);
}

bool cpuHas(BpPath path)
{
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    static const bool avx512 = __builtin_cpu_supports("avx512f");
    switch (path) {
    case BpPath::Avx2:
        return avx2;
    case BpPath::Avx512:
        return avx512;
    case BpPath::Auto:
    case BpPath::Portable:
        return true;
    }
    return false;
}
} // namespace

bool bpPathAvailable(BpPath path)
{
    return cpuHas(path);
}

BpPath bpBestPath()
{
    if (cpuHas(BpPath::Avx512))
        return BpPath::Avx512;
    if (cpuHas(BpPath::Avx2))
        return BpPath::Avx2;
    return BpPath::Portable;
}

void backProjectRows(const BpJob &job, double *result, BpPath path, int threads,
                     const std::atomic<bool> *cancel)
{
    const int n = job.n;
    // Fewer than two bins: no k satisfies 0 <= k < n - 1.
    if (job.rows <= 0 || n < 2 || !result || !job.filtered || !job.co || !job.si)
        return;
    if (path == BpPath::Auto || !cpuHas(path))
        path = bpBestPath();

    // A row whose angle is not a number puts v nowhere: it adds nothing, and
    // the kernels, which address by v, never see it.
    std::vector<const double *> filtered;
    std::vector<double> co, si;
    for (int i = 0; i < job.rows; ++i) {
        if (std::isfinite(job.co[i]) && std::isfinite(job.si[i])) {
            filtered.push_back(job.filtered[i]);
            co.push_back(job.co[i]);
            si.push_back(job.si[i]);
        }
    }
    const BpJob rows{n,      int(co.size()), filtered.data(), co.data(), si.data(),
                     job.x0, job.x1,         job.z0,          job.z1};
    if (rows.rows == 0)
        return;

    // First column or row of the region as the plain loop starts it, clamped
    // to the slice; a region edge that is not a number leaves nothing.
    const auto firstIndex = [n](double v) { return v < 0 ? 0 : v < n ? int(v) : n; };
    const int zFirst = firstIndex(job.z0);
    int zEnd = zFirst;
    while (zEnd < n && zEnd < job.z1)
        ++zEnd;
    const int xFrom = firstIndex(job.x0);
    std::vector<int> spanFirst(size_t(n), 0), spanLast(size_t(n), 0);
    for (int z = zFirst; z < zEnd; ++z)
        circleSpan(z, n, xFrom, job.x1, spanFirst[size_t(z)], spanLast[size_t(z)]);

    // The vector tiles are wider: copying each row's stretch for a tile costs
    // in proportion to its width plus height, the work to width times height.
    Tiles tiles{32, 128, zFirst, zEnd, n, spanFirst.data(), spanLast.data()};
    if (path != BpPath::Portable) {
        tiles.kZ = kTileZ;
        tiles.kX = kTileX;
    }
    parallelFor(tiles.count(), threads, [&](int tile) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return;
        thread_local Scratch scratch;
        switch (path) {
        case BpPath::Avx512:
            tileAvx512(tiles, tile, rows, result, scratch);
            break;
        case BpPath::Avx2:
            tileAvx2(tiles, tile, rows, result, scratch);
            break;
        default:
            tilePortable(tiles, tile, rows, result);
            break;
        }
    });
}
