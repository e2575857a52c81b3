#pragma once

// The one comparison of doubles for the tests: a relative and an absolute
// tolerance, so that values at or near 0 compare too (qFuzzyCompare is
// purely relative and fails against 0).

#include <algorithm>
#include <cmath>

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
