#include "view3d/slicedatas.h"
#include "view3d/volumerender.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <random>

namespace {

// A set from slice-major values.
VoxelSet makeSet(int nx, int ny, int ns, const std::vector<float> &values)
{
    VoxelSet v;
    QString why;
    if (!v.allocate(nx, ny, ns, qint64(1) << 30, &why))
        qFatal("%s", qPrintable(why));
    std::copy(values.begin(), values.end(), v.values.begin());
    v.finish();
    return v;
}

VoxelSet oneVoxel(int nx, int ny, int ns, int x, int y, int j, float value)
{
    std::vector<float> v(size_t(nx) * ny * ns, 0.0f);
    v[(size_t(j) * ny + y) * nx + x] = value;
    return makeSet(nx, ny, ns, v);
}

VolumeSet showing(const VoxelSet &v, double wMin, double wMax)
{
    VolumeSet s;
    s.voxels = &v;
    s.wMin = wMin;
    s.wMax = wMax;
    s.vColor = QColor(0, 127, 127);
    s.sColor = QColor(127, 0, 0);
    s.showFrame = false;
    return s;
}

ViewVectors turned(const Vec3 &axis, double angle)
{
    ViewVectors view;
    const double n = axis.length();
    const Vec3 k((1 / n) * axis);
    view.A = rotated(view.A, k, angle);
    view.B = rotated(view.B, k, angle);
    view.C = rotated(view.C, k, angle);
    return view;
}

// The picture as the plain formulas make it: for every pixel a ray through
// every slice, the largest in-window level, the slab in front of the cut,
// and one painter point per pixel laid over the picture.
void referenceSet(QPainter &p, const VolumeSet &set, const ViewVectors &v, int pw, int ph)
{
    const VoxelSet &vs = *set.voxels;
    const int nx = vs.nx, ny = vs.ny, ns = vs.ns;
    const double w = set.slider / 100.0 * ns;
    for (int r = 0; r < ph; ++r)
        for (int c = 0; c < pw; ++c) {
            const double fc = v.scale * (c - pw / 2.0), fr = v.scale * (r - ph / 2.0);
            const double p0x = v.D.x + fc * v.A.x + fr * v.B.x;
            const double p0y = v.D.y + fc * v.A.y + fr * v.B.y;
            const double p0z = v.D.z + fc * v.A.z + fr * v.B.z;
            double Q = 0, S = 0;
            for (int j = 0; j < ns && v.C.z != 0; ++j) {
                const double t = (j - ns / 2.0 - p0z) / v.C.z;
                const double px = p0x + t * v.C.x, py = p0y + t * v.C.y, pz = p0z + t * v.C.z;
                const double X = px + nx / 2.0, Y = py + ny / 2.0;
                if (!(X > -1 && X < nx && Y > -1 && Y < ny))
                    continue;
                const int ix = int(std::trunc(X)), iy = int(std::trunc(Y));
                const double value = vs.values[(size_t(j) * ny + iy) * nx + ix];
                const double d = px * set.nz.x + py * set.nz.y + pz * set.nz.z;
                if (set.showSection && !(d < w))
                    continue;
                double L = (value - set.wMin) / (set.wMax - set.wMin) * 256;
                if (L > 255)
                    L = L <= 256 ? 255 : 0;
                if (L < 0)
                    L = 0;
                if (L > Q)
                    Q = L;
                if (w - 1 < d && d < w + 1)
                    S = L;
            }
            const auto blend = [&](double L, const QColor &k) {
                return QColor(int(std::trunc(255 + L * (k.red() / 255.0 - 1))),
                              int(std::trunc(255 + L * (k.green() / 255.0 - 1))),
                              int(std::trunc(255 + L * (k.blue() / 255.0 - 1))), set.alpha);
            };
            QColor color(0, 0, 0, 0);
            if (set.showSection && S > 0)
                color = blend(S, set.sColor);
            else if (Q > 0)
                color = blend(Q, set.vColor);
            p.setPen(color);
            p.drawPoint(c, r);
        }
}

QImage referencePicture(const std::vector<VolumeSet> &sets, const ViewVectors &v, int pw, int ph)
{
    QImage img(pw, ph, QImage::Format_ARGB32);
    QPainter p(&img);
    p.fillRect(0, 0, pw, ph, QColor(255, 255, 255, 255));
    for (const VolumeSet &s : sets) {
        const VoxelSet &vs = *s.voxels;
        if (s.showFrame)
            drawSetFrame(p, v, vs.ns, vs.nx, vs.ny, false, s.vColor, pw, ph);
        referenceSet(p, s, v, pw, ph);
        if (s.showFrame)
            drawSetFrame(p, v, vs.ns, vs.nx, vs.ny, true, s.vColor, pw, ph);
    }
    return img;
}

// The first pixel where two pictures differ, or an empty text.
QString firstDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return QStringLiteral("sizes differ");
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("(%1, %2): %3 against %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16, QChar('0'))
                    .arg(b.pixel(x, y), 8, 16, QChar('0'));
    return QString();
}

std::vector<float> randomValues(size_t n, unsigned seed, float sparse)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(0.0f, 100.0f);
    std::vector<float> v(n);
    for (float &x : v)
        x = u(gen) < sparse ? u(gen) : 0.0f;
    return v;
}

// The only pixels of a picture that are not white.
QMap<QPair<int, int>, QRgb> nonWhite(const QImage &img)
{
    QMap<QPair<int, int>, QRgb> m;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != qRgba(255, 255, 255, 255))
                m[{x, y}] = img.pixel(x, y);
    return m;
}

} // namespace

class TestVolumeRender : public QObject
{
    Q_OBJECT

private slots:
    void oneBrightVoxel_data();
    void oneBrightVoxel();
    void window_data();
    void window();
    void twoSetsBlendAndOpacity();
    void sectionSlab_data();
    void sectionSlab();
    void sameAsPlainFormulas_data();
    void sameAsPlainFormulas();
    void startViewCoversTheSet();
    void frame_data();
    void frame();
    void tooLargeRefusedBeforeAllocating();
    void loaderFillsTheVoxels();
};

// A 4 x 4 x 3 set, one voxel of value 128 at x 1, y 2, slice 0 (window
// 0..256, so its level is 128). Seen along z from either side it is the
// pixel (c, r) with c - 8/2 + 4/2 = 1 and r - 2 = 2; along x or y the rays
// run in the slices' planes and meet none.
void TestVolumeRender::oneBrightVoxel_data()
{
    QTest::addColumn<Vec3>("axis");
    QTest::addColumn<double>("angle");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");

    QTest::newRow("along +z") << Vec3(1, 0, 0) << 0.0 << 3 << 4;
    // Half a turn about y: A becomes -x, so the voxel at x = -0.5 shows in
    // column 4 + 0.5 -> truncated picture position 4; rows unchanged.
    QTest::newRow("along -z") << Vec3(0, 1, 0) << M_PI << 4 << 4;
    QTest::newRow("along x") << Vec3(0, 1, 0) << M_PI / 2 << -1 << -1;
    QTest::newRow("along y") << Vec3(1, 0, 0) << M_PI / 2 << -1 << -1;
}

void TestVolumeRender::oneBrightVoxel()
{
    QFETCH(Vec3, axis);
    QFETCH(double, angle);
    QFETCH(int, col);
    QFETCH(int, row);

    const VoxelSet v = oneVoxel(4, 4, 3, 1, 2, 0, 128);
    const ViewVectors view = turned(axis, angle);
    const QImage img = renderVolume({showing(v, 0, 256)}, view, 8, 8, 2);
    QCOMPARE(img.format(), QImage::Format_ARGB32);
    const auto seen = nonWhite(img);
    if (col < 0) {
        QVERIFY(seen.isEmpty());
        return;
    }
    // 255 + 128 (0/255 - 1) = 127; 255 + 128 (127/255 - 1) = 190.75.
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.firstKey(), qMakePair(col, row));
    QCOMPARE(seen.first(), qRgba(127, 190, 190, 255));
}

// One voxel of the given value, window wMin..wMax: a level of
// (v - wMin) / (wMax - wMin) x 256 shows when it is within 0..255, and as
// 255 up to the window's top (the brightest voxel shows); outside the window
// the voxel is invisible (not the full colour).
void TestVolumeRender::window_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("wMin");
    QTest::addColumn<double>("wMax");
    QTest::addColumn<QRgb>("pixel");

    const QRgb white = qRgba(255, 255, 255, 255);
    QTest::newRow("above the window") << 12.0 << 0.0 << 10.0 << white;
    QTest::newRow("at the top of the window, level 256 shown as 255")
        << 10.0 << 0.0 << 10.0 << qRgba(0, 127, 127, 255);
    QTest::newRow("in the top 1/256 of the window")
        << 9.99 << 0.0 << 10.0 << qRgba(0, 127, 127, 255);
    QTest::newRow("below the window") << 2.0 << 5.0 << 10.0 << white;
    // Level 5 / 10 x 256 = 128.
    QTest::newRow("middle") << 5.0 << 0.0 << 10.0 << qRgba(127, 190, 190, 255);
    // Level 255 (7.96875 = 255 / 256 x 8 + 0): the full volume colour.
    QTest::newRow("level 255") << 7.96875 << 0.0 << 8.0 << qRgba(0, 127, 127, 255);
    QTest::newRow("empty window") << 5.0 << 5.0 << 5.0 << white;
    // A window from 10 down to 1 (the empty voxels, 0, lie beyond it):
    // level (2 - 10) / -9 x 256 = 227.56; 255 - 227.56 = 27.4;
    // 255 + 227.56 (127/255 - 1) = 140.8.
    QTest::newRow("reversed window") << 2.0 << 10.0 << 1.0 << qRgba(27, 140, 140, 255);
}

void TestVolumeRender::window()
{
    QFETCH(double, value);
    QFETCH(double, wMin);
    QFETCH(double, wMax);
    QFETCH(QRgb, pixel);

    const VoxelSet v = oneVoxel(4, 4, 3, 1, 2, 0, float(value));
    const QImage img = renderVolume({showing(v, wMin, wMax)}, ViewVectors(), 8, 8, 1);
    QCOMPARE(img.pixel(3, 4), pixel);
}

// The brightest voxel of set 1 at opacity 255, then set 2 at opacity 128
// over it. The second is a blend of (127, 0, 127) over (0, 127, 127) by
// 128/255: (63.75, 63.25, 127), within a unit of 8-bit rounding.
void TestVolumeRender::twoSetsBlendAndOpacity()
{
    const VoxelSet a = oneVoxel(4, 4, 3, 1, 2, 0, 255);
    const VoxelSet b = oneVoxel(4, 4, 3, 1, 2, 2, 255);
    VolumeSet s1 = showing(a, 0, 256);
    VolumeSet s2 = showing(b, 0, 256);
    s2.vColor = QColor(127, 0, 127);
    s2.alpha = 128;

    const QImage one = renderVolume({s1}, ViewVectors(), 8, 8, 2);
    QCOMPARE(one.pixel(3, 4), qRgba(0, 127, 127, 255));

    const QImage both = renderVolume({s1, s2}, ViewVectors(), 8, 8, 2);
    const QColor c = both.pixelColor(3, 4);
    QCOMPARE(c.alpha(), 255);
    QVERIFY2(std::abs(c.red() - 63.75) <= 1 && std::abs(c.green() - 63.25) <= 1
                 && std::abs(c.blue() - 127) <= 1,
             qPrintable(c.name()));
    // Set 2 alone over white: 127 + 128 (1 - 128/255) ... per channel
    // 255 + (k - 255) x 128/255: (191.25, 127, 191.25).
    const QColor alone = renderVolume({s2}, ViewVectors(), 8, 8, 2).pixelColor(3, 4);
    QVERIFY2(std::abs(alone.red() - 191.25) <= 1 && std::abs(alone.green() - 127) <= 1
                 && std::abs(alone.blue() - 191.25) <= 1,
             qPrintable(alone.name()));
    // The same drawn as one point per pixel, exactly.
    QCOMPARE(firstDifference(both, referencePicture({s1, s2}, ViewVectors(), 8, 8)), QString());
}

// A 4 x 4 x 4 set seen along z with the cut normal along z: d = j - 2. The
// slider 10 puts the cut at w = 0.4: slices 0..2 count, slice 3 is cut
// away, slice 2 (d = 0) is the slab w - 1 < d < w.
void TestVolumeRender::sectionSlab_data()
{
    QTest::addColumn<bool>("section");
    QTest::addColumn<float>("slab");
    QTest::addColumn<QRgb>("pixel");

    // Levels: slices 0, 1 at 200, slice 3 at 250.
    // Section off: the largest of all, 250: (5, 129.5, 129.5) -> 5, 129.
    QTest::newRow("section off") << false << 100.0f << qRgba(5, 129, 129, 255);
    // Section on, slab level 100 in (127, 0, 0): 255 - 100 x 128/255 =
    // 204.8, 255 - 100 = 155.
    QTest::newRow("slab level 100") << true << 100.0f << qRgba(204, 155, 155, 255);
    // Slab level 0: the volume colour of the largest counted level, 200:
    // 255 - 200 = 55, 255 - 200 x 128/255 = 154.6.
    QTest::newRow("slab level 0") << true << 0.0f << qRgba(55, 154, 154, 255);
}

void TestVolumeRender::sectionSlab()
{
    QFETCH(bool, section);
    QFETCH(float, slab);
    QFETCH(QRgb, pixel);

    std::vector<float> values(4 * 4 * 4);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 16; ++i)
            values[size_t(j) * 16 + i] = j == 2 ? slab : j == 3 ? 250.0f : 200.0f;
    const VoxelSet v = makeSet(4, 4, 4, values);
    VolumeSet s = showing(v, 0, 256);
    s.showSection = section;
    s.slider = 10;
    const QImage img = renderVolume({s}, ViewVectors(), 8, 8, 2);
    // Every pixel of the set's square alike.
    for (int r = 2; r < 6; ++r)
        for (int c = 2; c < 6; ++c)
            QCOMPARE(img.pixel(c, r), pixel);
    QCOMPARE(img.pixel(1, 1), qRgba(255, 255, 255, 255));
}

// Random sets, turned views, shifts, zooms, windows, cuts: the fast picture
// equals the plain formulas drawn a point at a time, pixel for pixel.
void TestVolumeRender::sameAsPlainFormulas_data()
{
    QTest::addColumn<Vec3>("axis");
    QTest::addColumn<double>("angle");
    QTest::addColumn<Vec3>("shift");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("wMin");
    QTest::addColumn<double>("wMax");
    QTest::addColumn<bool>("section");
    QTest::addColumn<int>("slider");
    QTest::addColumn<Vec3>("nz");
    QTest::addColumn<float>("sparse");

    const Vec3 z(0, 0, 1);
    QTest::newRow("start view") << Vec3(1, 0, 0) << 0.0 << Vec3() << 1.0 << 0.0 << 100.0 << false
                                << 0 << z << 100.0f;
    QTest::newRow("tumbled") << Vec3(1, 2, 0.5) << 0.7 << Vec3() << 0.8 << 10.0 << 90.0 << false
                             << 0 << z << 100.0f;
    QTest::newRow("tumbled, sparse") << Vec3(-1, 1, 0.2) << 1.1 << Vec3(3, -2, 1) << 0.5 << 0.0
                                     << 100.0 << false << 0 << z << 3.0f;
    QTest::newRow("nearly edge-on") << Vec3(0, 1, 0) << M_PI / 2 - 0.01 << Vec3() << 1.3 << 20.0
                                    << 60.0 << false << 0 << z << 100.0f;
    QTest::newRow("from behind, cut") << Vec3(1, 0, 0) << M_PI - 0.3 << Vec3() << 0.7 << 0.0
                                      << 120.0 << true << -20 << Vec3(0, 0.6, 0.8) << 100.0f;
    QTest::newRow("tumbled, cut along x") << Vec3(0.3, 1, 0) << 0.9 << Vec3(1, 1, 0) << 0.6 << 5.0
                                          << 95.0 << true << 30 << Vec3(1, 0, 0) << 60.0f;
    QTest::newRow("cut, reversed window")
        << Vec3(1, 1, 1) << 0.4 << Vec3() << 0.9 << 80.0 << 10.0 << true << 0 << z << 100.0f;
    QTest::newRow("zoomed out, shifted") << Vec3(2, -1, 1) << 2.5 << Vec3(-4, 2, 3) << 2.0 << 0.0
                                         << 100.0 << true << 55 << Vec3(0, 1, 0) << 30.0f;
}

void TestVolumeRender::sameAsPlainFormulas()
{
    QFETCH(Vec3, axis);
    QFETCH(double, angle);
    QFETCH(Vec3, shift);
    QFETCH(double, scale);
    QFETCH(double, wMin);
    QFETCH(double, wMax);
    QFETCH(bool, section);
    QFETCH(int, slider);
    QFETCH(Vec3, nz);
    QFETCH(float, sparse);

    // Sizes that are not multiples of the tiles, and a second set of
    // another size over the first.
    const VoxelSet a = makeSet(37, 23, 19, randomValues(37 * 23 * 19, 1, sparse));
    const VoxelSet b = makeSet(20, 41, 12, randomValues(20 * 41 * 12, 2, sparse));
    ViewVectors view = turned(axis, angle);
    view.D = shift;
    view.scale = scale;
    VolumeSet s1 = showing(a, wMin, wMax);
    s1.showSection = section;
    s1.slider = slider;
    s1.nz = nz;
    VolumeSet s2 = showing(b, wMin, wMax);
    s2.vColor = QColor(127, 0, 127);
    s2.sColor = QColor(0, 127, 0);
    s2.alpha = 128;
    s2.showSection = section;
    s2.slider = -slider;
    s2.nz = nz;
    s2.showFrame = true;

    for (int threads : {1, 2}) {
        const QImage fast = renderVolume({s1, s2}, view, 61, 47, threads);
        const QImage plain = referencePicture({s1, s2}, view, 61, 47);
        QCOMPARE(firstDifference(fast, plain), QString());
        // Not a picture of nothing.
        QVERIFY(nonWhite(fast).size() > 100);
    }
}

// At the start view a 100 x 100 set drawn at 256 x 256 can colour only the
// columns and rows 78 to 177.
void TestVolumeRender::startViewCoversTheSet()
{
    std::vector<float> values(100 * 100 * 3, 50.0f);
    const VoxelSet v = makeSet(100, 100, 3, values);
    const QImage img = renderVolume({showing(v, 0, 100)}, ViewVectors(), 256, 256, 2);
    const auto seen = nonWhite(img);
    QCOMPARE(seen.size(), 100 * 100);
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        QVERIFY(it.key().first >= 78 && it.key().first <= 177);
        QVERIFY(it.key().second >= 78 && it.key().second <= 177);
    }
}

// The box of a 4 x 4 x 2 set on a 16 x 16 picture, scale 1: corners at
// (8 +- 2, 8 +- 2) along z; along x the face x = +2 shows y across and z
// down, (8 +- 2, 8 +- 1).
void TestVolumeRender::frame_data()
{
    QTest::addColumn<Vec3>("A");
    QTest::addColumn<Vec3>("B");
    QTest::addColumn<Vec3>("C");
    QTest::addColumn<bool>("front");
    QTest::addColumn<QRect>("box");

    const Vec3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    QTest::newRow("front along z") << x << y << z << true << QRect(QPoint(6, 6), QPoint(10, 10));
    QTest::newRow("back along z") << x << y << z << false << QRect(QPoint(6, 6), QPoint(10, 10));
    QTest::newRow("front along x") << y << z << x << true << QRect(QPoint(6, 7), QPoint(10, 9));
    QTest::newRow("back along -x") << y << z << -x << false << QRect(QPoint(6, 7), QPoint(10, 9));
}

void TestVolumeRender::frame()
{
    QFETCH(Vec3, A);
    QFETCH(Vec3, B);
    QFETCH(Vec3, C);
    QFETCH(bool, front);
    QFETCH(QRect, box);

    ViewVectors view;
    view.A = A;
    view.B = B;
    view.C = C;
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        drawSetFrame(p, view, 2, 4, 4, front, QColor(0, 0, 255), 16, 16);
    }
    for (int py = 0; py < 16; ++py)
        for (int px = 0; px < 16; ++px) {
            const bool onEdge =
                box.contains(px, py)
                && (px == box.left() || px == box.right() || py == box.top() || py == box.bottom());
            QCOMPARE(img.pixel(px, py), onEdge ? qRgb(0, 0, 255) : qRgb(255, 255, 255));
        }
}

void TestVolumeRender::tooLargeRefusedBeforeAllocating()
{
    VoxelSet v;
    QString why;
    // 100 000^3 floats would be 3.6 PiB: refused by the count, not by a
    // failed allocation.
    QVERIFY(!v.allocate(100000, 100000, 100000, sliceSetBudget(), &why));
    QVERIFY2(why.contains("needs") && why.contains("more than"), qPrintable(why));
    QVERIFY(v.values.empty());
    QVERIFY(v.isEmpty());
    // One byte short of a small set.
    const qint64 need = VoxelSet::bytesFor(40, 30, 5);
    QCOMPARE(need, qint64(5 * (40 * 30 + 2 * 3 * 2) * 4));
    QVERIFY(!v.allocate(40, 30, 5, need - 1, &why));
    QVERIFY(v.allocate(40, 30, 5, need, &why));
    QCOMPARE(v.values.size(), size_t(40 * 30 * 5));
    // The machine's share: never more than the fixed budget.
    QVERIFY(sliceSetBudget() > 0 && sliceSetBudget() <= kSliceSetBudget);
}

// Loaded slices reach the view as floats, slice after slice, with the
// value range of each tile.
void TestVolumeRender::loaderFillsTheVoxels()
{
    QTemporaryDir dir;
    QStringList files;
    for (int j = 0; j < 3; ++j) {
        QImage img(20, 17, QImage::Format_Grayscale8);
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 20; ++x)
                img.scanLine(y)[x] = uchar((x * 7 + y * 3 + j * 11) % 251);
        files << dir.filePath(QString("s%1.png").arg(j));
        QVERIFY(img.save(files.last()));
    }
    SliceDatas datas;
    datas.filesSelected(files);
    QVERIFY(datas.loaded);
    const VoxelSet &v = datas.voxels;
    QCOMPARE(v.nx, 20);
    QCOMPARE(v.ny, 17);
    QCOMPARE(v.ns, 3);
    for (int j = 0; j < 3; ++j)
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 20; ++x)
                QCOMPARE(v.slice(j)[y * 20 + x], float((x * 7 + y * 3 + j * 11) % 251));
    // Tiles of 16: slice 1, tile (1, 1) holds x 16..19, y 16.
    const size_t t = (size_t(1) * 2 + 1) * 2 + 1;
    float lo = 1e9f, hi = -1e9f;
    for (int x = 16; x < 20; ++x) {
        const float value = float((x * 7 + 16 * 3 + 11) % 251);
        lo = std::min(lo, value);
        hi = std::max(hi, value);
    }
    QCOMPARE(v.tileMin[t], lo);
    QCOMPARE(v.tileMax[t], hi);
}

QTEST_GUILESS_MAIN(TestVolumeRender)
#include "tst_volumerender.moc"
