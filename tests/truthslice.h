#pragma once

// Slices held against the generator's true slice: the one measure of the
// tests and benchmarks, and saved slices read back.
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <vector>

// The values of a CT data file, by pixel, and its header's inclusive end
// column; false when the file is not one.
inline bool readCtData(const QString &path, QHash<QPair<int, int>, double> &values, double &endX)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&f);
    if (in.readLine() != "#QORM-CTImg")
        return false;
    for (int i = 0; i < 5; ++i) {
        const QString line = in.readLine();
        if (line.startsWith("# Range_X1       : "))
            endX = line.mid(19).toDouble();
    }
    while (!in.atEnd()) {
        const QStringList item = in.readLine().split('\t');
        if (item.size() != 3)
            return false;
        values.insert({item[0].toInt(), item[1].toInt()}, item[2].toDouble());
    }
    return true;
}

// The generator's text true slice, row z first; empty when unreadable.
inline QList<QList<double>> readTruthSlice(const QString &path)
{
    QList<QList<double>> truth;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return truth;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith('#') || line.isEmpty())
            continue;
        QList<double> row;
        for (const QString &v : line.split(' '))
            row << v.toDouble();
        truth << row;
    }
    return truth;
}

// Which pixels a slice is held against its truth at: inside the circle less
// 2 pixels, all of them or only where the truth is uniform over 3 x 3 pixels
// (a band-limited reconstruction cannot follow a step within a pixel or two).
enum class TruthPixels { InCircle, Uniform };

// A reconstruction against the true slice: d = result / scale - truth per
// pixel compared (the kernels' result holds twice the attenuation: scale 2).
struct SliceError
{
    double relative = INFINITY;              // sqrt(sum d^2 / sum truth^2)
    double rms = INFINITY;                   // sqrt(sum d^2 / pixels)
    double offset = INFINITY;                // the mean of d
    double relativeWithoutOffset = INFINITY; // relative, once the offset is taken away
    int compared = 0;                        // pixels compared
    double truthMax = 0;                     // over the pixels off the border
};

// The one measure of a slice against its truth, for the tests and the
// benchmarks alike: `result` and `truth` hold n x n values, row z first.
template <class Result, class Truth>
SliceError errorAgainstTruth(const Result &result, const Truth &truth, int n, double scale = 2,
                             TruthPixels pixels = TruthPixels::Uniform)
{
    SliceError e;
    if (n < 3 || qsizetype(result.size()) != qsizetype(n) * n
        || qsizetype(truth.size()) != qsizetype(n) * n)
        return e;
    const auto t = [&](int x, int z) { return double(truth[qsizetype(z) * n + x]); };
    const double l = n / 2.0;
    // The pixels compared: inside the circle less 2 pixels, and where asked
    // only where the truth is the same over 3 x 3.
    const auto counted = [&](int x, int z) {
        if (std::hypot(x - l, z - l) >= l - 2)
            return false;
        bool uniform = true;
        for (int dz = -1; dz <= 1 && uniform && pixels == TruthPixels::Uniform; ++dz)
            for (int dx = -1; dx <= 1 && uniform; ++dx)
                uniform = t(x + dx, z + dz) == t(x, z);
        return uniform;
    };
    double sum = 0, err = 0, ref = 0;
    for (int z = 1; z + 1 < n; ++z)
        for (int x = 1; x + 1 < n; ++x) {
            e.truthMax = std::max(e.truthMax, t(x, z));
            if (!counted(x, z))
                continue;
            const double d = double(result[qsizetype(z) * n + x]) / scale - t(x, z);
            sum += d;
            err += d * d;
            ref += t(x, z) * t(x, z);
            ++e.compared;
        }
    if (e.compared == 0)
        return e;
    e.offset = sum / e.compared;
    double err0 = 0;
    for (int z = 1; z + 1 < n; ++z)
        for (int x = 1; x + 1 < n; ++x) {
            if (!counted(x, z))
                continue;
            const double d = double(result[qsizetype(z) * n + x]) / scale - t(x, z) - e.offset;
            err0 += d * d;
        }
    e.rms = std::sqrt(err / e.compared);
    if (ref > 0) {
        e.relative = std::sqrt(err / ref);
        e.relativeWithoutOffset = std::sqrt(err0 / ref);
    }
    return e;
}

struct TruthComparison
{
    double relativeError = 1e300; // root of the summed squares, relative to the truth's
    int compared = 0;             // pixels compared
    double truthMax = 0;
};

// A saved slice (its pixels by (x, z); a missing one reads 0) against the
// generator's true slice.
inline TruthComparison compareWithTruth(const QHash<QPair<int, int>, double> &values,
                                        const QList<QList<double>> &truth)
{
    const int n = int(truth.size());
    std::vector<double> result(size_t(n) * n), flat;
    flat.reserve(size_t(n) * n);
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            result[size_t(z) * n + x] = values.value({x, z});
            flat.push_back(truth[z].value(x));
        }
    }
    const SliceError e = errorAgainstTruth(result, flat, n);
    TruthComparison c;
    c.compared = e.compared;
    c.truthMax = e.truthMax;
    if (e.compared > 0 && std::isfinite(e.relative))
        c.relativeError = e.relative;
    return c;
}
