#include "recon/savingrecords.h"

#include <QDebug>
#include <QtEndian>

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

QString sliceNumberText(int slice)
{
    return QString::asprintf("%05d", slice);
}

namespace {
// The number of integers k = trunc(start), trunc(start) + 1, ... with
// k < end, the comparison made in double precision as the lines are.
qint64 loopCount(double start, double end)
{
    const double first = std::trunc(start);
    if (!(end > first))
        return 0;
    qint64 n = qint64(std::ceil(end - first));
    // end - first may round; the integers themselves are exact in doubles.
    while (first + double(n) < end)
        ++n;
    while (n > 0 && first + double(n - 1) >= end)
        --n;
    return n;
}

// A value as the text stream writes it by default (6 significant digits,
// the shorter of fixed and exponent form), without a QString per value.
// The stream writes no sign on zero or NaN.
char *appendNumber(char *p, char *end, double v)
{
    if (std::isnan(v)) {
        *p++ = 'n';
        *p++ = 'a';
        *p++ = 'n';
        return p;
    }
    if (v == 0) {
        *p++ = '0';
        return p;
    }
    return std::to_chars(p, end, v, std::chars_format::general, 6).ptr;
}

// The pixels of a region as both result files hold them; nx == 0 when the
// region is refused (told).
struct RegionGrid
{
    qint64 firstX = 0, firstZ = 0, nx = 0, nz = 0;
};

RegionGrid regionGrid(double x0, double z0, double x1, double z1, qint64 maxLines, const char *kind)
{
    for (double v : {x0, z0, x1, z1}) {
        // Bounds beyond +-2^31 cannot index anything and would overflow the
        // integer loop counters.
        if (!std::isfinite(v) || std::abs(v) > 2.0e9) {
            qWarning() << kind << "region not usable:" << x0 << z0 << x1 << z1;
            return {};
        }
    }
    const qint64 nx = loopCount(x0, x1), nz = loopCount(z0, z1);
    if (nx > kCtDataMaxSide || nz > kCtDataMaxSide || (nx > 0 && nz > maxLines / nx)) {
        qWarning().noquote()
            << QStringLiteral("%9 region too large for a data file (%1 x %2 "
                              "lines; at most %3 lines and %8 a side), not saved: %4 %5 %6 %7")
                   .arg(nx)
                   .arg(nz)
                   .arg(maxLines)
                   .arg(x0)
                   .arg(z0)
                   .arg(x1)
                   .arg(z1)
                   .arg(kCtDataMaxSide)
                   .arg(QLatin1String(kind));
        return {};
    }
    // A file without pixels would be no slice to read back.
    if (nx == 0 || nz == 0) {
        qWarning() << kind << "region empty:" << x0 << z0 << x1 << z1;
        return {};
    }
    return {qint64(std::trunc(x0)), qint64(std::trunc(z0)), nx, nz};
}

// The value a result file holds for pixel (x, z).
inline double savedValue(const double *result, int rows, int cols, qint64 x, qint64 z, double upper,
                         double lower, double offset)
{
    const bool inside = result && rows > 0 && cols > 0 && z >= 0 && z < rows && x >= 0 && x < cols;
    const double b = inside ? result[z * cols + x] : 0.0;
    const double v = (b >= lower && b <= upper) || std::isnan(b) ? b : 0.0;
    return v + offset;
}

template <class T> void putLE(QByteArray &out, qsizetype at, T v)
{
    qToLittleEndian(v, out.data() + at);
}
} // namespace

QByteArray floatTiffSlice(const double *result, int rows, int cols, double x0, double z0, double x1,
                          double z1, double upper, double lower, double offset, qint64 maxPixels)
{
    const RegionGrid g = regionGrid(x0, z0, x1, z1, maxPixels, "TIFF slice");
    if (g.nx == 0)
        return {};
    const QByteArray description = QStringLiteral("qoRm2 slice %1 %2 %3 %4")
                                       .arg(g.firstX)
                                       .arg(g.firstZ)
                                       .arg(g.firstX + g.nx - 1)
                                       .arg(g.firstZ + g.nz - 1)
                                       .toLatin1()
                                   + '\0';
    // Header, one directory of 12 entries, the description, then the pixels
    // on an 16-byte boundary; the largest region keeps every offset far
    // below 4 GiB.
    constexpr int kEntries = 12;
    const qint64 ifdAt = 8;
    const qint64 descAt = ifdAt + 2 + 12 * kEntries + 4;
    const qint64 dataAt = (descAt + description.size() + 15) / 16 * 16;
    const qint64 dataBytes = g.nx * g.nz * 4;
    QByteArray out(qsizetype(dataAt + dataBytes), '\0');
    out[0] = 'I';
    out[1] = 'I';
    putLE<quint16>(out, 2, 42);
    putLE<quint32>(out, 4, quint32(ifdAt));
    putLE<quint16>(out, ifdAt, kEntries);
    qint64 at = ifdAt + 2;
    // Tags in ascending order, as TIFF requires. Types: 2 ASCII, 3 SHORT, 4 LONG.
    const auto entry = [&](quint16 tag, quint16 type, quint32 count, quint32 value) {
        putLE<quint16>(out, at, tag);
        putLE<quint16>(out, at + 2, type);
        putLE<quint32>(out, at + 4, count);
        if (type == 3 && count == 1)
            putLE<quint16>(out, at + 8, quint16(value));
        else
            putLE<quint32>(out, at + 8, value);
        at += 12;
    };
    entry(256, 4, 1, quint32(g.nx));                             // ImageWidth
    entry(257, 4, 1, quint32(g.nz));                             // ImageLength
    entry(258, 3, 1, 32);                                        // BitsPerSample
    entry(259, 3, 1, 1);                                         // Compression: none
    entry(262, 3, 1, 1);                                         // Photometric: min is black
    entry(270, 2, quint32(description.size()), quint32(descAt)); // ImageDescription
    entry(273, 4, 1, quint32(dataAt));                           // StripOffsets
    entry(277, 3, 1, 1);                                         // SamplesPerPixel
    entry(278, 4, 1, quint32(g.nz));                             // RowsPerStrip
    entry(279, 4, 1, quint32(dataBytes));                        // StripByteCounts
    entry(284, 3, 1, 1);                                         // PlanarConfiguration
    entry(339, 3, 1, 3);                                         // SampleFormat: IEEE float
    putLE<quint32>(out, at, 0);                                  // no next directory
    std::memcpy(out.data() + descAt, description.constData(), size_t(description.size()));
    qint64 p = dataAt;
    for (qint64 j = 0; j < g.nz; ++j)
        for (qint64 i = 0; i < g.nx; ++i, p += 4)
            putLE<float>(out, p,
                         float(savedValue(result, rows, cols, g.firstX + i, g.firstZ + j, upper,
                                          lower, offset)));
    return out;
}

QByteArray ctDataText(const double *result, int rows, int cols, double x0, double z0, double x1,
                      double z1, double upper, double lower, double offset, qint64 maxLines)
{
    const RegionGrid g = regionGrid(x0, z0, x1, z1, maxLines, "CT data");
    if (g.nx == 0)
        return {};
    const qint64 nx = g.nx, nz = g.nz;
    // The header names the first and last x and z of the lines, as whole
    // numbers: the reader takes them as the grid's integer bounds.
    const qint64 firstX = g.firstX, firstZ = g.firstZ;
    const qint64 lastX = firstX + nx - 1, lastZ = firstZ + nz - 1;
    QByteArray bytes;
    {
        const auto n = [](qint64 v) { return QByteArray::number(v); };
        bytes = "#QORM-CTImg\n# Range_X0       : " + n(firstX) + "\n# Range_Y0       : " + n(firstZ)
                + "\n# Range_X1       : " + n(lastX) + "\n# Range_Y1       : " + n(lastZ)
                + "\n# sx,sy, ex,ey   : " + n(firstX) + "\t" + n(firstZ) + "\t" + n(lastX) + "\t"
                + n(lastZ) + "\n";
    }
    const bool haveResult = result && rows > 0 && cols > 0;
    // A line holds two integers of at most 20 characters, a number of at
    // most 13 ("-1.23457e-308") and three separators. Lines are made in a
    // block and appended a block at a time.
    constexpr int kInt = 20, kNumber = 16, kLine = 2 * kInt + kNumber + 8;
    constexpr int kBlock = 1 << 16;
    std::vector<char> block(kBlock);
    char *const blockEnd = block.data() + kBlock - kLine;
    char *p = block.data();
    // Typical lines are about 20 characters long.
    bytes.reserve(bytes.size() + qsizetype(nx) * nz * 22);
    for (qint64 z = firstZ; z <= lastZ; ++z) {
        for (qint64 x = firstX; x <= lastX; ++x) {
            const bool inside = haveResult && z >= 0 && z < rows && x >= 0 && x < cols;
            const double b = inside ? result[z * cols + x] : 0.0;
            double v = (b >= lower && b <= upper) || std::isnan(b) ? b : 0.0;
            v += offset;
            p = std::to_chars(p, p + kInt, x).ptr;
            *p++ = '\t';
            p = std::to_chars(p, p + kInt, z).ptr;
            *p++ = '\t';
            p = appendNumber(p, p + kNumber, v);
            *p++ = '\n';
            if (p >= blockEnd) {
                bytes.append(block.data(), p - block.data());
                p = block.data();
            }
        }
    }
    bytes.append(block.data(), p - block.data());
    return bytes;
}
