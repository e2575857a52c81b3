#pragma once

#include <QList>

// A 3D phantom of ellipsoids for synthetic parallel-beam CT data, with exact
// line integrals, so the true slice of every reconstruction is known.
//
// Geometry (all lengths in detector pixels):
// - The detector line across the rotation axis has Nu pixels u = 0 .. Nu-1;
//   along the axis it has Nv pixels v = 0 .. Nv-1. With a vertical axis u is
//   the image column and v the image row (a slice is an image row); with a
//   horizontal axis u is the image row and v the image column.
// - Object coordinates: X across, Z along the beam at angle 0, Y along the
//   axis with Y = v - (Nv - 1) / 2. The rotation axis is X = Z = 0 and is
//   seen at detector position c = (Nu - 1) / 2 + corOffset.
// - Projection k of N over a range R (pi or 2 pi) has the angle
//   theta_k = k * R / N. Detector pixel u at that angle holds the integral of
//   the attenuation along the line X cos(theta) - Z sin(theta) = u - c
//   (its centre point, no averaging over the pixel area).
// - The reconstruction grid of a slice at CoR c is n x n with
//   b = floor(min(c, Nu - 1 - c)) and n = 2b - 2; its pixel (x, z), z the
//   row from the top, lies at X = x - n/2, Z = z - n/2. The true slice is
//   written on that grid.
// Attenuation is per pixel length: a line integral is an absorbance.
struct Ellipsoid
{
    double cx = 0, cy = 0, cz = 0; // centre
    double ax = 1, ay = 1, az = 1; // semi-axes along X, Y, Z before rotation
    double phi = 0;                // rotation about the Y axis, radians
    double mu = 0;                 // attenuation at the reference energy
    double edgeJump = 0;           // relative gain at and above the edge energy
};

struct EnergyModel
{
    double referenceEV = 0; // <= 0: no energy dependence
    double edgeEV = 0;
};

class CtPhantom
{
public:
    QList<Ellipsoid> parts;
    EnergyModel energy;

    // Nested ellipsoids inside the field of view of the given geometry.
    static CtPhantom standard(int nu, int nv, double corOffset);

    double muOf(const Ellipsoid &e, double energyEV) const;

    // Attenuation at one point (sum over the ellipsoids holding it).
    double attenuation(double x, double y, double z, double energyEV) const;

    // Line integral at detector offset s = u - c, height y, angle theta.
    double lineIntegral(double s, double y, double theta, double energyEV) const;

    // Line integrals of a whole projection: out[v * nu + u], detector
    // coordinates as above.
    void project(double theta, int nu, int nv, double c, double energyEV, double *out) const;

    // True slice at detector line v on the reconstruction grid of CoR c:
    // n * n values, row z first; returns n.
    int trueSlice(int v, int nu, int nv, double c, double energyEV, QList<double> &out) const;
};

// Size of the reconstruction grid for a detector line of nu pixels and CoR c.
int reconstructionGridSize(int nu, double c);
