// Times the 3D view's picture of one 512 x 512 x 512 set (a ball with a
// shell and a rod, values 0..100) at 256 x 256 and 1024 x 1024, turned and
// with a cut, beside a plain loop of the per-pixel formulas drawing a
// point per pixel, run in the same process; both pictures are compared.
// Usage: bench_view3d [n] (default 512)
#include "common/parallelfor.h"
#include "view3d/volumerender.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTextStream>

#include <cmath>

namespace {

// The reference the fast renderer is compared with. Each pixel's ray starts at D, offset along A
// and B by scale times the pixel's distance from the picture centre, and runs along C. It is
// sampled once per slice j, where its z is j - ns/2, so a C with zero z gives no samples.
void plainSet(QPainter &p, const VolumeSet &set, const ViewVectors &v, int pw, int ph)
{
    const VoxelSet &vs = *set.voxels;
    const int nx = vs.nx, ny = vs.ny, ns = vs.ns;
    // The cut depth along nz in voxels: slider 10 and ns 512 give 51.2.
    const double w = set.slider / 100.0 * ns;
    for (int r = 0; r < ph; ++r)
        for (int c = 0; c < pw; ++c) {
            const Vec3 P0 =
                v.D + (v.scale * (c - pw / 2.0)) * v.A + (v.scale * (r - ph / 2.0)) * v.B;
            double Q = 0, S = 0;
            for (int j = 0; j < ns && v.C.z != 0; ++j) {
                const double t = (j - ns / 2.0 - P0.z) / v.C.z;
                const Vec3 P = P0 + t * v.C;
                const double X = P.x + nx / 2.0, Y = P.y + ny / 2.0;
                // An X or Y between -1 and 0 is let through and truncates to index 0.
                if (!(X > -1 && X < nx && Y > -1 && Y < ny))
                    continue;
                const double value = vs.slice(j)[size_t(int(Y)) * nx + int(X)];
                const double d = P.dot(set.nz);
                // With the cut on, only samples whose depth d lies below w count.
                if (set.showSection && !(d < w))
                    continue;
                // Maps wMin..wMax onto 0..256. With 0..100, value 99 gives 253.4 and 100 gives
                // 256, which is held at 255, while anything beyond 256 becomes 0 and draws
                // nothing.
                double L = (value - set.wMin) / (set.wMax - set.wMin) * 256;
                if (L > 255)
                    L = L <= 256 ? 255 : 0;
                if (L < 0)
                    L = 0;
                // Q keeps the brightest sample on the ray. S keeps the last sample within one
                // voxel of the cut depth, and it takes precedence over Q below when the cut is on
                // and S is positive.
                if (L > Q)
                    Q = L;
                if (w - 1 < d && d < w + 1)
                    S = L;
            }
            // Goes from white at L = 0 to the colour k at L = 255: vColor (0,127,127) at L = 255
            // gives 0, 127, 127.
            const auto blend = [&](double L, const QColor &k) {
                return QColor(int(255 + L * (k.red() / 255.0 - 1)),
                              int(255 + L * (k.green() / 255.0 - 1)),
                              int(255 + L * (k.blue() / 255.0 - 1)), set.alpha);
            };
            // With no positive sample the point is fully transparent, so the white fill shows.
            QColor color(0, 0, 0, 0);
            if (set.showSection && S > 0)
                color = blend(S, set.sColor);
            else if (Q > 0)
                color = blend(Q, set.vColor);
            p.setPen(color);
            p.drawPoint(c, r);
        }
}

double seconds(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int n = argc > 1 ? std::max(8, QString::fromLocal8Bit(argv[1]).toInt()) : 512;

    VoxelSet voxels;
    QString why;
    if (!voxels.allocate(n, n, n, VoxelSet::bytesFor(n, n, n), &why)) {
        out << "cannot hold the set: " << why << "\n";
        return 1;
    }
    // Values by radius r from the centre, in units of n: 20..60 inside 0.3, 90 on the shell near
    // 0.35, and 99 on the rod along y, which overrides both.
    parallelFor(n, hardwareThreads(), [&](int j) {
        float *s = voxels.slice(j);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const double u = (x - n / 2.0) / n, v = (y - n / 2.0) / n, z = (j - n / 2.0) / n;
                const double r = std::sqrt(u * u + v * v + z * z);
                double value = r < 0.3 ? 40 + 20 * std::cos(40 * r) : 0;
                if (std::fabs(r - 0.35) < 0.01)
                    value = 90;
                if (std::hypot(u - 0.1, z) < 0.03 && std::fabs(v) < 0.4)
                    value = 99;
                s[size_t(y) * n + x] = float(value);
            }
    });
    voxels.finish();

    VolumeSet set;
    set.voxels = &voxels;
    set.wMin = 0;
    set.wMax = 100;
    set.vColor = QColor(0, 127, 127);
    set.sColor = QColor(127, 0, 0);
    set.showFrame = false;
    ViewVectors view;
    const Vec3 k = (1 / std::sqrt(3.0)) * Vec3(1, 1, 0.5);
    for (Vec3 *u : {&view.A, &view.B, &view.C})
        *u = rotated(*u, k, 0.6);

    out << "set " << n << "^3 floats (" << VoxelSet::bytesFor(n, n, n) / (1 << 20) << " MiB), "
        << hardwareThreads() << " threads, view turned 0.6 rad\n";
    out << "case\tpicture\tfast s\tplain s\tsame\n";
    for (bool cut : {false, true}) {
        set.showSection = cut;
        set.slider = cut ? 10 : 0;
        set.nz = view.C;
        // The 256 time is kept so that the 1024 plain run, with 16 times the pixels, can be
        // estimated from it.
        double plainSmall = 0;
        for (int size : {256, 1024}) {
            // The picture spans 1.2 times the set's width: 2.4 voxels per pixel at 256 for n =
            // 512.
            view.scale = double(n) / size * 1.2;
            QElapsedTimer t;
            // The best of three: the machine is shared.
            double fast = 1e9;
            QImage picture;
            for (int rep = 0; rep < 3; ++rep) {
                t.start();
                picture = renderVolume({set}, view, size, size, hardwareThreads());
                fast = std::min(fast, seconds(t));
            }
            QString plainText = "-", same = "-";
            // The plain loop at 1024 only when it takes under half a minute.
            if (size == 256 || plainSmall * 16 < 30) {
                QImage plain(size, size, QImage::Format_ARGB32);
                t.start();
                {
                    QPainter p(&plain);
                    p.fillRect(0, 0, size, size, QColor(255, 255, 255, 255));
                    plainSet(p, set, view, size, size);
                }
                const double s = seconds(t);
                if (size == 256)
                    plainSmall = s;
                plainText = QString::number(s, 'f', 3);
                same = plain == picture ? "yes" : "NO";
            } else {
                plainText = "(not run: too slow)";
            }
            out << (cut ? "cut" : "volume") << "\t" << size << "x" << size << "\t"
                << QString::number(fast, 'f', 3) << "\t" << plainText << "\t" << same << "\n";
            out.flush();
        }
    }
    return 0;
}
