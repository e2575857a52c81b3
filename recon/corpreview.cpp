#include "recon/corpreview.h"

#include "recon/sinogramgen.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {
// Two passes of the 5-tap binomial: a Gaussian of 1.4 pixels.
constexpr int kBlurPasses = 2;
} // namespace

std::vector<double> CorPreview::cors(double cor, int k, double step)
{
    std::vector<double> out;
    if (k < 0 || !(step > 0) || !std::isfinite(step) || !std::isfinite(cor))
        return out;
    k = std::min(k, kMaxHalf);
    for (int i = -k; i <= k; ++i)
        out.push_back(cor + i * step);
    return out;
}

void CorPreview::start(double cor, int k, double step, int lineLength)
{
    m_cors.clear();
    m_sizes.clear();
    int smallest = std::numeric_limits<int>::max();
    for (double c : cors(cor, k, step)) {
        const SinogramGeometry g = sinogramGeometry(c, lineLength);
        const int n = g.width / 2 * 2;
        if (!g.valid || n < 2)
            continue;
        m_cors.push_back(c);
        m_sizes.push_back(n);
        smallest = std::min(smallest, n);
    }
    m_results.assign(m_cors.size(), nullptr);
    m_variations.assign(m_cors.size(), std::numeric_limits<double>::quiet_NaN());
    // In from the smallest slice's circle by its rim and the blur's reach,
    // so that the blur never meets the border.
    m_radius = m_cors.empty() ? 0 : std::max(0.0, smallest / 2.0 - 6);
}

int CorPreview::indexOf(double cor) const
{
    for (size_t i = 0; i < m_cors.size(); ++i)
        if (m_cors[i] == cor)
            return int(i);
    return -1;
}

int CorPreview::size(int i) const
{
    return i >= 0 && i < count() ? m_sizes[size_t(i)] : 0;
}

bool CorPreview::setResult(int i, std::shared_ptr<const std::vector<double>> result, int n)
{
    if (i < 0 || i >= count() || !result || n != m_sizes[size_t(i)]
        || result->size() != size_t(n) * size_t(n))
        return false;
    m_variations[size_t(i)] = sliceVariation(result->data(), n, m_radius);
    m_results[size_t(i)] = std::move(result);
    return true;
}

bool CorPreview::hasResult(int i) const
{
    return i >= 0 && i < count() && m_results[size_t(i)] != nullptr;
}

const std::vector<double> *CorPreview::result(int i) const
{
    return hasResult(i) ? m_results[size_t(i)].get() : nullptr;
}

double CorPreview::variation(int i) const
{
    return i >= 0 && i < count() ? m_variations[size_t(i)]
                                 : std::numeric_limits<double>::quiet_NaN();
}

int CorPreview::done() const
{
    return int(std::count_if(m_results.begin(), m_results.end(),
                             [](const auto &r) { return r != nullptr; }));
}

int CorPreview::lowestIndex() const
{
    int best = -1;
    const double middle = (count() - 1) / 2.0;
    for (int i = 0; i < count(); ++i) {
        const double f = m_variations[size_t(i)];
        if (!hasResult(i) || !std::isfinite(f))
            continue;
        if (best < 0 || f < m_variations[size_t(best)]
            || (f == m_variations[size_t(best)] && std::abs(i - middle) < std::abs(best - middle)))
            best = i;
    }
    return best;
}

int CorPreview::bestIndex() const
{
    const int lowest = lowestIndex();
    if (lowest < 0)
        return -1;
    // A CoR's sub-pixel phase sets how much resampling smooths its sinogram,
    // and with noise a half-pixel CoR can score lower than the right whole
    // one for that alone. Slices of one phase share that smoothing: each
    // phase's own minimum, refined by a parabola through it and its two
    // neighbours of the phase, is unbiased; the best slice is the one
    // nearest the mean of those minima.
    std::map<long long, std::vector<int>> phases;
    for (int i = 0; i < count(); ++i) {
        if (!hasResult(i) || !std::isfinite(m_variations[size_t(i)]))
            continue;
        const double c = m_cors[size_t(i)];
        phases[std::llround((c - std::floor(c)) * 1e6) % 1000000].push_back(i);
    }
    double sum = 0;
    int minima = 0;
    for (const auto &[phase, members] : phases) {
        (void)phase;
        size_t j = 0;
        for (size_t m = 1; m < members.size(); ++m)
            if (m_variations[size_t(members[m])] < m_variations[size_t(members[j])])
                j = m;
        if (j == 0 || j + 1 == members.size())
            continue; // a minimum at the phase's edge has no vertex to find
        const int a = members[j - 1], b = members[j], c = members[j + 1];
        const double step = m_cors[size_t(b)] - m_cors[size_t(a)];
        if (std::abs((m_cors[size_t(c)] - m_cors[size_t(b)]) - step) > 1e-9 * std::abs(step))
            continue;
        const double fa = m_variations[size_t(a)], fb = m_variations[size_t(b)],
                     fc = m_variations[size_t(c)];
        const double curvature = fa - 2 * fb + fc;
        if (!(curvature > 0))
            continue;
        sum += m_cors[size_t(b)] + 0.5 * step * (fa - fc) / curvature;
        ++minima;
    }
    if (minima == 0)
        return lowest;
    const double vertex = sum / minima;
    int best = lowest;
    for (int i = 0; i < count(); ++i) {
        if (!hasResult(i) || !std::isfinite(m_variations[size_t(i)]))
            continue;
        const double d = std::abs(m_cors[size_t(i)] - vertex);
        const double dBest = std::abs(m_cors[size_t(best)] - vertex);
        if (d < dBest - 1e-9
            || (std::abs(d - dBest) <= 1e-9
                && m_variations[size_t(i)] < m_variations[size_t(best)]))
            best = i;
    }
    return best;
}

double sliceVariation(const double *v, int n, double radius)
{
    if (!v || n < 3 || !(radius > 0))
        return 0;
    // A CoR between two pixels resamples the sinogram halfway between
    // them, which smooths its finest detail; blurred alike, slices at whole
    // and half pixels compare by what the CoR does, not by that smoothing.
    std::vector<double> a(v, v + size_t(n) * size_t(n)), b(a.size());
    const auto blur = [n](const std::vector<double> &in, std::vector<double> &out, bool along) {
        static const double k[5] = {1 / 16.0, 4 / 16.0, 6 / 16.0, 4 / 16.0, 1 / 16.0};
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x) {
                double s = 0;
                for (int d = -2; d <= 2; ++d) {
                    const int xx = along ? std::clamp(x + d, 0, n - 1) : x;
                    const int zz = along ? z : std::clamp(z + d, 0, n - 1);
                    s += k[d + 2] * in[size_t(zz) * size_t(n) + size_t(xx)];
                }
                out[size_t(z) * size_t(n) + size_t(x)] = s;
            }
    };
    for (int pass = 0; pass < kBlurPasses; ++pass) {
        blur(a, b, true);
        blur(b, a, false);
    }
    const double c = n / 2.0;
    const double r2 = radius * radius;
    const auto inside = [&](int x, int z) {
        const double dx = x - c, dz = z - c;
        return dx * dx + dz * dz <= r2;
    };
    const auto at = [&](int x, int z) { return a[size_t(z) * size_t(n) + size_t(x)]; };
    double sum = 0;
    long long count = 0;
    for (int z = 1; z + 1 < n; ++z) {
        for (int x = 1; x + 1 < n; ++x) {
            if (!inside(x - 1, z) || !inside(x + 1, z) || !inside(x, z - 1) || !inside(x, z + 1))
                continue;
            const double gx = (at(x + 1, z) - at(x - 1, z)) / 2;
            const double gz = (at(x, z + 1) - at(x, z - 1)) / 2;
            sum += std::sqrt(gx * gx + gz * gz);
            ++count;
        }
    }
    return count > 0 ? sum / double(count) : 0;
}
