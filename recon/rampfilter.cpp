/*
 * Maps the filter enumeration to and from its batch-file names, gives each window's factor at a
 * normalised frequency, and chooses the padded transform length for a row. paddedLength relies on
 * isSmooth, which stays in this file.
 */
#include "recon/rampfilter.h"

#include <cmath>

namespace {
constexpr double kPi = 3.141592653589793;

// Divides out every factor of 2, 3, 5 and 7; 1 left means no other prime, so 2000 = 2^4 x 5^3 is
// smooth. m must be positive: for 0 the loop never ends.
bool isSmooth(int m)
{
    for (const int p : {2, 3, 5, 7})
        while (m % p == 0)
            m /= p;
    return m == 1;
}
} // namespace

QString rampFilterName(RampFilter w)
{
    switch (w) {
    case RampFilter::Ramp:
        return QStringLiteral("ramp");
    case RampFilter::SheppLogan:
        return QStringLiteral("shepp-logan");
    case RampFilter::Cosine:
        return QStringLiteral("cosine");
    case RampFilter::Hamming:
        return QStringLiteral("hamming");
    case RampFilter::Hann:
        return QStringLiteral("hann");
    case RampFilter::Unpadded:
        return QStringLiteral("unpadded");
    }
    return QString();
}

RampFilter rampFilterFromName(const QString &name, bool *ok)
{
    // Blanks and case are dropped before comparing, so " Hann " matches "hann".
    const QString key = name.trimmed().toLower();
    for (const RampFilter w : kRampFilters) {
        if (key == rampFilterName(w)) {
            if (ok)
                *ok = true;
            return w;
        }
    }
    if (ok)
        *ok = false;
    return RampFilter::Ramp;
}

// The textbook windows over nu in [0, 1]:
//   Shepp-Logan  sin(pi nu / 2) / (pi nu / 2)
//   cosine       cos(pi nu / 2)
//   Hamming      0.54 + 0.46 cos(pi nu)
//   Hann         0.5 + 0.5 cos(pi nu)
double filterResponse(RampFilter w, double nu)
{
    // NaN reads as DC, where every window gives 1.
    nu = std::isnan(nu) ? 0.0 : std::fmin(1.0, std::fmax(0.0, nu));
    switch (w) {
    case RampFilter::Ramp:
    case RampFilter::Unpadded:
        return 1.0;
    case RampFilter::SheppLogan: {
        const double a = kPi * nu / 2;
        // At nu = 0, sin(a)/a is 0/0; its limit 1 is returned instead.
        return a == 0 ? 1.0 : std::sin(a) / a;
    }
    case RampFilter::Cosine:
        return std::cos(kPi * nu / 2);
    case RampFilter::Hamming:
        return 0.54 + 0.46 * std::cos(kPi * nu);
    case RampFilter::Hann:
        return 0.5 + 0.5 * std::cos(kPi * nu);
    }
    return 1.0;
}

int paddedLength(int n)
{
    // 2^30 is smooth, so from 2n <= 2^30 the search stays within an int.
    if (n <= 0 || n > (1 << 29))
        return 0;
    int m = 2 * n;
    // Steps of 2 keep m even: for n = 11, 22 = 2 x 11 is skipped and 24 = 2^3 x 3 is returned.
    while (!isSmooth(m))
        m += 2;
    return m;
}
