/*
 * Converts a frame's little-endian samples to doubles by row, column, sampled points or span, for
 * every PixelKind. A template per access pattern supplies the loop, and dispatch picks the sample
 * type from the kind at run time. Each read first works out how many requested pixels lie below
 * `available`, copies only those and fills the rest of the caller's buffer with 0.0.
 */
#include "imagedata/pixelview.h"

#include <algorithm>

namespace {

template <class T> inline double sampleAt(const uchar *p)
{
    T v;
    // memcpy reads a sample at any alignment, which matters because a frame's offset in a file
    // need not be a multiple of the sample size.
    std::memcpy(&v, p, sizeof v);
    // Samples are stored little-endian, so only a big-endian host swaps them.
    if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN)
        v = qbswap(v);
    return double(v);
}

template <class T> void copyRun(const uchar *src, int n, double *out)
{
    for (int i = 0; i < n; ++i)
        out[i] = sampleAt<T>(src + qsizetype(i) * qsizetype(sizeof(T)));
}

template <class T> void copyStrided(const uchar *src, qsizetype stride, int n, double *out)
{
    for (int i = 0; i < n; ++i)
        out[i] = sampleAt<T>(src + qsizetype(i) * stride);
}

// The functor's run is called with the arguments as given; a None kind writes nothing, which
// leaves the callers' zero fill to cover the whole buffer.
template <template <class> class F, class... Args> void dispatch(PixelKind kind, Args &&...args)
{
    switch (kind) {
    case PixelKind::U8:
        F<quint8>::run(args...);
        break;
    case PixelKind::I8:
        F<qint8>::run(args...);
        break;
    case PixelKind::U16:
        F<quint16>::run(args...);
        break;
    case PixelKind::I16:
        F<qint16>::run(args...);
        break;
    case PixelKind::U32:
        F<quint32>::run(args...);
        break;
    case PixelKind::I32:
        F<qint32>::run(args...);
        break;
    case PixelKind::F32:
        F<float>::run(args...);
        break;
    case PixelKind::F64:
        F<double>::run(args...);
        break;
    case PixelKind::None:
        break;
    }
}

template <class T> struct RunCopy
{
    static void run(const uchar *src, int n, double *out) { copyRun<T>(src, n, out); }
};

template <class T> struct StridedCopy
{
    static void run(const uchar *src, qsizetype stride, int n, double *out)
    {
        copyStrided<T>(src, stride, n, out);
    }
};

template <class T> struct Gather
{
    static void run(const uchar *row, const int *xs, int n, double *out)
    {
        for (int i = 0; i < n; ++i)
            out[i] = sampleAt<T>(row + qsizetype(xs[i]) * qsizetype(sizeof(T)));
    }
};

} // namespace

int bytesOfKind(PixelKind kind)
{
    switch (kind) {
    case PixelKind::U8:
    case PixelKind::I8:
        return 1;
    case PixelKind::U16:
    case PixelKind::I16:
        return 2;
    case PixelKind::U32:
    case PixelKind::I32:
    case PixelKind::F32:
        return 4;
    case PixelKind::F64:
        return 8;
    case PixelKind::None:
        break;
    }
    return 0;
}

void PixelView::readRow(int y, double *out) const
{
    int n = 0;
    if (y >= 0 && y < height && data && kind != PixelKind::None) {
        const qint64 first = qint64(y) * width;
        // Example: width 100, available 250, row 2 starts at pixel 200, so 50 pixels are copied
        // and 50 zeroed; row 3 gets n = 0 and reads all zeros.
        n = int(std::clamp<qint64>(available - first, 0, width));
        if (n > 0)
            dispatch<RunCopy>(kind, data + first * bytesOfKind(kind), n, out);
    }
    std::fill(out + n, out + width, 0.0);
}

void PixelView::readColumn(int x, double *out) const
{
    int n = 0;
    if (x >= 0 && x < width && data && kind != PixelKind::None && available > x) {
        // Rows 0 .. n-1 hold pixel x: y * width + x < available.
        n = int(std::min<qint64>((available - x + width - 1) / width, height));
        const int bpp = bytesOfKind(kind);
        dispatch<StridedCopy>(kind, data + qint64(x) * bpp, qsizetype(width) * bpp, n, out);
    }
    std::fill(out + n, out + height, 0.0);
}

void PixelView::readSamples(int y, const int *xs, int n, double *out) const
{
    int k = 0;
    if (y >= 0 && y < height && data && kind != PixelKind::None) {
        const qint64 first = qint64(y) * width;
        // The number of pixels of row y that are present, from 0 to width.
        const qint64 inRow = std::clamp<qint64>(available - first, 0, width);
        // The leading samples that lie inside the row's present part.
        while (k < n && xs[k] >= 0 && xs[k] < inRow && (k == 0 || xs[k] >= xs[k - 1]))
            ++k;
        if (k > 0)
            dispatch<Gather>(kind, data + first * bytesOfKind(kind), xs, k, out);
    }
    // Every sample after the first negative, missing or descending x reads 0, even if a later x
    // would have been present.
    std::fill(out + k, out + n, 0.0);
}

void PixelView::readSpan(int y, int x0, int count, double *out) const
{
    if (count <= 0)
        return;
    qint64 lo = 0; // out[lo .. lo + n) come from the frame
    qint64 n = 0;
    if (y >= 0 && y < height && data && kind != PixelKind::None) {
        const qint64 a = std::max<qint64>(x0, 0);
        // The span is clipped to the row: x0 = -5, count 20, width 10 give a = 0, b = 10, n = 10
        // and lo = 5, so out[0..5) and out[15..20) are zero and out[5..15) holds pixels 0..9.
        const qint64 b = std::min<qint64>(qint64(x0) + count, width);
        const qint64 first = qint64(y) * width + a;
        // A span wholly right of the image gives b - a below 0, which the clamp turns into 0, so
        // nothing is copied.
        n = std::clamp<qint64>(std::min(b - a, available - first), 0, count);
        if (n > 0) {
            lo = a - x0;
            dispatch<RunCopy>(kind, data + first * bytesOfKind(kind), int(n), out + lo);
        }
    }
    std::fill(out, out + lo, 0.0);
    std::fill(out + lo + n, out + count, 0.0);
}
