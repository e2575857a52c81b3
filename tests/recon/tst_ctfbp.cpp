#include "recon/ctfbp.h"

#include "tests/numeric.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

Q_DECLARE_METATYPE(RampFilter)

namespace {
constexpr double kPi = 3.141592653589793;

// Parallel-beam line integral of a uniform disc (attenuation mu per pixel,
// radius r) centred at (dx, dz) from the rotation axis, at detector offset s
// and angle theta; a pixel at offset (x, z) projects to x cos - z sin.
double discProjection(double s, double theta, double mu, double r, double dx, double dz)
{
    const double d = s - (dx * std::cos(theta) - dz * std::sin(theta));
    return d * d < r * r ? 2.0 * mu * std::sqrt(r * r - d * d) : 0.0;
}

struct Disc
{
    double mu, r, dx, dz;
};

// The sampled Ram-Lak kernel at lag k.
double ramLak(int k)
{
    k = std::abs(k);
    return k == 0 ? 0.25 : k % 2 ? -1.0 / ((kPi * k) * (kPi * k)) : 0.0;
}

// Reconstructs discs from P projections over a half turn; returns the result
// halved, which is the attenuation per pixel: with the 1/(2 pi) of the inverse
// Radon transform and the pi/P angle step accounted for, the kernel's
// 1/(N P) (N the transform length) leaves a factor 2.
std::vector<double> reconstructDiscs(CtFbp &fbp, int n, int P, const std::vector<Disc> &discs,
                                     int threads, RampFilter window = RampFilter::Ramp)
{
    fbp.setWindow(window);
    fbp.setup(n, P);
    fbp.clearResult(n);
    const double dTheta = kPi / P;
    std::vector<double> row(size_t(n) + 1);
    for (int i = 0; i < P; ++i) {
        for (int k = 0; k <= n; ++k) {
            row[size_t(k)] = 0;
            for (const Disc &d : discs)
                row[size_t(k)] += discProjection(k - n / 2, i * dTheta, d.mu, d.r, d.dx, d.dz);
        }
        fbp.forward(row.data(), i);
    }
    for (int i = 0; i < P; ++i)
        fbp.filter(i);
    fbp.backProjectAll(P, 0, n, 0, n, 0.0, dTheta, threads);
    std::vector<double> scaled = fbp.result;
    for (double &v : scaled)
        v *= 0.5;
    return scaled;
}
} // namespace

Q_DECLARE_METATYPE(BpPath)

class TestCtFbp : public QObject
{
    Q_OBJECT

private slots:
    void hugeSlicesRefused_data();
    void hugeSlicesRefused();
    void unpaddedMatchesDirectDft_data();
    void unpaddedMatchesDirectDft();
    void paddedMatchesDirectSum_data();
    void paddedMatchesDirectSum();
    void filterAllIndependentOfThreads_data();
    void filterAllIndependentOfThreads();
    void windowChangeDropsSpectra();
    void halfTurnRowDependsOnlyOnZ();
    void regionOutsideCircleStaysZero();
    void pathsMatchPlainLoop_data();
    void pathsMatchPlainLoop();
    void pathsAreDeterministic_data();
    void pathsAreDeterministic();
    void discPhantom_data();
    void discPhantom();
    void fullFieldPhantom_data();
    void fullFieldPhantom();
    void degenerateLengths();
    void minMaxCoversWholeResult();
};

void TestCtFbp::unpaddedMatchesDirectDft_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("kind");
    QTest::newRow("constant, n 64") << 64 << "constant";
    QTest::newRow("random, n 64") << 64 << "random";
    QTest::newRow("random, n 15") << 15 << "random";
    QTest::newRow("impulse, n 2") << 2 << "impulse";
}

// The unpadded ramp: bin k of the unpadded row weighted by
// 2 pi min(k, n - k) / n, then divided by n x projections. Recomputed here
// with a plain DFT.
void TestCtFbp::unpaddedMatchesDirectDft()
{
    QFETCH(int, n);
    QFETCH(QString, kind);
    const int P = 3;
    QRandomGenerator rng(77);
    std::vector<double> row(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        row[size_t(k)] = kind == "constant"  ? 3.0
                         : kind == "impulse" ? (k == 0)
                                             : rng.generateDouble();

    CtFbp fbp;
    fbp.setWindow(RampFilter::Unpadded);
    fbp.setup(n, P);
    QCOMPARE(fbp.transformLength(), n);
    fbp.forward(row.data(), 1);
    fbp.filter(1);

    std::vector<std::complex<double>> spectrum(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        for (int m = 0; m < n; ++m)
            spectrum[size_t(k)] += row[size_t(m)] * std::polar(1.0, -2 * kPi * k * m / n);
    for (int j = 0; j < n; ++j) {
        std::complex<double> sum;
        for (int k = 0; k < n; ++k)
            sum += spectrum[size_t(k)] * (2 * kPi * std::min(k, n - k) / n)
                   * std::polar(1.0, 2 * kPi * k * j / n);
        const double expected = sum.real() / (double(n) * P);
        const double got = fbp.filteredRow(1)[j];
        QVERIFY2(near(got, expected, 1e-10, 1e-13),
                 qPrintable(QStringLiteral("%1: %2 vs %3").arg(j).arg(got).arg(expected)));
    }
}

void TestCtFbp::paddedMatchesDirectSum_data()
{
    QTest::addColumn<RampFilter>("window");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("padded");
    using W = RampFilter;
    QTest::newRow("ramp, n 50") << W::Ramp << 50 << 100;
    QTest::newRow("ramp, n 31") << W::Ramp << 31 << 64; // 62 is 2 x 31, 63 odd
    QTest::newRow("Shepp-Logan") << W::SheppLogan << 50 << 100;
    QTest::newRow("cosine") << W::Cosine << 50 << 100;
    QTest::newRow("Hamming") << W::Hamming << 31 << 64;
    QTest::newRow("Hann") << W::Hann << 50 << 100;
}

// The padded filter against its definition summed out: the row zero-padded
// to N, its DFT times 2 pi H(k) times the window at nu = 2 min(k, N - k) / N,
// H the DFT of the Ram-Lak kernel laid out circularly, transformed back and
// divided by N x projections. Without a window that is the plain convolution
// 2 pi / P x sum_m row[m] h[j - m], checked as well.
void TestCtFbp::paddedMatchesDirectSum()
{
    QFETCH(RampFilter, window);
    QFETCH(int, n);
    QFETCH(int, padded);
    const int N = padded, P = 4;
    QRandomGenerator rng(5);
    std::vector<double> row(static_cast<size_t>(n));
    for (double &v : row)
        v = 1.0 + rng.generateDouble();

    CtFbp fbp;
    fbp.setWindow(window);
    fbp.setup(n, P);
    QCOMPARE(fbp.transformLength(), N);
    fbp.forward(row.data(), 2);
    fbp.filter(2);
    const double *f = fbp.filteredRow(2);

    std::vector<double> weight(static_cast<size_t>(N));
    for (int k = 0; k < N; ++k) {
        double H = ramLak(0) + ramLak(N / 2) * std::cos(kPi * k);
        for (int j = 1; j < N / 2; ++j)
            H += 2 * ramLak(j) * std::cos(2 * kPi * j * k / N);
        weight[size_t(k)] = 2 * kPi * H * filterResponse(window, 2.0 * std::min(k, N - k) / N);
    }
    for (int j = 0; j < n; ++j) {
        std::complex<double> sum;
        for (int k = 0; k < N; ++k) {
            std::complex<double> X;
            for (int m = 0; m < n; ++m)
                X += row[size_t(m)] * std::polar(1.0, -2 * kPi * k * m / N);
            sum += X * weight[size_t(k)] * std::polar(1.0, 2 * kPi * k * j / N);
        }
        const double expected = sum.real() / (double(N) * P);
        QVERIFY2(near(f[j], expected, 1e-9, 1e-12),
                 qPrintable(QStringLiteral("%1: %2 vs %3").arg(j).arg(f[j]).arg(expected)));
        if (window == RampFilter::Ramp) {
            double conv = 0;
            for (int m = 0; m < n; ++m)
                conv += row[size_t(m)] * ramLak(j - m);
            QVERIFY(near(f[j], 2 * kPi / P * conv, 1e-9, 1e-12));
        }
    }
}

void TestCtFbp::filterAllIndependentOfThreads_data()
{
    QTest::addColumn<RampFilter>("window");
    QTest::addColumn<int>("threads");
    QTest::newRow("ramp, 1 thread") << RampFilter::Ramp << 1;
    QTest::newRow("ramp, 2 threads") << RampFilter::Ramp << 2;
    QTest::newRow("Hann, 3 threads") << RampFilter::Hann << 3;
    QTest::newRow("unpadded, 2 threads") << RampFilter::Unpadded << 2;
}

void TestCtFbp::filterAllIndependentOfThreads()
{
    QFETCH(RampFilter, window);
    QFETCH(int, threads);
    const int n = 130, rows = 37;
    QRandomGenerator rng(99);
    std::vector<std::vector<double>> data(rows, std::vector<double>(size_t(n)));
    std::vector<const double *> pointers;
    for (auto &r : data) {
        for (double &v : r)
            v = rng.generateDouble();
        pointers.push_back(r.data());
    }

    CtFbp one, all;
    for (CtFbp *f : {&one, &all}) {
        f->setWindow(window);
        f->setup(n, rows);
    }
    for (int i = 0; i < rows; ++i) {
        one.forward(pointers[size_t(i)], i);
        one.filter(i);
    }
    all.forwardAndFilterAll(pointers.data(), rows, threads);
    for (int i = 0; i < rows; ++i)
        QVERIFY(std::equal(one.filteredRow(i), one.filteredRow(i) + n, all.filteredRow(i)));
    // A cancelled call starts no row; a count beyond the kernel's rows reads
    // none of the rows beyond.
    std::vector<const double *> zeros(size_t(rows) + 5, nullptr);
    std::atomic<bool> cancel{true};
    all.forwardAndFilterAll(zeros.data(), rows, threads, &cancel);
    QVERIFY(std::equal(one.filteredRow(0), one.filteredRow(0) + n, all.filteredRow(0)));
    pointers.resize(size_t(rows) + 5, nullptr);
    all.forwardAndFilterAll(pointers.data(), rows + 5, threads);
    QVERIFY(std::equal(one.filteredRow(rows - 1), one.filteredRow(rows - 1) + n,
                       all.filteredRow(rows - 1)));
}

void TestCtFbp::windowChangeDropsSpectra()
{
    CtFbp fbp;
    fbp.setup(32, 1);
    std::vector<double> row(32, 1.0);
    fbp.forward(row.data(), 0);
    fbp.setWindow(RampFilter::Hann);
    fbp.filter(0);
    for (int k = 0; k < 32; ++k)
        QCOMPARE(fbp.filteredRow(0)[k], 0.0);
    fbp.forward(row.data(), 0);
    fbp.setWindow(RampFilter::Hann); // no change: kept
    fbp.filter(0);
    QVERIFY(fbp.filteredRow(0)[16] != 0.0);
}

void TestCtFbp::halfTurnRowDependsOnlyOnZ()
{
    // R = 180, D = 900: row 450 lies at theta = pi/2, where v = l - (z - l).
    const int n = 64;
    CtFbp fbp;
    fbp.setup(n, 900);
    fbp.clearResult(n);
    std::vector<double> row(n + 1);
    for (int k = 0; k <= n; ++k)
        row[size_t(k)] = std::sin(k * 0.3) + 0.01 * k * k;
    fbp.forward(row.data(), 450);
    fbp.filter(450);
    fbp.backProject(450, 0, n, 0, n, 0.0, (180.0 / 180.0 * kPi) / 900);
    const double l = n / 2.0;
    const double *f = fbp.filteredRow(450);
    int checked = 0;
    for (int z = 1; z < n; ++z) {
        const double v = l - (z - l);
        const int k = int(std::floor(v));
        const double expected = k < n - 1 ? f[k] + (v - k) * (f[k + 1] - f[k]) : 0.0;
        for (int x = 1; x < n; ++x) {
            if ((x - l) * (x - l) + (z - l) * (z - l) >= l * l)
                continue;
            QVERIFY(near(fbp.resultRow(z)[x], expected, 1e-9, 1e-9));
            ++checked;
        }
    }
    QVERIFY(checked > 2000);
}

void TestCtFbp::regionOutsideCircleStaysZero()
{
    const int n = 1998;
    CtFbp fbp;
    fbp.setup(n, 2);
    fbp.clearResult(n);
    std::vector<double> row(n + 1, 0.0);
    row[n / 2] = 5.0;
    for (int i = 0; i < 2; ++i) {
        fbp.forward(row.data(), i);
        fbp.filter(i);
    }
    fbp.backProject(0, 0, 10, 0, 10, 0.0, 0.5);
    fbp.backProjectAll(2, 0, 10, 0, 10, 0.0, 0.5, 2);
    for (double v : fbp.result)
        QCOMPARE(v, 0.0);
}

namespace {
// Selects a back-projection path for one test and goes back to Auto however
// the test ends.
struct PathChoice
{
    explicit PathChoice(BpPath path) { CtFbp::setBackProjectPath(path); }
    ~PathChoice() { CtFbp::setBackProjectPath(BpPath::Auto); }
};

const char *pathName(BpPath path)
{
    switch (path) {
    case BpPath::Auto:
        return "auto";
    case BpPath::Portable:
        return "portable";
    case BpPath::Avx2:
        return "avx2";
    case BpPath::Avx512:
        return "avx512";
    }
    return "?";
}

// Filtered rows of random sinogram rows: every bin, the last one included,
// carries a value of the order of the largest.
void fillRandomRows(CtFbp &fbp, int n, int rows)
{
    QRandomGenerator rng(1234);
    fbp.setup(n, rows);
    std::vector<double> row(size_t(n) + 1);
    for (int i = 0; i < rows; ++i) {
        for (double &v : row)
            v = rng.generateDouble();
        fbp.forward(row.data(), i);
        fbp.filter(i);
    }
}
} // namespace

void TestCtFbp::pathsMatchPlainLoop_data()
{
    QTest::addColumn<BpPath>("path");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<double>>("region"); // x0, z0, x1, z1
    QTest::addColumn<double>("theta0");
    QTest::addColumn<double>("turn"); // angle covered by the rows
    QTest::addColumn<int>("threads");

    // Half turns from theta0 = 0 hit v = n - 1 exactly (cos 0 = 1), where
    // the bin no longer counts, and cos = 0 at the row of pi / 2.
    for (const BpPath path : {BpPath::Portable, BpPath::Avx2, BpPath::Avx512, BpPath::Auto}) {
        const char *p = pathName(path);
        QTest::addRow("%s, n 63, half turn, 1 thread", p)
            << path << 63 << 40 << QList<double>{0, 0, 63, 63} << 0.0 << kPi << 1;
        QTest::addRow("%s, n 64, half turn, 3 threads", p)
            << path << 64 << 37 << QList<double>{0, 0, 64, 64} << 0.0 << kPi << 3;
        QTest::addRow("%s, n 257, full turn from 0.3, 2 threads", p)
            << path << 257 << 61 << QList<double>{0, 0, 257, 257} << 0.3 << 2 * kPi << 2;
        QTest::addRow("%s, n 300, 19 rows from -1.1", p)
            << path << 300 << 19 << QList<double>{0, 0, 300, 300} << -1.1 << 2.9 << 2;
        // Corners of this region lie outside the circle, its left edge inside.
        QTest::addRow("%s, n 130, region across the circle's edge", p)
            << path << 130 << 45 << QList<double>{3.5, 50, 97.2, 128.9} << 0.0 << kPi << 2;
        QTest::addRow("%s, n 96, fractional region", p)
            << path << 96 << 22 << QList<double>{10.7, 5.2, 80.5, 90.9} << 0.3 << 2.9 << 2;
        QTest::addRow("%s, n 64, region beyond image", p)
            << path << 64 << 9 << QList<double>{-20.5, -3, 300, 99} << 0.3 << 2.9 << 2;
        QTest::addRow("%s, n 64, empty region", p)
            << path << 64 << 9 << QList<double>{30, 30, 30, 20} << 0.3 << 2.9 << 2;
    }
}

void TestCtFbp::pathsMatchPlainLoop()
{
    QFETCH(BpPath, path);
    QFETCH(int, n);
    QFETCH(int, rows);
    QFETCH(QList<double>, region);
    QFETCH(double, theta0);
    QFETCH(double, turn);
    QFETCH(int, threads);
    if (!CtFbp::pathAvailable(path))
        QSKIP("This processor lacks the instructions of the path");

    CtFbp fbp;
    fillRandomRows(fbp, n, rows);
    const double dTheta = turn / rows;
    std::vector<double> plain(size_t(n) * size_t(n), 0.0);
    for (int i = 0; i < rows; ++i)
        referenceBackProject(plain, n, fbp.filteredRow(i), region[0], region[2], region[1],
                             region[3], dTheta * i + theta0);

    fbp.clearResult(n);
    const PathChoice choice(path);
    fbp.backProjectAll(rows, region[0], region[2], region[1], region[3], theta0, dTheta, threads);
    if (path == BpPath::Portable) {
        // Same pixels, same arithmetic, same order of rows.
        QVERIFY(fbp.result == plain);
        return;
    }
    // The vector paths fuse the interpolation's multiply and add; a bin
    // counted on one side only would differ by a whole filtered value, and a
    // pixel visited on one side only would be zero on the other.
    QVERIFY(nearSlice(fbp.result, plain, 1e-9));
    int changed = 0;
    for (size_t j = 0; j < plain.size(); ++j)
        changed += (plain[j] == 0) != (fbp.result[j] == 0);
    QCOMPARE(changed, 0);
}

void TestCtFbp::pathsAreDeterministic_data()
{
    QTest::addColumn<BpPath>("path");
    for (const BpPath path : {BpPath::Portable, BpPath::Avx2, BpPath::Avx512})
        QTest::newRow(pathName(path)) << path;
}

void TestCtFbp::pathsAreDeterministic()
{
    QFETCH(BpPath, path);
    if (!CtFbp::pathAvailable(path))
        QSKIP("This processor lacks the instructions of the path");
    const int n = 301, rows = 50;
    CtFbp fbp;
    fillRandomRows(fbp, n, rows);
    const PathChoice choice(path);
    std::vector<std::vector<double>> results;
    for (const int threads : {1, 1, 2, 3, 7}) {
        fbp.clearResult(n);
        fbp.backProjectAll(rows, 2.5, 290, 0, n, 0.2, 3.0 / rows, threads);
        results.push_back(fbp.result);
    }
    QVERIFY(std::any_of(results[0].begin(), results[0].end(), [](double v) { return v != 0; }));
    for (size_t r = 1; r < results.size(); ++r)
        QVERIFY2(
            std::memcmp(results[r].data(), results[0].data(), results[0].size() * sizeof(double))
                == 0,
            qPrintable(QString("run %1").arg(r)));
}

void TestCtFbp::discPhantom_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("P");
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dz");
    QTest::addColumn<double>("maxRmse");

    QTest::newRow("centred, n 128") << 128 << 180 << 0.0 << 0.0 << 0.03;
    QTest::newRow("off-centre, n 128") << 128 << 180 << 20.0 << -12.0 << 0.03;
    QTest::newRow("off-centre, n 256") << 256 << 360 << -30.0 << 45.0 << 0.03;
}

void TestCtFbp::discPhantom()
{
    QFETCH(int, n);
    QFETCH(int, P);
    QFETCH(double, dx);
    QFETCH(double, dz);
    QFETCH(double, maxRmse);

    const double mu = 0.02, r = n / 6.0;
    CtFbp fbp;
    const std::vector<double> rec = reconstructDiscs(fbp, n, P, {{mu, r, dx, dz}}, 2);

    // Compare away from the edge, where a band-limited reconstruction rings.
    const double l = n / 2.0;
    double sum2 = 0, sumIn = 0, sumOut = 0;
    int count = 0, countIn = 0;
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            const double d = std::hypot(x - l - dx, z - l - dz);
            if (std::abs(d - r) < 3 || std::hypot(x - l, z - l) > l - 3)
                continue;
            const double truth = d < r ? mu : 0.0;
            const double v = rec[size_t(z) * n + x];
            const double e = v - truth;
            sum2 += e * e;
            (d < r ? sumIn : sumOut) += v;
            countIn += d < r;
            ++count;
        }
    }
    const double rmse = std::sqrt(sum2 / count) / mu;
    qInfo("relative RMSE %.4f over %d pixels", rmse, count);
    QVERIFY2(rmse < maxRmse, qPrintable(QString::number(rmse)));
    // The background is 0 and the disc has its value: the scale.
    const double background = sumOut / (count - countIn);
    QVERIFY2(std::abs(background) < 0.005 * mu, qPrintable(QString::number(background / mu)));
    QVERIFY2(std::abs(sumIn / countIn / mu - 1) < 0.01,
             qPrintable(QString::number(sumIn / countIn / mu)));
    // The disc sits where its projections put it.
    QVERIFY(std::abs(rec[size_t(l + dz) * n + size_t(l + dx)] - mu) < 0.1 * mu);
}

void TestCtFbp::fullFieldPhantom_data()
{
    QTest::addColumn<RampFilter>("window");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("P");
    using W = RampFilter;
    QTest::newRow("ramp, n 128") << W::Ramp << 128 << 240;
    QTest::newRow("ramp, n 256") << W::Ramp << 256 << 400;
    QTest::newRow("Shepp-Logan") << W::SheppLogan << 256 << 400;
    QTest::newRow("cosine") << W::Cosine << 256 << 400;
    QTest::newRow("Hamming") << W::Hamming << 256 << 400;
    QTest::newRow("Hann") << W::Hann << 256 << 400;
    QTest::newRow("unpadded") << W::Unpadded << 256 << 400;
}

// A body filling 80 % of the field with an insert: the case where a filter
// without the DC term sinks the slice. The empty ring around the body must
// come out at 0, and the body and the insert at their values. The earlier,
// unpadded filter sinks all of them by tens of per cent of the maximum,
// which the same measure has to show.
void TestCtFbp::fullFieldPhantom()
{
    QFETCH(RampFilter, window);
    QFETCH(int, n);
    QFETCH(int, P);
    const double muBody = 0.02, muInsert = 0.01, rBody = 0.4 * n, rInsert = 0.1 * n;
    const double ix = 0.15 * n, iz = -0.1 * n;
    CtFbp fbp;
    const std::vector<double> rec = reconstructDiscs(
        fbp, n, P, {{muBody, rBody, 0, 0}, {muInsert, rInsert, ix, iz}}, 2, window);

    const double l = n / 2.0;
    const double top = muBody + muInsert;
    double ring = 0;
    int ringCount = 0;
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            const double d = std::hypot(x - l, z - l);
            if (d > rBody + 3 && d < l - 3) {
                ring += rec[size_t(z) * n + x];
                ++ringCount;
            }
        }
    }
    const double offset = ring / ringCount;
    // Mean over 5 x 5 pixels: the centre of a sharp-edged disc rings a little.
    const auto patch = [&](double cx, double cz) {
        double sum = 0;
        for (int z = -2; z <= 2; ++z)
            for (int x = -2; x <= 2; ++x)
                sum += rec[size_t(l + cz + z) * n + size_t(l + cx + x)];
        return sum / 25;
    };
    const double body = patch(0, 0), insert = patch(ix, iz);
    qInfo("offset %.4f %% of the maximum over %d pixels; body %.4f, insert %.4f of true",
          100 * offset / top, ringCount, body / muBody, insert / top);
    if (window == RampFilter::Unpadded) {
        QVERIFY2(offset < -0.1 * top, qPrintable(QString::number(offset / top)));
        return;
    }
    QVERIFY2(std::abs(offset) < 0.005 * top, qPrintable(QString::number(offset / top)));
    QVERIFY2(std::abs(body / muBody - 1) < 0.01, qPrintable(QString::number(body / muBody)));
    QVERIFY2(std::abs(insert / top - 1) < 0.01, qPrintable(QString::number(insert / top)));
}

void TestCtFbp::degenerateLengths()
{
    CtFbp fbp;
    fbp.setup(1, 3);
    std::vector<double> row(2, 1.0);
    fbp.forward(row.data(), 0);
    fbp.filter(0);
    QCOMPARE(fbp.filteredRow(0)[0], 0.0);
    fbp.clearResult(1);
    fbp.backProjectAll(3, 0, 1, 0, 1, 0, 1, 2);
    QCOMPARE(fbp.result.size(), size_t(1));

    fbp.setup(0, 0);
    fbp.forward(row.data(), 0);
    fbp.filter(0);
    fbp.clearResult(0);
    fbp.backProjectAll(0, 0, 0, 0, 0, 0, 1, 2);
    QCOMPARE(fbp.n, 0);

    // Rows beyond the arrays are refused, not written.
    fbp.setup(8, 2);
    fbp.forward(row.data(), 5);
    fbp.filter(-1);
    fbp.ensure(8, 4);
    QCOMPARE(fbp.rowCapacity(), 4);
    QCOMPARE(fbp.projections, 2);
}

void TestCtFbp::minMaxCoversWholeResult()
{
    CtFbp fbp;
    fbp.setup(16, 1);
    fbp.clearResult(16);
    fbp.minMax(); // nothing added yet: extremes untouched
    QCOMPARE(fbp.resMax, -std::numeric_limits<double>::max());
    std::vector<double> row(17, 0.0);
    row[8] = 1.0;
    fbp.forward(row.data(), 0);
    fbp.filter(0);
    fbp.backProjectAll(1, 0, 16, 0, 16, 0, 0, 1);
    fbp.minMax();
    double lo = 0, hi = 0; // zeros outside the circle count
    for (double v : fbp.result) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    QCOMPARE(fbp.resMin, lo);
    QCOMPARE(fbp.resMax, hi);
    QVERIFY(hi > 0 && lo < 0);
}

QTEST_GUILESS_MAIN(TestCtFbp)
// A detector line of tens of thousands of pixels asks for a result and
// spectra of many GiB: refused with a message before anything is allocated,
// so the program goes on.
void TestCtFbp::hugeSlicesRefused_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("refused");
    QTest::newRow("2048 x 1800") << 2048 << 1800 << false;
    QTest::newRow("result of 65536^2") << 65536 << 1 << true;
    QTest::newRow("spectra of 20000 rows of 8192") << 8192 << 20000 << true;
}

void TestCtFbp::hugeSlicesRefused()
{
    QFETCH(int, n);
    QFETCH(int, rows);
    QFETCH(bool, refused);
    QCOMPARE(CtFbp::bytesFor(n, rows) > CtFbp::kMaxBytes, refused);
    CtFbp fbp;
    if (refused)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("would take .* MiB, more than"));
    fbp.setup(n, rows);
    QCOMPARE(fbp.n, refused ? 0 : n);
    QCOMPARE(fbp.rowCapacity(), refused ? 0 : rows);
    // The result alone is refused only when it passes the bound by itself.
    fbp.clearResult(n);
    const bool resultFits = CtFbp::bytesFor(n, 0) <= CtFbp::kMaxBytes;
    QCOMPARE(fbp.result.size(), resultFits ? size_t(n) * size_t(n) : size_t(0));
}

#include "tst_ctfbp.moc"
