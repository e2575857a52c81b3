#pragma once

// Saved slices read back and held against the generator's true slice.
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QTextStream>

#include <algorithm>
#include <cmath>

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

struct TruthComparison
{
    double relativeError = 1e300; // root of the summed squares, relative to the truth's
    int compared = 0;             // pixels compared
    double truthMax = 0;
};

// The result holds twice the attenuation per pixel. Compared where the
// truth is uniform over 3 x 3 pixels inside the circle: a band-limited
// reconstruction cannot follow a step.
inline TruthComparison compareWithTruth(const QHash<QPair<int, int>, double> &values,
                                        const QList<QList<double>> &truth)
{
    TruthComparison c;
    const int n = int(truth.size());
    double err2 = 0, ref2 = 0;
    for (int z = 1; z + 1 < n; ++z) {
        for (int x = 1; x + 1 < n; ++x) {
            c.truthMax = std::max(c.truthMax, truth[z][x]);
            if (std::hypot(x - n / 2.0, z - n / 2.0) >= n / 2.0 - 2)
                continue;
            bool uniform = true;
            for (int dz = -1; dz <= 1; ++dz)
                for (int dx = -1; dx <= 1; ++dx)
                    uniform = uniform && truth[z + dz].value(x + dx) == truth[z].value(x);
            if (!uniform)
                continue;
            const double d = values.value({x, z}) / 2 - truth[z][x];
            err2 += d * d;
            ref2 += truth[z][x] * truth[z][x];
            ++c.compared;
        }
    }
    if (ref2 > 0)
        c.relativeError = std::sqrt(err2 / ref2);
    return c;
}
