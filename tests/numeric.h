#pragma once

// The one comparison of doubles for the tests: a relative and an absolute
// tolerance, so that values at or near 0 compare too (qFuzzyCompare is
// purely relative and fails against 0).

#include <algorithm>
#include <cmath>
#include <vector>

// Two NaNs are near, NaN and a number are not; an infinity is near only
// the same infinity.
inline bool near(double a, double b, double rel = 1e-12, double abs = 1e-12)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    if (std::isinf(a) || std::isinf(b))
        return a == b;
    return std::fabs(a - b) <= abs + rel * std::max(std::fabs(a), std::fabs(b));
}

// Two slices of the same size whose values differ by at most `rel` of b's
// largest magnitude: the vector back-projection rounds differently from the
// plain loop in the last bits.
inline bool nearSlice(const std::vector<double> &a, const std::vector<double> &b, double rel = 1e-9)
{
    if (a.size() != b.size())
        return false;
    double largest = 0;
    for (double v : b)
        largest = std::max(largest, std::fabs(v));
    for (size_t i = 0; i < a.size(); ++i)
        if (!near(a[i], b[i], 0, rel * largest))
            return false;
    return true;
}
