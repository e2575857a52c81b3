// Fourier gridding: the kernel against a direct non-uniform sum, and whole
// slices against filtered back-projection and the generator's true slice.
#include "ctfixture.h"
#include "imagedata/ctphantom.h"
#include "recon/calcconds.h"
#include "recon/gridrec.h"
#include "recon/hsgm.h"
#include "recon/reconstruct.h"
#include "recon/slicekernel.h"
#include "tests/truthslice.h"
#include "tools/ctdatagen.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {
constexpr double kPi = 3.141592653589793;

// What gridding computes, summed directly: each row's trigonometric
// interpolation (its n-point spectrum about sample n/2, Nyquist as a cosine)
// at s = (x - n/2) cos(theta) - (z - n/2) sin(theta), over the rows.
std::vector<double> directSum(const std::vector<std::vector<double>> &rows,
                              const std::vector<double> &theta, int n)
{
    const int half = n / 2;
    std::vector<double> out(size_t(n) * n, 0.0);
    for (size_t r = 0; r < rows.size(); ++r) {
        std::vector<std::complex<double>> g(size_t(half) + 1);
        for (int m = 0; m <= half; ++m)
            for (int j = 0; j < n; ++j)
                g[size_t(m)] +=
                    rows[r][size_t((j + half) % n)] * std::polar(1.0, -2 * kPi * m * j / n);
        const double co = std::cos(theta[r]), si = std::sin(theta[r]);
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x) {
                const double s = (x - half) * co - (z - half) * si;
                double v = g[0].real() + g[size_t(half)].real() * std::cos(kPi * s);
                for (int m = 1; m < half; ++m)
                    v += 2 * (g[size_t(m)] * std::polar(1.0, 2 * kPi * m * s / n)).real();
                out[size_t(z) * n + x] += v / n;
            }
    }
    return out;
}

bool insideCircle(int x, int z, int n)
{
    const double l = n * 0.5;
    return std::sqrt((x - l) * (x - l) + (z - l) * (z - l)) < l;
}

// Figures of a result against another (both n x n) over the circle less 2
// pixels: RMSE, and the mean of each.
struct Comparison
{
    double rmse = 0, meanA = 0, meanB = 0;
};

Comparison compare(const std::vector<double> &a, const std::vector<double> &b, int n)
{
    Comparison c;
    const double l = n * 0.5;
    double sum = 0;
    long count = 0;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            if (std::hypot(x - l, z - l) >= l - 2)
                continue;
            const double d = a[size_t(z) * n + x] - b[size_t(z) * n + x];
            sum += d * d;
            c.meanA += a[size_t(z) * n + x];
            c.meanB += b[size_t(z) * n + x];
            ++count;
        }
    if (count > 0) {
        c.rmse = std::sqrt(sum / count);
        c.meanA /= count;
        c.meanB /= count;
    }
    return c;
}

// A generated set loaded with its I0 and BG images.
struct GeneratedSet
{
    GeneratedSet(bool vertical, int across, int projections, int range, double corOffset)
    {
        o.outDir = dir.path();
        o.axisVertical = vertical;
        o.width = vertical ? across : 6;
        o.height = vertical ? 6 : across;
        o.projections = projections;
        o.rangeDegrees = range;
        o.corOffset = corOffset;
        o.pixelType = 4;
        o.threads = 2;
        ok = generateCtData(o, nullptr);
        i0 = openImage(dir.filePath(QStringLiteral("I0-%1-0001.img").arg(energyFieldText(7.112))));
        bg = openImage(dir.filePath("BG-0001.img"));
        i0Slot = i0.get();
        bgSlot = bg.get();
        set.setRefSlots(&i0Slot, &bgSlot);
        for (int k = 0; k < projections && ok; ++k)
            ok = set.add(dir.filePath(projectionFileName(o, 7.112, k)), 0);
        phantom = CtPhantom::standard(acrossPixels(o), alongPixels(o), corOffset);
    }
    QTemporaryDir dir;
    CtGenOptions o;
    bool ok = false;
    std::unique_ptr<ImgData> i0, bg;
    ImgData *i0Slot = nullptr, *bgSlot = nullptr;
    ImgDatas set;
    CtPhantom phantom;
};

// The acceptance figures, relative to the truth's maximum (the result
// holds twice the attenuation): gridding no further from the truth than the
// back-projection by more than 0.5 % RMSE, its mean within 1 % of the
// back-projection's. The two differ directly by the back-projection's
// linear interpolation, which on slices this small is about 1 %.
void checkAgainstFbp(const std::vector<double> &grid, const std::vector<double> &fbp,
                     const QList<double> &truth, int n)
{
    QCOMPARE(grid.size(), size_t(n) * n);
    QCOMPARE(fbp.size(), size_t(n) * n);
    const double truthMax = *std::max_element(truth.begin(), truth.end());
    QVERIFY(truthMax > 0);
    const Comparison c = compare(grid, fbp, n);
    const double rmse = c.rmse / (2 * truthMax);
    const double gridTruth = errorAgainstTruth(grid, truth, n).rms / truthMax;
    const double fbpTruth = errorAgainstTruth(fbp, truth, n).rms / truthMax;
    qInfo("gridrec vs fbp %.5f; vs truth: gridrec %.5f, fbp %.5f; means %.6g %.6g", rmse, gridTruth,
          fbpTruth, c.meanA, c.meanB);
    QVERIFY2(rmse < 0.015, qPrintable(QString::number(rmse)));
    QVERIFY2(gridTruth < fbpTruth + 0.005,
             qPrintable(QStringLiteral("%1 against %2").arg(gridTruth).arg(fbpTruth)));
    QVERIFY2(fbpTruth < 0.1, qPrintable(QString::number(fbpTruth)));
    QVERIFY2(std::abs(c.meanA - c.meanB) < 0.01 * std::abs(c.meanB),
             qPrintable(QStringLiteral("%1 against %2").arg(c.meanA).arg(c.meanB)));
    // Nothing outside the circle, as the back-projection leaves it.
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            if (!insideCircle(x, z, n))
                QCOMPARE(grid[size_t(z) * n + x], 0.0);
}
} // namespace

class TestGridRec : public QObject
{
    Q_OBJECT

private slots:
    void matchesDirectSum_data();
    void matchesDirectSum();
    void sameForAnyThreads_data();
    void sameForAnyThreads();
    void regionAndCircle();
    void generatedSets_data();
    void generatedSets();
    void unevenAngles_data();
    void unevenAngles();
    void refusesWhatItCannotDo();
};

void TestGridRec::matchesDirectSum_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("oversampling");
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("tolerance"); // of the largest value

    QTest::newRow("width 4, 1.25 (default), n 24") << 4 << 1.25 << 24 << 5e-3;
    QTest::newRow("width 4, 1.5, n 24") << 4 << 1.5 << 24 << 5e-3;
    QTest::newRow("width 6, 1.5, n 32") << 6 << 1.5 << 32 << 3e-4;
    QTest::newRow("width 8, 2, n 30") << 8 << 2.0 << 30 << 2e-5;
    QTest::newRow("width 5, 1.25, n 16") << 5 << 1.25 << 16 << 2e-3;
}

// The kernel's accuracy: random rows at random angles (both halves of the
// turn, so that mirrored points and both grid edges occur), gridded and
// summed directly.
void TestGridRec::matchesDirectSum()
{
    QFETCH(int, width);
    QFETCH(double, oversampling);
    QFETCH(int, n);
    QFETCH(double, tolerance);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> value(-1, 1), angle(0, 2 * kPi);
    const int count = 11;
    std::vector<std::vector<double>> rows(static_cast<size_t>(count),
                                          std::vector<double>(static_cast<size_t>(n)));
    std::vector<const double *> ptr;
    std::vector<double> theta;
    for (auto &row : rows) {
        for (double &v : row)
            v = value(rng);
        ptr.push_back(row.data());
        theta.push_back(angle(rng));
    }
    // Along both axes too, where the points lie on the grid's edge columns.
    theta[0] = 0;
    theta[1] = kPi / 2;
    theta[2] = kPi;
    const std::vector<double> direct = directSum(rows, theta, n);
    GridRec grid(GridRec::Kernel{width, oversampling, false});
    std::vector<double> result(size_t(n) * n, -1.0);
    QVERIFY(grid.reconstruct(n, count, ptr.data(), theta.data(), 0, n, 0, n, 1, result.data()));
    double peak = 0, worst = 0;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            if (!insideCircle(x, z, n))
                continue;
            peak = std::max(peak, std::abs(direct[size_t(z) * n + x]));
            worst =
                std::max(worst, std::abs(direct[size_t(z) * n + x] - result[size_t(z) * n + x]));
        }
    qInfo("largest error %.3g of %.3g", worst, peak);
    QVERIFY(peak > 0);
    QVERIFY2(worst < tolerance * peak, qPrintable(QString::number(worst / peak)));
}

void TestGridRec::sameForAnyThreads_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("width 4 (its own vector path)") << 4;
    QTest::newRow("width 6") << 6;
}

// Bands of columns per thread, each point spread whole or clipped at a
// band's edge: the same bits.
void TestGridRec::sameForAnyThreads()
{
    QFETCH(int, width);
    const int n = 64, count = 40;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> value(-1, 1);
    std::vector<std::vector<double>> rows(static_cast<size_t>(count),
                                          std::vector<double>(static_cast<size_t>(n)));
    std::vector<const double *> ptr;
    std::vector<double> theta;
    for (int i = 0; i < count; ++i) {
        for (double &v : rows[size_t(i)])
            v = value(rng);
        ptr.push_back(rows[size_t(i)].data());
        theta.push_back(2 * kPi * i / count + 0.01);
    }
    GridRec grid(GridRec::Kernel{width, 1.5, true});
    std::vector<double> one(size_t(n) * n), more(size_t(n) * n);
    QVERIFY(grid.reconstruct(n, count, ptr.data(), theta.data(), 0, n, 0, n, 1, one.data()));
    QVERIFY(std::any_of(one.begin(), one.end(), [](double v) { return v != 0; }));
    for (const int threads : {2, 3, 5}) {
        QVERIFY(
            grid.reconstruct(n, count, ptr.data(), theta.data(), 0, n, 0, n, threads, more.data()));
        QVERIFY2(std::memcmp(one.data(), more.data(), one.size() * sizeof(double)) == 0,
                 qPrintable(QString::number(threads)));
    }
}

// The pixels set are those the back-projection visits: the region from its
// truncated start, inside the circle; every other one is 0.
void TestGridRec::regionAndCircle()
{
    const int n = 40, count = 20;
    std::vector<std::vector<double>> rows(static_cast<size_t>(count),
                                          std::vector<double>(static_cast<size_t>(n), 0.0));
    std::vector<const double *> ptr;
    std::vector<double> theta;
    for (int i = 0; i < count; ++i) {
        rows[size_t(i)][size_t(n / 2)] = 1;
        ptr.push_back(rows[size_t(i)].data());
        theta.push_back(kPi * i / count);
    }
    GridRec grid;
    std::vector<double> full(size_t(n) * n), part(size_t(n) * n, 5.0);
    QVERIFY(grid.reconstruct(n, count, ptr.data(), theta.data(), 0, n, 0, n, 1, full.data()));
    const double x0 = 3.7, x1 = 25.5, z0 = 10, z1 = 31;
    QVERIFY(grid.reconstruct(n, count, ptr.data(), theta.data(), x0, x1, z0, z1, 2, part.data()));
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            const bool in = x >= 3 && x < x1 && z >= z0 && z < z1 && insideCircle(x, z, n);
            QCOMPARE(part[size_t(z) * n + x], in ? full[size_t(z) * n + x] : 0.0);
        }
    // A region wholly outside the circle leaves the slice at 0.
    QVERIFY(grid.reconstruct(n, count, ptr.data(), theta.data(), 0, 3, 0, 3, 1, part.data()));
    QVERIFY(std::all_of(part.begin(), part.end(), [](double v) { return v == 0; }));
}

void TestGridRec::generatedSets_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<int>("range");
    QTest::addColumn<double>("corOffset");
    QTest::addColumn<RampFilter>("window");

    QTest::newRow("vertical axis, 180") << true << 180 << 0.0 << RampFilter::Ramp;
    QTest::newRow("vertical axis, 360, offset CoR") << true << 360 << 7.5 << RampFilter::Ramp;
    QTest::newRow("horizontal axis, 180, offset CoR")
        << false << 180 << -4.0 << RampFilter::SheppLogan;
    QTest::newRow("horizontal axis, 360") << false << 360 << 0.0 << RampFilter::Hann;
}

// The whole chain (sinogram, filter, method) on generated data, both
// methods on the same request.
void TestGridRec::generatedSets()
{
    QFETCH(bool, vertical);
    QFETCH(int, range);
    QFETCH(double, corOffset);
    QFETCH(RampFilter, window);
    const int projections = range == 360 ? 360 : 180;
    GeneratedSet g(vertical, 151, projections, range, corOffset);
    QVERIFY(g.ok);
    const double cor = axisPosition(g.o);
    const int slice = 3;
    CalcConds c;
    c.rotAxIsV = vertical;
    c.dataSetImages = projections;
    c.dataSetRange = range;
    c.usingImages = projections;
    c.rampFilter = window;
    const auto run = [&](ReconAlgorithm a) {
        c.algorithm = a;
        HSgm h;
        SliceKernel kernel;
        CalcRegion region;
        if (!reconstructSlice(g.set, c, SliceRequest{vertical, cor, slice}, h, kernel, region, 2)
            || kernel.method().algorithm() != a)
            return std::vector<double>{};
        return kernel.method().result();
    };
    const std::vector<double> fbp = run(ReconAlgorithm::Fbp);
    const std::vector<double> grid = run(ReconAlgorithm::Gridrec);
    QList<double> truth;
    const int n = g.phantom.trueSlice(slice, acrossPixels(g.o), alongPixels(g.o), cor, 0, truth);
    QVERIFY(n > 100);
    checkAgainstFbp(grid, fbp, truth, n);
}

void TestGridRec::unevenAngles_data()
{
    QTest::addColumn<int>("range");
    QTest::newRow("half turn") << 180;
    QTest::newRow("full turn") << 360;
}

// Projections at jittered angles with gaps, weighted by the share of the
// turn each stands for: the rows made from the phantom directly.
void TestGridRec::unevenAngles()
{
    QFETCH(int, range);
    const int nu = 131, P = range == 360 ? 300 : 160;
    const double c = (nu - 1) / 2.0;
    const CtPhantom phantom = CtPhantom::standard(nu, 1, 0);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> jitter(-0.4, 0.4);
    RowAngles a;
    for (int i = 0; i < P; ++i) {
        // A denser stretch over the first fifth of the range.
        const double t = i < P / 3 ? 0.6 * i : 0.6 * (P / 3) + 1.2 * (i - P / 3);
        a.theta.push_back((t + jitter(rng)) / (0.6 * (P / 3) + 1.2 * (P - P / 3)) * range / 180
                          * kPi);
    }
    a.weight = angleWeights(a.theta);
    QVERIFY(!a.weight.empty());
    std::vector<double> sgm(size_t(P) * nu);
    for (int i = 0; i < P; ++i)
        for (int u = 0; u < nu; ++u)
            sgm[size_t(i) * nu + u] = phantom.lineIntegral(u - c, 0, a.theta[size_t(i)], 0);
    const auto run = [&](ReconAlgorithm alg) {
        std::vector<double> copy = sgm;
        ReconParams params;
        params.algorithm = alg;
        SliceKernel kernel;
        CalcRegion region;
        if (!reconstructRows(copy.data(), nu, P, a, params, P, kernel, region, 1))
            return std::vector<double>{};
        return kernel.method().result();
    };
    const std::vector<double> fbp = run(ReconAlgorithm::Fbp);
    const std::vector<double> grid = run(ReconAlgorithm::Gridrec);
    // The slice's grid: sample (nu - 1) / 2 of a row is its middle n / 2.
    const int n = nu / 2 * 2;
    QList<double> truth;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            truth << phantom.attenuation(x - n / 2, 0, z - n / 2, 0);
    checkAgainstFbp(grid, fbp, truth, n);
}

void TestGridRec::refusesWhatItCannotDo()
{
    GridRec grid;
    std::vector<double> row(8, 1.0), result(64, 3.0);
    const double *rows[] = {row.data()};
    const double theta[] = {0.0};
    // Odd lengths and nothing to grid.
    QVERIFY(!grid.reconstruct(7, 1, rows, theta, 0, 7, 0, 7, 1, result.data()));
    QVERIFY(!grid.reconstruct(8, 0, rows, theta, 0, 8, 0, 8, 1, result.data()));
    QVERIFY(!grid.reconstruct(8, 1, nullptr, theta, 0, 8, 0, 8, 1, result.data()));
    QVERIFY(std::all_of(result.begin(), result.end(), [](double v) { return v == 3.0; }));
    // A set cancel flag stops before anything is written.
    const std::atomic<bool> cancel{true};
    QVERIFY(!grid.reconstruct(8, 1, rows, theta, 0, 8, 0, 8, 1, result.data(), &cancel));
    QVERIFY(std::all_of(result.begin(), result.end(), [](double v) { return v == 3.0; }));
    // Too large a slice is refused with a message, not allocated.
    QVERIFY(grid.bytesFor(40000, 1000) > (qint64(4) << 30));
    std::vector<double> tiny(1);
    QVERIFY(!grid.reconstruct(40000, 1, rows, theta, 0, 1, 0, 1, 1, tiny.data()));
    // The method keeps a slice of odd length by back-projection.
    std::unique_ptr<ReconMethod> method = makeReconMethod(ReconAlgorithm::Gridrec);
    QCOMPARE(method->algorithm(), ReconAlgorithm::Gridrec);
    QVERIFY(method->prepare(7, 1));
    std::vector<double> odd(7, 0.0);
    odd[3] = 1;
    const double *oddRows[] = {odd.data()};
    method->reconstruct(FilteredRows{oddRows, 1, 7, theta}, CalcRegion{0, 0, 7, 7, true}, 1,
                        nullptr);
    QVERIFY(method->hasResult());
    QCOMPARE(method->result()[3 * 7 + 3], 1.0);
    bool ok = false;
    QCOMPARE(reconAlgorithmFromName(" GridRec ", &ok), ReconAlgorithm::Gridrec);
    QVERIFY(ok);
    QCOMPARE(reconAlgorithmName(ReconAlgorithm::Gridrec), QStringLiteral("gridrec"));
}

QTEST_GUILESS_MAIN(TestGridRec)
#include "tst_gridrec.moc"
