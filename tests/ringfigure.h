#pragma once

// How strongly a reconstructed slice shows rings: the residual against the
// true slice, averaged over rings of one pixel width about the axis, where
// the truth is uniform over 3 x 3 pixels; the figure is the standard
// deviation of that radial profile about its moving average over 11 rings.
// A ring is a step of the profile one or two pixels wide, so it stands out
// of the moving average; a smooth error does not.
#include <QList>

#include <algorithm>
#include <cmath>
#include <vector>

// Whether the n x n truth is the same over the 3 x 3 pixels about (x, z),
// for 0 < x, z < n - 1: a band-limited slice cannot follow a step.
inline bool uniformAround(const QList<double> &truth, int n, int x, int z)
{
    const double v = truth[qsizetype(z) * n + x];
    for (int dz = -1; dz <= 1; ++dz)
        for (int dx = -1; dx <= 1; ++dx)
            if (truth[qsizetype(z + dz) * n + x + dx] != v)
                return false;
    return true;
}

// The mean of result / 2 - truth over rings of one pixel about the axis,
// over the pixels where the truth is uniform (an edge's blur, the same with
// or without rings, would otherwise set a floor); NaN for a ring of fewer
// than minCount such pixels. Empty when the sizes do not fit.
inline std::vector<double> radialErrorProfile(const std::vector<double> &result, int n,
                                              const QList<double> &truth, int minCount)
{
    if (n < 8 || result.size() != size_t(n) * n || truth.size() != qsizetype(n) * n)
        return {};
    const double l = n / 2.0;
    const int bins = int(l);
    std::vector<double> sum(size_t(bins), 0.0);
    std::vector<int> count(size_t(bins), 0);
    for (int z = 1; z + 1 < n; ++z)
        for (int x = 1; x + 1 < n; ++x) {
            const double r = std::hypot(x - l, z - l);
            if (r >= l - 2 || !uniformAround(truth, n, x, z))
                continue;
            const int b = int(r);
            sum[size_t(b)] += result[size_t(z) * n + x] / 2 - truth[qsizetype(z) * n + x];
            ++count[size_t(b)];
        }
    std::vector<double> profile(size_t(bins), NAN);
    for (int b = 0; b < bins; ++b)
        if (count[size_t(b)] >= std::max(1, minCount))
            profile[size_t(b)] = sum[size_t(b)] / count[size_t(b)];
    return profile;
}

inline double ringFigure(const std::vector<double> &result, int n, const QList<double> &truth)
{
    const std::vector<double> profile = radialErrorProfile(result, n, truth, 8);
    if (profile.empty())
        return -1;
    const int bins = int(profile.size());
    double dev2 = 0;
    int used = 0;
    for (int b = 0; b < bins; ++b) {
        if (std::isnan(profile[size_t(b)]))
            continue;
        double s = 0;
        int c = 0;
        for (int d = -5; d <= 5; ++d) {
            const int k = b + d;
            if (k >= 0 && k < bins && !std::isnan(profile[size_t(k)])) {
                s += profile[size_t(k)];
                ++c;
            }
        }
        const double e = profile[size_t(b)] - s / c;
        dev2 += e * e;
        ++used;
    }
    return used > 0 ? std::sqrt(dev2 / used) : -1;
}

// Root mean square of result / 2 - truth inside the circle where the truth
// is uniform over 3 x 3 pixels.
inline double truthRmse(const std::vector<double> &result, int n, const QList<double> &truth)
{
    if (result.size() != size_t(n) * n || truth.size() != qsizetype(n) * n)
        return -1;
    const double l = n / 2.0;
    const auto t = [&](int x, int z) { return truth[qsizetype(z) * n + x]; };
    double err = 0;
    long long c = 0;
    for (int z = 1; z + 1 < n; ++z)
        for (int x = 1; x + 1 < n; ++x) {
            if (std::hypot(x - l, z - l) >= l - 2)
                continue;
            if (!uniformAround(truth, n, x, z))
                continue;
            const double d = result[size_t(z) * n + x] / 2 - t(x, z);
            err += d * d;
            ++c;
        }
    return c > 0 ? std::sqrt(err / double(c)) : -1;
}

// The plain figure: the mean of result / 2 - truth over rings of one pixel
// about the axis, its root mean square over the radii; over the pixels
// truthRmse counts (an edge's blur, the same with or without rings, would
// otherwise set a floor). Smooth radial errors count here too.
inline double radialErrorRms(const std::vector<double> &result, int n, const QList<double> &truth)
{
    double s2 = 0;
    int used = 0;
    for (const double m : radialErrorProfile(result, n, truth, 1)) {
        if (std::isnan(m))
            continue;
        s2 += m * m;
        ++used;
    }
    return used > 0 ? std::sqrt(s2 / used) : -1;
}
