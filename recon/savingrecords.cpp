#include "recon/savingrecords.h"

#include <QDebug>
#include <QIODevice>
#include <QTextStream>

#include <charconv>
#include <cmath>
#include <vector>

QString sliceNumberText(int slice)
{
    return QString::asprintf("%05d", slice);
}

namespace {
// The loops run from trunc(start) while below end, in doubles.
qint64 loopCount(double start, double end)
{
    const double first = std::trunc(start);
    return end > first ? qint64(std::ceil(end - first)) : 0;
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
    if (nx > 0 && nz > maxLines / nx) {
        qWarning().noquote() << QStringLiteral("CT data region too large for a data file (%1 x %2 "
                                               "lines, at most %3), not saved: %4 %5 %6 %7")
                                    .arg(nx)
                                    .arg(nz)
                                    .arg(maxLines)
                                    .arg(x0)
                                    .arg(z0)
                                    .arg(x1)
                                    .arg(z1);
        return {};
    }
    QByteArray bytes;
    {
        QTextStream out(&bytes, QIODevice::WriteOnly);
        out << "#QORM-CTImg\n";
        out << "# Range_X0       : " << x0 << "\n";
        out << "# Range_Y0       : " << z0 << "\n";
        out << "# Range_X1       : " << x1 - 1 << "\n";
        out << "# Range_Y1       : " << z1 - 1 << "\n";
        out << "# sx,sy, ex,ey   : " << x0 << "\t" << z0 << "\t" << x1 - 1 << "\t" << z1 - 1
            << "\n";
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
    for (qint64 z = qint64(std::trunc(z0)); double(z) < z1; ++z) {
        for (qint64 x = qint64(std::trunc(x0)); double(x) < x1; ++x) {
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
