#pragma once

#include <QtEndian>
#include <QtGlobal>

#include <cstring>

// Sample encodings an image frame can hold; None reads as 0.0 everywhere.
enum class PixelKind { None, U8, I8, U16, I16, U32, I32, F32, F64 };

int bytesOfKind(PixelKind kind);

// Read-only view of a frame's pixels, stored row by row as little-endian
// samples. Only the first `available` pixels exist; the others (a truncated
// file) read as 0.0, so no read leaves `data`. The reads touch nothing but
// `data` and the caller's buffer, which lets several threads read at once.
struct PixelView
{
    const uchar *data = nullptr;
    qint64 available = 0;
    PixelKind kind = PixelKind::None;
    int width = 0;
    int height = 0;

    void readRow(int y, double *out) const;
    void readColumn(int x, double *out) const;
    // Pixels (xs[i], y) for i < n, xs ascending: what a decimated picture
    // needs without converting whole rows.
    void readSamples(int y, const int *xs, int n, double *out) const;
    // Pixels x0 .. x0 + count - 1 of row y into out[0 .. count); those
    // outside the image read 0.
    void readSpan(int y, int x0, int count, double *out) const;
};

// Limits that keep a lying header from asking for absurd buffers: the
// largest detectors are far below them.
constexpr int kMaxImageSide = 65536;
constexpr qint64 kMaxImagePixels = qint64(1) << 30;

// Heap one decoded image may take. Mapped pixels live in the page cache and
// do not count; decoded ones (compressed or foreign-order TIFF) do. 4 GiB
// holds the largest image above in 32-bit samples and keeps a header's
// 8 GiB claim in a 200-byte file from being believed.
constexpr qint64 kMaxDecodedImageBytes = qint64(4) << 30;

inline bool imageSizeAcceptable(qint64 width, qint64 height)
{
    return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide
           && width * height <= kMaxImagePixels;
}
