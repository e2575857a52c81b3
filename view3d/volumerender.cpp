#include "view3d/volumerender.h"

#include "common/parallelfor.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRgba64>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

qint64 VoxelSet::bytesFor(qint64 nx, qint64 ny, qint64 ns)
{
    const qint64 tiles = ((nx + kTile - 1) / kTile) * ((ny + kTile - 1) / kTile);
    return ns * (nx * ny + 2 * tiles) * qint64(sizeof(float));
}

bool VoxelSet::allocate(int nxIn, int nyIn, int nsIn, qint64 budget, QString *why)
{
    clear();
    if (nxIn <= 0 || nyIn <= 0 || nsIn <= 0) {
        if (why)
            *why = QStringLiteral("no values");
        return false;
    }
    const qint64 need = bytesFor(nxIn, nyIn, nsIn);
    if (need > budget) {
        if (why)
            *why = QStringLiteral("%1 x %2 x %3 needs %4 MiB in the view, more than the %5 MiB "
                                  "left to the set")
                       .arg(nxIn)
                       .arg(nyIn)
                       .arg(nsIn)
                       .arg(double(need) / (1 << 20), 0, 'f', 1)
                       .arg(double(std::max<qint64>(budget, 0)) / (1 << 20), 0, 'f', 1);
        return false;
    }
    try {
        const size_t tiles =
            size_t(nsIn) * size_t((nxIn + kTile - 1) / kTile) * size_t((nyIn + kTile - 1) / kTile);
        values.resize(size_t(nxIn) * size_t(nyIn) * size_t(nsIn));
        tileMin.resize(tiles);
        tileMax.resize(tiles);
    } catch (const std::bad_alloc &) {
        clear();
        if (why)
            *why = QStringLiteral("out of memory for the view's values");
        return false;
    }
    nx = nxIn;
    ny = nyIn;
    ns = nsIn;
    return true;
}

void VoxelSet::finish()
{
    const int tx = tilesX(), ty = tilesY();
    for (int j = 0; j < ns; ++j) {
        const float *s = slice(j);
        for (int by = 0; by < ty; ++by)
            for (int bx = 0; bx < tx; ++bx) {
                float lo = std::numeric_limits<float>::infinity();
                float hi = -lo;
                const int x1 = std::min(nx, (bx + 1) * kTile), y1 = std::min(ny, (by + 1) * kTile);
                for (int y = by * kTile; y < y1; ++y)
                    for (int x = bx * kTile; x < x1; ++x) {
                        const float v = s[size_t(y) * nx + x];
                        // NaNs never compare, so they stay out.
                        if (v < lo)
                            lo = v;
                        if (v > hi)
                            hi = v;
                    }
                const size_t t = (size_t(j) * ty + by) * tx + bx;
                tileMin[t] = lo;
                tileMax[t] = hi;
            }
    }
}

void VoxelSet::clear()
{
    nx = ny = ns = 0;
    std::vector<float>().swap(values);
    std::vector<float>().swap(tileMin);
    std::vector<float>().swap(tileMax);
}

namespace {

// The level of a value in the window: 0..255, or 0 for a value outside the
// window (invisible, not clamped). The top 1/256 of the window, its upper
// end included, is level 255: the brightest voxel of a set must show. A NaN
// level (an empty window) is invisible.
inline double levelOf(double v, double wMin, double den)
{
    const double L = (v - wMin) / den * 256;
    if (L >= 0 && L <= 255)
        return L;
    return L > 255 && L <= 256 ? 255 : 0;
}

// One sample of a ray: the point where it meets slice j, in the same
// operations as the plain formulas, so that pixels, tests and the cut
// compare exactly.
struct Sample
{
    bool inside = false;
    int ix = 0;
    int iy = 0;
    double d = 0;
};

struct Ray
{
    Vec3 P0;
    Vec3 C;
    Vec3 nz;
    double hx, hy, hz;
    int nx, ny;

    Sample at(int j) const
    {
        Sample s;
        const double t = (j - hz - P0.z) / C.z;
        const double px = P0.x + t * C.x;
        const double py = P0.y + t * C.y;
        const double pz = P0.z + t * C.z;
        const double X = px + hx, Y = py + hy;
        // Truncation toward zero maps (-1, nx) onto 0..nx-1.
        s.inside = X > -1.0 && X < nx && Y > -1.0 && Y < ny;
        if (s.inside) {
            s.ix = int(X);
            s.iy = int(Y);
        }
        s.d = px * nz.x + py * nz.y + pz * nz.z;
        return s;
    }
};

// The slices j (a superset) where lo < a + b j < hi, intersected with
// [j0, j1]; j1 < j0 when there is none. The bounds are widened by two
// slices, far more than rounding can move them; every sample is then
// checked exactly.
void clipLinear(double a, double b, double lo, double hi, double &j0, double &j1)
{
    if (!(j0 <= j1))
        return;
    if (b == 0) {
        if (!(a > lo - 1e-9 * (1 + std::fabs(lo)) && a < hi + 1e-9 * (1 + std::fabs(hi))))
            j1 = j0 - 1;
        return;
    }
    double u = (lo - a) / b, v = (hi - a) / b;
    if (u > v)
        std::swap(u, v);
    if (std::isnan(u) || std::isnan(v))
        return; // no bound learnt
    j0 = std::max(j0, std::floor(u) - 2);
    j1 = std::min(j1, std::ceil(v) + 2);
}

// Upper bound of the levels of the values lo..hi (monotone in the value),
// rounded up to a float.
float levelBound(float lo, float hi, double wMin, double den)
{
    const double a = (double(lo) - wMin) / den * 256;
    const double b = (double(hi) - wMin) / den * 256;
    if (std::isnan(a) || std::isnan(b))
        return 255.0f;
    const double top = std::max(a, b), bottom = std::min(a, b);
    if (top < 0 || bottom > 256)
        return 0.0f;
    const double bound = std::min(top, 255.0);
    float f = float(bound);
    if (double(f) < bound)
        f = std::nextafter(f, 256.0f);
    return f;
}

QRgb blendFromWhite(double L, const QColor &c, int alpha)
{
    const int r = int(std::trunc(255 + L * (c.red() / 255.0 - 1)));
    const int g = int(std::trunc(255 + L * (c.green() / 255.0 - 1)));
    const int b = int(std::trunc(255 + L * (c.blue() / 255.0 - 1)));
    return qRgba(r, g, b, alpha);
}

} // namespace

QImage renderSetLayer(const VolumeSet &set, const ViewVectors &view, int pw, int ph, int threads)
{
    if (pw <= 0 || ph <= 0)
        return QImage();
    QImage layer(pw, ph, QImage::Format_ARGB32);
    if (layer.isNull())
        return layer;
    layer.fill(Qt::transparent);
    const VoxelSet *vs = set.voxels;
    const Vec3 &C = view.C;
    if (!vs || vs->isEmpty() || C.z == 0 || !std::isfinite(C.z))
        return layer;

    const int nx = vs->nx, ny = vs->ny, ns = vs->ns;
    const double wMin = set.wMin, den = set.wMax - set.wMin;
    const bool cs = set.showSection;
    const double w = set.slider / 100.0 * ns;
    const int alpha = std::clamp(set.alpha, 0, 255);

    // Bounds of the levels per tile, per slice and of all slices from j on:
    // a sample whose tile cannot pass the ray's level is not read, and a
    // ray stops where no brighter value can follow.
    const int tx = vs->tilesX(), ty = vs->tilesY();
    const size_t perSlice = size_t(tx) * size_t(ty);
    std::vector<float> tileBound(vs->tileMin.size());
    std::vector<float> sliceBound(size_t(ns), 0.0f);
    parallelFor(ns, threads, [&](int j) {
        float top = 0;
        for (size_t t = size_t(j) * perSlice; t < size_t(j + 1) * perSlice; ++t) {
            tileBound[t] = levelBound(vs->tileMin[t], vs->tileMax[t], wMin, den);
            top = std::max(top, tileBound[t]);
        }
        sliceBound[size_t(j)] = top;
    });
    // Bounds of bricks of kTile slices of a tile, to pass a stretch of a
    // ray in one step.
    constexpr int kSlab = VoxelSet::kTile;
    const int nb = (ns + kSlab - 1) / kSlab;
    std::vector<float> brickBound(size_t(nb) * perSlice, 0.0f);
    for (int j = 0; j < ns; ++j) {
        float *bb = brickBound.data() + size_t(j / kSlab) * perSlice;
        const float *tb = tileBound.data() + size_t(j) * perSlice;
        for (size_t t = 0; t < perSlice; ++t)
            bb[t] = std::max(bb[t], tb[t]);
    }
    std::vector<float> laterBound(size_t(ns) + 1, 0.0f);
    for (int j = ns - 1; j >= 0; --j)
        laterBound[size_t(j)] = std::max(laterBound[size_t(j) + 1], sliceBound[size_t(j)]);

    const double hx = nx / 2.0, hy = ny / 2.0, hz = ns / 2.0;
    const Vec3 &A = view.A, &B = view.B, &D = view.D;
    const double scale = view.scale;
    const Vec3 nz = set.nz;
    const double cn = C.dot(nz);

    // scanLine() may detach the image, which is not safe from several
    // threads: the pixels are taken once, here.
    uchar *const pixels = layer.bits();
    const qsizetype stride = layer.bytesPerLine();
    if (!pixels)
        return QImage();
    parallelFor(ph, threads, [&](int r) {
        auto *line = reinterpret_cast<QRgb *>(pixels + stride * r);
        const double fr = scale * (r - ph / 2.0);
        for (int c = 0; c < pw; ++c) {
            const double fc = scale * (c - pw / 2.0);
            Ray ray;
            ray.P0 = Vec3(D.x + fc * A.x + fr * B.x, D.y + fc * A.y + fr * B.y,
                          D.z + fc * A.z + fr * B.z);
            ray.C = C;
            ray.nz = nz;
            ray.hx = hx;
            ray.hy = hy;
            ray.hz = hz;
            ray.nx = nx;
            ray.ny = ny;

            // The slices the ray may meet inside the set (and before the
            // cut), from the straight lines X(j), Y(j), d(j).
            const double t0 = (-hz - ray.P0.z) / C.z;
            const double dj = 1 / C.z;
            double j0 = 0, j1 = ns - 1;
            clipLinear(ray.P0.x + hx + t0 * C.x, C.x * dj, -1, nx, j0, j1);
            clipLinear(ray.P0.y + hy + t0 * C.y, C.y * dj, -1, ny, j0, j1);
            const double d0 = ray.P0.dot(nz) + t0 * cn, dd = cn * dj;
            if (cs)
                clipLinear(d0, dd, -std::numeric_limits<double>::infinity(), w, j0, j1);
            if (!(j0 <= j1))
                continue;
            const int first = int(j0), last = int(j1);

            // Where the ray meets slice j, from a straight line: off the
            // exact sample by less than eps, enough to name the tiles the
            // sample can lie in and skip it unread when none of them can
            // pass the ray's level. A line too steep for that (a ray nearly
            // in the slices' planes) takes every sample exactly.
            const double sx = C.x / C.z, sy = C.y / C.z;
            const double reach = std::fabs(ray.P0.z) + hz + ns;
            const double eps = 1e-11
                                   * (std::fabs(ray.P0.x) + std::fabs(ray.P0.y) + hx + hy
                                      + (std::fabs(sx) + std::fabs(sy)) * reach)
                               + 1e-11;
            const bool lineOk = eps < 0.25 && std::isfinite(eps);
            const double xFirst = ray.P0.x + ((first - hz - ray.P0.z) / C.z) * C.x + hx;
            const double yFirst = ray.P0.y + ((first - hz - ray.P0.z) / C.z) * C.y + hy;

            // The tiles first0..last0 the positions lo..hi (+- eps) may fall in;
            // false when they all lie outside 0..n-1.
            const auto tileSpan = [eps](double lo, double hi, int n, int &first0, int &last0) {
                if (hi + eps <= -1 || lo - eps >= n)
                    return false;
                first0 = std::min(int(std::max(lo - eps, 0.0)), n - 1) / VoxelSet::kTile;
                last0 = std::min(int(std::max(hi + eps, 0.0)), n - 1) / VoxelSet::kTile;
                return true;
            };

            double Q = 0;
            for (int j = first; j <= last; ++j) {
                if (Q >= laterBound[size_t(j)])
                    break;
                if (lineOk && (j == first || j % kSlab == 0)) {
                    // The rest of this brick's slices at once, when no brick
                    // the ray may cross there can pass its level.
                    const int jEnd = std::min(last, (j / kSlab + 1) * kSlab - 1);
                    const double xa = xFirst + (j - first) * sx, xb = xFirst + (jEnd - first) * sx;
                    const double ya = yFirst + (j - first) * sy, yb = yFirst + (jEnd - first) * sy;
                    int bx0, bx1, by0, by1;
                    bool pass = true;
                    if (tileSpan(std::min(xa, xb), std::max(xa, xb), nx, bx0, bx1)
                        && tileSpan(std::min(ya, yb), std::max(ya, yb), ny, by0, by1)) {
                        if ((bx1 - bx0 + 1) * (by1 - by0 + 1) > 16) {
                            pass = false;
                        } else {
                            const float *bb = brickBound.data() + size_t(j / kSlab) * perSlice;
                            for (int by = by0; by <= by1 && pass; ++by)
                                for (int bx = bx0; bx <= bx1 && pass; ++bx)
                                    pass = bb[size_t(by) * tx + bx] <= Q;
                        }
                    }
                    if (pass) {
                        j = jEnd;
                        continue;
                    }
                }
                if (sliceBound[size_t(j)] <= Q)
                    continue;
                if (lineOk) {
                    const double xa = xFirst + (j - first) * sx, ya = yFirst + (j - first) * sy;
                    int x0, x1, y0, y1;
                    if (!tileSpan(xa, xa, nx, x0, x1) || !tileSpan(ya, ya, ny, y0, y1))
                        continue;
                    const float *tb = tileBound.data() + size_t(j) * perSlice;
                    bool any = false;
                    for (int by = y0; by <= y1 && !any; ++by)
                        for (int bx = x0; bx <= x1 && !any; ++bx)
                            any = tb[size_t(by) * tx + bx] > Q;
                    if (!any)
                        continue;
                }
                const Sample s = ray.at(j);
                if (!s.inside || (cs && !(s.d < w)))
                    continue;
                const size_t t = size_t(j) * perSlice + size_t(s.iy / VoxelSet::kTile) * tx
                                 + size_t(s.ix / VoxelSet::kTile);
                if (tileBound[t] <= Q)
                    continue;
                const double L = levelOf(vs->slice(j)[size_t(s.iy) * nx + s.ix], wMin, den);
                if (L > Q)
                    Q = L;
            }

            // The last slice of the slab just in front of the cut gives the
            // section's level, even a level of 0.
            double S = 0;
            if (cs) {
                double k0 = first, k1 = last;
                clipLinear(d0, dd, w - 1, w + 1, k0, k1);
                for (int j = int(k1); k0 <= k1 && j >= int(k0); --j) {
                    const Sample s = ray.at(j);
                    if (!s.inside || !(s.d < w) || !(w - 1 < s.d && s.d < w + 1))
                        continue;
                    S = levelOf(vs->slice(j)[size_t(s.iy) * nx + s.ix], wMin, den);
                    break;
                }
            }

            if (cs && S > 0)
                line[c] = blendFromWhite(S, set.sColor, alpha);
            else if (Q > 0)
                line[c] = blendFromWhite(Q, set.vColor, alpha);
        }
    });
    return layer;
}

void drawSetLayer(QPainter &p, const QImage &layer)
{
    if (layer.isNull())
        return;
    const bool raster = p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster;
    if (!raster) {
        p.save();
        for (int r = 0; r < layer.height(); ++r) {
            const auto *line = reinterpret_cast<const QRgb *>(layer.constScanLine(r));
            for (int c = 0; c < layer.width(); ++c) {
                if (qAlpha(line[c]) == 0)
                    continue; // would show nothing
                p.setPen(QColor::fromRgba(line[c]));
                p.drawPoint(c, r);
            }
        }
        p.restore();
        return;
    }
    // A pen colour is premultiplied in 16 bits and then rounded to 8; the
    // layer is premultiplied the same way, so that source-over of the whole
    // layer gives what a point per pixel would.
    QImage pm(layer.size(), QImage::Format_ARGB32_Premultiplied);
    if (pm.isNull())
        return;
    for (int r = 0; r < layer.height(); ++r) {
        const auto *in = reinterpret_cast<const QRgb *>(layer.constScanLine(r));
        auto *out = reinterpret_cast<QRgb *>(pm.scanLine(r));
        for (int c = 0; c < layer.width(); ++c)
            out[c] = in[c] == 0 ? 0 : QRgba64::fromArgb32(in[c]).premultiplied().toArgb32();
    }
    p.drawImage(0, 0, pm);
}

void drawSetFrame(QPainter &p, const ViewVectors &view, int ns, int nx, int ny, bool front,
                  const QColor &color, int W, int H)
{
    const double hx = nx / 2.0, hy = ny / 2.0, hz = ns / 2.0;
    const auto corner = [&](int sx, int sy, int sz) {
        const Vec3 P(sx * hx, sy * hy, sz * hz);
        const Vec3 q = P - view.D;
        return QPoint(int(std::trunc(W / 2 + q.dot(view.A) / view.scale)),
                      int(std::trunc(H / 2 + q.dot(view.B) / view.scale)));
    };
    // Each face: its fixed axis and side, and its depth along the rays.
    const double depth[3] = {hx * view.C.x, hy * view.C.y, hz * view.C.z};
    p.save();
    p.setPen(QPen(color, 1, Qt::SolidLine));
    for (int axis = 0; axis < 3; ++axis)
        for (int side : {-1, 1}) {
            const double dep = side * depth[axis];
            if (front ? !(dep > 0) : !(dep < 0))
                continue;
            // The face's four corners in order round it.
            const int us[4] = {-1, 1, 1, -1}, vs[4] = {-1, -1, 1, 1};
            QPoint pts[4];
            for (int k = 0; k < 4; ++k) {
                int s[3];
                s[axis] = side;
                s[(axis + 1) % 3] = us[k];
                s[(axis + 2) % 3] = vs[k];
                pts[k] = corner(s[0], s[1], s[2]);
            }
            for (int k = 0; k < 4; ++k)
                p.drawLine(pts[k], pts[(k + 1) % 4]);
        }
    p.restore();
}

void paintVolume(QPainter &p, const std::vector<VolumeSet> &sets, const ViewVectors &view, int pw,
                 int ph, int threads)
{
    p.fillRect(QRect(0, 0, pw, ph), QColor(255, 255, 255, 255));
    for (const VolumeSet &set : sets) {
        if (!set.voxels || set.voxels->isEmpty())
            continue;
        const VoxelSet &v = *set.voxels;
        if (set.showFrame)
            drawSetFrame(p, view, v.ns, v.nx, v.ny, false, set.vColor, pw, ph);
        if (set.showVolume)
            drawSetLayer(p, renderSetLayer(set, view, pw, ph, threads));
        if (set.showFrame)
            drawSetFrame(p, view, v.ns, v.nx, v.ny, true, set.vColor, pw, ph);
    }
}

QImage renderVolume(const std::vector<VolumeSet> &sets, const ViewVectors &view, int pw, int ph,
                    int threads)
{
    if (pw <= 0 || ph <= 0)
        return QImage();
    QImage image(pw, ph, QImage::Format_ARGB32);
    if (image.isNull())
        return image;
    QPainter p(&image);
    paintVolume(p, sets, view, pw, ph, threads);
    return image;
}
