#include "recon/savingrecords.h"

#include <QDebug>

#include <charconv>
#include <cmath>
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
    if (!(end > first)) return 0;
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
} // namespace

QByteArray ctDataText(const double *result, int rows, int cols, double x0, double z0,
                      double x1, double z1, double upper, double lower, double offset,
                      qint64 maxLines)
{
    for (double v : {x0, z0, x1, z1}) {
        // Bounds beyond +-2^31 cannot index anything and would overflow the
        // integer loop counters.
        if (!std::isfinite(v) || std::abs(v) > 2.0e9) {
            qWarning() << "CT data region not usable:" << x0 << z0 << x1 << z1;
            return {};
        }
    }
    const qint64 nx = loopCount(x0, x1), nz = loopCount(z0, z1);
    if (nx > kCtDataMaxSide || nz > kCtDataMaxSide || (nx > 0 && nz > maxLines / nx)) {
        qWarning().noquote() << QStringLiteral("CT data region too large for a data file (%1 x %2 "
                                               "lines; at most %3 lines and %8 a side), not saved: %4 %5 %6 %7")
                                    .arg(nx)
                                    .arg(nz)
                                    .arg(maxLines)
                                    .arg(x0)
                                    .arg(z0)
                                    .arg(x1)
                                    .arg(z1)
                                    .arg(kCtDataMaxSide);
        return {};
    }
    // A file without pixels would be no slice to read back.
    if (nx == 0 || nz == 0) {
        qWarning() << "CT data region empty:" << x0 << z0 << x1 << z1;
        return {};
    }
    // The header names the first and last x and z of the lines, as whole
    // numbers: the reader takes them as the grid's integer bounds.
    const qint64 firstX = qint64(std::trunc(x0)), firstZ = qint64(std::trunc(z0));
    const qint64 lastX = firstX + nx - 1, lastZ = firstZ + nz - 1;
    QByteArray bytes;
    {
        const auto n = [](qint64 v) { return QByteArray::number(v); };
        bytes = "#QORM-CTImg\n# Range_X0       : " + n(firstX) +
                "\n# Range_Y0       : " + n(firstZ) + "\n# Range_X1       : " + n(lastX) +
                "\n# Range_Y1       : " + n(lastZ) + "\n# sx,sy, ex,ey   : " + n(firstX) + "\t" +
                n(firstZ) + "\t" + n(lastX) + "\t" + n(lastZ) + "\n";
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
