/*
 * Models a test object as a sum of ellipsoids, each of constant attenuation, and computes exact
 * parallel-beam projections and true slices from it. standard() sizes the parts to the detector,
 * and muOf() scales a part's attenuation with energy. attenuation() sums the parts that contain a
 * point. lineIntegral() and project() add each part's chord length times its attenuation, using
 * the closed form from projectOnto(). trueSlice() samples attenuation() on the grid that
 * reconstructionGridSize() gives.
 */
#include "imagedata/ctphantom.h"

#include <algorithm>
#include <cmath>

namespace {

struct Projected
{
    double t0;    // detector offset of the centre
    double r2;    // squared projected half-width of the unit cross-section
    double scale; // 2 ax az / r^2
};

// The ellipse rotated by phi, seen at theta, has half-width squared ax²cos² + az²sin² of
// theta+phi; for example ax = 2, az = 1 at angle 0 gives r2 = 4 and scale = 1, so the central
// chord is 1 × √4 = 2 = 2az.
Projected projectOnto(const Ellipsoid &e, double theta)
{
    const double a = theta + e.phi;
    const double c = std::cos(a), s = std::sin(a);
    const double r2 = e.ax * e.ax * c * c + e.az * e.az * s * s;
    return {e.cx * std::cos(theta) - e.cz * std::sin(theta), r2, 2.0 * e.ax * e.az / r2};
}

} // namespace

CtPhantom CtPhantom::standard(int nu, int nv, double corOffset)
{
    // c is the detector column of the rotation axis; for nu = 101 with no offset, c = 50 and r =
    // 0.9 × 49 = 44.1.
    const double c = (nu - 1) / 2.0 + corOffset;
    // Fits inside the reconstruction circle with a margin.
    const double r = 0.9 * std::max(1.0, std::min(c, nu - 1 - c) - 1.0);
    const double h = 0.45 * nv;
    const double mu = 1.0 / r; // an absorbance of about 1.8 through the body
    auto part = [&](double x, double y, double z, double ax, double ay, double az, double phi,
                    double m, double jump) {
        // x and z scale with r and y with h; the sphere's y factor 0.12·r/h times h gives 0.12·r,
        // matching its other axes.
        return Ellipsoid{x * r, y * h, z * r, ax * r, ay * h, az * r, phi, m * mu, jump};
    };
    CtPhantom p;
    p.parts = {
        part(0, 0, 0, 0.90, 1.00, 0.75, 0.0, 1.0, 0.0),                   // body
        part(0, 0, 0, 0.80, 0.95, 0.65, 0.0, -0.6, 0.0),                  // lighter interior
        part(0.30, 0.1, 0.10, 0.15, 0.45, 0.25, 0.3, 0.5, 1.0),           // absorbing element
        part(-0.30, 0.2, -0.20, 0.12, 0.12 * r / h, 0.12, 0.0, 0.8, 0.0), // sphere
        part(0.0, -0.3, 0.35, 0.20, 0.35, 0.08, -0.5, 0.3, 1.0),
        part(-0.10, 0.0, -0.45, 0.05, 0.5, 0.05, 0.0, 1.0, 0.0), // thin rod
    };
    return p;
}

double CtPhantom::muOf(const Ellipsoid &e, double energyEV) const
{
    // Without a positive reference energy or energy, the stored mu applies unchanged.
    if (energy.referenceEV <= 0 || energyEV <= 0)
        return e.mu;
    // Attenuation falls as the cube of energy over the reference and rises by edgeJump at or above
    // the edge; at twice the reference below the edge mu is divided by 8, and with edgeJump 1
    // above it, it is doubled.
    const double q = energy.referenceEV / energyEV;
    const double jump = energyEV >= energy.edgeEV ? 1.0 + e.edgeJump : 1.0;
    return e.mu * q * q * q * jump;
}

double CtPhantom::attenuation(double x, double y, double z, double energyEV) const
{
    double sum = 0;
    for (const Ellipsoid &e : parts) {
        // The point is moved into the part's frame, rotated by −phi in the x–z plane and divided
        // by the semi-axes, so the test below is against the unit sphere; overlapping parts add.
        const double dx = x - e.cx, dz = z - e.cz, dy = (y - e.cy) / e.ay;
        const double u = (dx * std::cos(e.phi) + dz * std::sin(e.phi)) / e.ax;
        const double w = (-dx * std::sin(e.phi) + dz * std::cos(e.phi)) / e.az;
        if (u * u + w * w + dy * dy <= 1.0)
            sum += muOf(e, energyEV);
    }
    return sum;
}

double CtPhantom::lineIntegral(double s, double y, double theta, double energyEV) const
{
    double sum = 0;
    for (const Ellipsoid &e : parts) {
        const double dy = (y - e.cy) / e.ay;
        // k2 is the squared scale of the cross-section at height y; at or beyond the part's top or
        // bottom it contributes nothing.
        const double k2 = 1.0 - dy * dy;
        if (k2 <= 0)
            continue;
        const Projected p = projectOnto(e, theta);
        const double t = s - p.t0;
        // q is positive only strictly inside the shadow, so grazing rays add nothing.
        const double q = p.r2 * k2 - t * t;
        if (q > 0)
            sum += muOf(e, energyEV) * p.scale * std::sqrt(q);
    }
    return sum;
}

void CtPhantom::project(double theta, int nu, int nv, double c, double energyEV, double *out) const
{
    // out holds nv rows of nu columns, zeroed first because the parts add into it.
    std::fill(out, out + qint64(nu) * nv, 0.0);
    for (const Ellipsoid &e : parts) {
        const Projected p = projectOnto(e, theta);
        const double m = muOf(e, energyEV) * p.scale;
        // Row v lies at height v − yc, so the middle of the detector is height 0; nv = 100 gives
        // yc = 49.5.
        const double yc = (nv - 1) / 2.0;
        // Only the rows and columns the ellipsoid's shadow covers.
        const int v0 = std::max(0, int(std::floor(e.cy - e.ay + yc)));
        const int v1 = std::min(nv - 1, int(std::ceil(e.cy + e.ay + yc)));
        for (int v = v0; v <= v1; ++v) {
            const double dy = (v - yc - e.cy) / e.ay;
            const double k2 = 1.0 - dy * dy;
            if (k2 <= 0)
                continue;
            const double r2k2 = p.r2 * k2;
            const double half = std::sqrt(r2k2);
            // Columns are widened with floor and ceil and clamped to the detector; the q test
            // below drops the ones outside the shadow.
            const int u0 = std::max(0, int(std::floor(c + p.t0 - half)));
            const int u1 = std::min(nu - 1, int(std::ceil(c + p.t0 + half)));
            double *row = out + qint64(v) * nu;
            for (int u = u0; u <= u1; ++u) {
                const double t = u - c - p.t0;
                const double q = r2k2 - t * t;
                if (q > 0)
                    row[u] += m * std::sqrt(q);
            }
        }
    }
}

int reconstructionGridSize(int nu, double c)
{
    // The grid is set by the shorter side of the axis, less a margin; nu = 101, c = 50 gives b =
    // 50 and n = 98, and an axis at or beyond an edge gives 0.
    const int b = int(std::floor(std::min(c, nu - 1 - c)));
    return std::max(0, 2 * b - 2);
}

int CtPhantom::trueSlice(int v, int nu, int nv, double c, double energyEV, QList<double> &out) const
{
    const int n = reconstructionGridSize(nu, c);
    const double y = v - (nv - 1) / 2.0;
    out.resize(qsizetype(n) * n);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            out[qsizetype(z) * n + x] = attenuation(x - n / 2.0, y, z - n / 2.0, energyEV);
    // The side is returned so that the caller can read out as n by n.
    return n;
}
