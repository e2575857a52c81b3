#pragma once

#include <QMetaType>

#include <cmath>

// Three doubles: a point or a direction of the 3D view, in slice-set
// coordinates. Carries view directions from the view to its panels.
struct Vec3
{
    double x = 0;
    double y = 0;
    double z = 0;

    constexpr Vec3() = default;
    constexpr Vec3(double x0, double y0, double z0) : x(x0), y(y0), z(z0) {}

    Vec3 operator+(const Vec3 &o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3 &o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator-() const { return {-x, -y, -z}; }
    friend Vec3 operator*(double s, const Vec3 &v) { return {s * v.x, s * v.y, s * v.z}; }
    bool operator==(const Vec3 &o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vec3 &o) const { return !(*this == o); }

    double dot(const Vec3 &o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 cross(const Vec3 &o) const
    {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    double length() const { return std::sqrt(dot(*this)); }
};

// v turned by th (radians) about the unit axis k (Rodrigues' formula, with
// the sine term v x k: a positive angle turns clockwise seen along k).
inline Vec3 rotated(const Vec3 &v, const Vec3 &k, double th)
{
    const double c = std::cos(th), s = std::sin(th);
    return c * v + ((1 - c) * k.dot(v)) * k + s * v.cross(k);
}

Q_DECLARE_METATYPE(Vec3)
