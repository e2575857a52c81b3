#include "recon/ctcalc2.h"

#include "ctfixture.h"
#include "imagedata/ctdatagen.h"
#include "recon/calccontroller.h"
#include "recon/calcconds.h"
#include "recon/ctcalc2ui.h"
#include "recon/procctrl.h"
#include "recon/reconstruct.h"
#include "recon/savingrecords.h"
#include "recon/sinogram.h"
#include "display/colorbar.h"

#include <QPointer>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cmath>
#include <cstdio>

namespace {
constexpr double kPi = 3.141592653589793;

// Generated phantom data loaded into an image set, axis vertical: the slice
// is an image row; nu across the axis. The sample sits inside the field of
// view with air around it, as on a beamline: the ramp filter works on rows
// that are not padded, so a sample filling the whole view would be read
// low by a good part of its value (about a third at 80 % of the view).
struct Phantom
{
    Phantom(int nu, int projections, int range, double corOffset)
    {
        o.outDir = dir.path();
        o.width = nu;
        o.height = 4;
        o.projections = projections;
        o.rangeDegrees = range;
        o.corOffset = corOffset;
        o.pixelType = 4;
        o.threads = 2;
        const double r = nu / 2.0;
        const double mu = 0.5 / r;
        // Centres, semi-axes and attenuation in units of the half width.
        o.parts = {
            Ellipsoid{0.05 * r, 0, 0.02 * r, 0.40 * r, 10, 0.30 * r, 0.3, mu, 0},
            Ellipsoid{0.15 * r, 0, 0.05 * r, 0.10 * r, 10, 0.08 * r, 0, 1.5 * mu, 0},
            Ellipsoid{-0.20 * r, 0, -0.10 * r, 0.07 * r, 10, 0.07 * r, 0, -0.8 * mu, 0},
            Ellipsoid{-0.05 * r, 0, 0.20 * r, 0.12 * r, 10, 0.05 * r, -0.4, 0.7 * mu, 0},
        };
        QString error;
        ok = generateCtData(o, &error);
        i0 = openImage(dir.filePath(QStringLiteral("I0-%1-0001.img").arg(energyFieldText(7.112))));
        bg = openImage(dir.filePath("BG-0001.img"));
        i0Slot = i0.get();
        bgSlot = bg.get();
        set.setRefSlots(&i0Slot, &bgSlot);
        for (int k = 0; k < projections && ok; ++k)
            ok = set.add(dir.filePath(projectionFileName(o, 7.112, k)), 0);
        phantom.parts = o.parts;
    }
    double axis() const { return axisPosition(o); }
    // Result / 2 against the true slice inside the circle, over the pixels
    // whose 3 x 3 neighbourhood is uniform in the truth (a band-limited
    // reconstruction cannot follow a step within a pixel or two): the
    // relative RMSE, the mean offset, and the relative RMSE once that offset
    // is taken away.
    struct Error
    {
        double rmse = INFINITY, offset = INFINITY, rmseWithoutOffset = INFINITY;
    };
    Error error(const std::vector<double> &result, int n, double cor, bool edges = false) const
    {
        QList<double> truth;
        if (phantom.trueSlice(slice, o.width, o.height, cor, 7112.0, truth) != n
            || result.size() != size_t(n) * n)
            return {};
        const auto t = [&](int x, int z) { return truth[z * n + x]; };
        std::vector<double> diffs, refs;
        const double l = n / 2.0;
        for (int z = 1; z + 1 < n; ++z)
            for (int x = 1; x + 1 < n; ++x) {
                if (std::hypot(x - l, z - l) >= l - 2)
                    continue;
                bool uniform = true;
                for (int dz = -1; dz <= 1 && uniform && !edges; ++dz)
                    for (int dx = -1; dx <= 1 && uniform; ++dx)
                        uniform = t(x + dx, z + dz) == t(x, z);
                if (uniform) {
                    diffs.push_back(result[size_t(z) * n + x] / 2 - t(x, z));
                    refs.push_back(t(x, z));
                }
            }
        double sum = 0, err = 0, ref = 0, err0 = 0;
        for (size_t i = 0; i < diffs.size(); ++i) {
            sum += diffs[i];
            err += diffs[i] * diffs[i];
            ref += refs[i] * refs[i];
        }
        Error e;
        e.offset = sum / diffs.size();
        for (double d : diffs)
            err0 += (d - e.offset) * (d - e.offset);
        e.rmse = std::sqrt(err / ref);
        e.rmseWithoutOffset = std::sqrt(err0 / ref);
        return e;
    }
    double muMax() const { return 1.5 * 0.5 / (o.width / 2.0) + 0.5 / (o.width / 2.0); }
    QTemporaryDir dir;
    CtGenOptions o;
    bool ok = false;
    std::unique_ptr<ImgData> i0, bg;
    ImgData *i0Slot = nullptr, *bgSlot = nullptr;
    ImgDatas set;
    CtPhantom phantom;
    int slice = 2;
};

// One engine in its own thread, with no panel: it reads the set and the
// conditions of the run.
struct Bench
{
    Bench(ImgDatas *set, int images, double range)
    {
        conds.rotAxIsV = true;
        conds.dataSetRange = range;
        conds.dataSetImages = images;
        conds.usingImages = images;
        engine = new CtCalc2;
        engine->setSources(set, &conds);
        engine->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, engine, &QObject::deleteLater);
        thread.start();
    }
    ~Bench()
    {
        thread.quit();
        thread.wait();
    }
    void setup(int n, int projections)
    {
        CtCalc2 *e = engine;
        QMetaObject::invokeMethod(e, [e, n, projections] { e->setupFFT(n, projections); });
    }
    // Queues a request to the engine and waits for its calcFinished.
    bool run(double cor, int slice, CtCalc2 *target = nullptr)
    {
        // Counted in this thread: the spy's direct count could see the
        // signal before its wait starts.
        int finished = 0;
        QObject context;
        QObject::connect(engine, &CtCalc2::calcFinished, &context, [&finished] { ++finished; },
                         Qt::QueuedConnection);
        request(target ? target : engine, cor, slice);
        return QTest::qWaitFor([&finished] { return finished > 0; }, 60000) && finished == 1;
    }
    void request(CtCalc2 *target, double cor, int slice)
    {
        CtCalc2 *e = engine;
        QMetaObject::invokeMethod(
            e, [e, target, cor, slice] { e->startCt(target, true, cor, slice, true); },
            Qt::QueuedConnection);
    }
    // Runs f in the engine's thread and waits for it.
    template<class F>
    void inEngine(F f)
    {
        QMetaObject::invokeMethod(engine, f, Qt::BlockingQueuedConnection);
    }
    CalcConds conds;
    CtCalc2 *engine = nullptr;
    QThread thread;
};

// The plain reconstruction of a whole slice, axis vertical.
std::vector<double> reconstruct(const ImgDatas &set, double cor, int slice, double range, int n0)
{
    CalcConds conds;
    conds.dataSetRange = range;
    conds.dataSetImages = n0;
    HSgm h;
    CtFbp fbp;
    fbp.setup(2, n0);
    CalcRegion region;
    if (!reconstructSlice(set, conds, SliceRequest{true, cor, slice}, h, fbp, region, 2))
        return {};
    return fbp.result;
}
} // namespace

class TestCtCalc2 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void panelDefaults();
    void regions_data();
    void regions();
    void accuracy_data();
    void accuracy();
    void corConventions();
    void width1999();
    void addressingAndBusy();
    void narrowSinogramIsNoSinogram();
    void partialStartAngle_data();
    void partialStartAngle();
    void threadsOfOneSlice_data();
    void threadsOfOneSlice();
    void panelLinkedToEngine();
    void controllerEngines();
    void saveRecords();
};

void TestCtCalc2::initTestCase()
{
    qRegisterMetaType<CtCalc2 *>();
}

void TestCtCalc2::panelDefaults()
{
    CtCalc2Ui ui;
    QCOMPARE(ui.windowTitle(), QString("CT Calc"));
    QCOMPARE(ui.Crx0->text() + " " + ui.Crz0->text() + " " + ui.Crx1->text() + " " + ui.Crz1->text(),
             QString("0 0 2047 2047"));
    QVERIFY(!ui.crSet);
    QCOMPARE(ui.SetCRegion->text(), QString("Set To C. Region"));
    QCOMPARE(ui.StartCalc->text(), QString("Calc"));
    QVERIFY(ui.CalcAtOnce->isChecked());
    QCOMPARE(ui.SpentT->text(), QString("0"));
    QVERIFY(ui.Drx0->isReadOnly() && !ui.Crx0->isReadOnly());
}

void TestCtCalc2::regions_data()
{
    QTest::addColumn<QList<double>>("cr");
    QTest::addColumn<int>("emitted");
    QTest::newRow("same values") << QList<double>{0, 0, 2047, 2047} << 0;
    QTest::newRow("last value changed") << QList<double>{0, 0, 2047, 2000} << 1;
}

void TestCtCalc2::regions()
{
    QFETCH(QList<double>, cr);
    QFETCH(int, emitted);
    CtCalc2Ui ui;
    QSignalSpy spy(&ui, &CtCalc2Ui::cRUpdated);
    ui.setCR(cr[0], cr[1], cr[2], cr[3]);
    QCOMPARE(spy.count(), emitted);
    QCOMPARE(ui.crSet, emitted > 0);
    // "Set To C. Region" rounds the display region outward.
    ui.setDR(10.4, 20.6, 500.2, 600.9);
    QSignalSpy cr2(&ui, &CtCalc2Ui::cRUpdated);
    ui.SetCRegion->click();
    QCOMPARE(cr2.count(), 1);
    QCOMPARE(cr2.at(0), (QList<QVariant>{10.0, 20.0, 501.0, 601.0}));
}

void TestCtCalc2::accuracy_data()
{
    QTest::addColumn<int>("nu");
    QTest::addColumn<int>("projections");
    QTest::addColumn<int>("range");
    QTest::addColumn<double>("maxRmse");
    QTest::newRow("256, 360 over 180") << 256 << 360 << 180 << 0.05;
    QTest::newRow("256, 360 over 360") << 256 << 360 << 360 << 0.05;
    QTest::newRow("512, 720 over 180") << 512 << 720 << 180 << 0.05;
}

void TestCtCalc2::accuracy()
{
    QFETCH(int, nu);
    QFETCH(int, projections);
    QFETCH(int, range);
    QFETCH(double, maxRmse);
    Phantom p(nu, projections, range, 0);
    QVERIFY(p.ok);
    Bench b(&p.set, projections, range);
    const double cor = p.axis();
    b.setup(nu - 4, projections);
    QVERIFY(b.run(cor, p.slice));
    const int n = b.engine->n();
    QCOMPARE(n, reconstructionGridSize(nu, cor));
    const Phantom::Error e = p.error(b.engine->kernel().result, n, cor);
    std::printf("%s: relative RMSE %.4f, offset %.2e (%.1f %% of the largest value), "
                "relative RMSE without the offset %.4f\n",
                QTest::currentDataTag(), e.rmse, e.offset, 100 * e.offset / p.muMax(),
                e.rmseWithoutOffset);
    // The unpadded ramp leaves the slice a few per cent of its largest value
    // low everywhere; apart from that the values match the phantom's.
    QVERIFY2(std::abs(e.offset) < 0.08 * p.muMax(), qPrintable(QString::number(e.offset)));
    QVERIFY2(e.rmseWithoutOffset < maxRmse, qPrintable(QString::number(e.rmseWithoutOffset)));
    // The engine's result is the plain function's, bit for bit.
    QCOMPARE(b.engine->kernel().result, reconstruct(p.set, cor, p.slice, range, projections));
}

void TestCtCalc2::corConventions()
{
    // The axis lies at a known non-integer detector position; a full turn
    // of 720 images, so that image 360 is image 0 seen from behind.
    const int nu = 256, P = 720;
    Phantom p(nu, P, 360, 3.3);
    QVERIFY(p.ok);
    const double axis = p.axis();
    QCOMPARE(axis, 127.5 + 3.3);

    // The CoR that reconstructs the phantom best: the vertex of a parabola
    // fitted to the error over +-1 pixel. The error itself dips at whole
    // pixels, where the rows need no interpolation and edges stay sharpest,
    // so its smallest sample would favour integers.
    double sxx[5] = {0, 0, 0, 0, 0}, sy[3] = {0, 0, 0};
    for (int i = -10; i <= 10; ++i) {
        const double c = 130.8 + 0.1 * i;
        const std::vector<double> r = reconstruct(p.set, c, p.slice, 360, P);
        // Edges included: a wrong CoR shows first as blurred, doubled edges.
        const double e = p.error(r, reconstructionGridSize(nu, c), c, true).rmseWithoutOffset;
        const double d = c - 130.8;
        double pw = 1;
        for (int k = 0; k < 5; ++k, pw *= d)
            sxx[k] += pw;
        sy[0] += e;
        sy[1] += e * d;
        sy[2] += e * d * d;
    }
    // Normal equations of e = a0 + a1 d + a2 d^2, solved by Cramer's rule.
    const auto det3 = [](double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
               - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
               + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    double m[3][3] = {{sxx[0], sxx[1], sxx[2]}, {sxx[1], sxx[2], sxx[3]}, {sxx[2], sxx[3], sxx[4]}};
    const double dm = det3(m);
    double a[3];
    for (int col = 0; col < 3; ++col) {
        double mc[3][3];
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                mc[r][k] = k == col ? sy[r] : m[r][k];
        a[col] = det3(mc) / dm;
    }
    QVERIFY(a[2] > 0);
    const double bestCor = 130.8 - a[1] / (2 * a[2]);
    std::printf("true axis %.2f, best CoR %.2f\n", axis, bestCor);
    QVERIFY2(std::abs(bestCor - axis) < 0.15, qPrintable(QString::number(bestCor)));

    // The guess from a start some pixels away.
    struct
    {
        ProcCtrl proc;
        Sinogram sino;
    } b;
    b.proc.findChild<QRadioButton *>("RotAxV")->click();
    b.proc.setDataSetRangeDeg(360);
    b.proc.setDataSetImages(P);
    b.sino.setImgDatas(&p.set);
    b.sino.setProcCtrl(&b.proc);
    b.proc.setSliceNo(p.slice);
    b.proc.setCor(126);
    b.sino.GuessCor->click();
    const double guess = b.proc.cor();
    std::printf("guess %.2f\n", guess);
    QVERIFY2(std::abs(guess - bestCor) <= 0.3, qPrintable(QString::number(guess)));

    // The mirrored picture: with the range set to a half turn every image
    // is drawn straight in rows 0 .. P - 1 and mirrored in rows P .. 2P - 1,
    // so row 360 (image 360, straight) and row 720 (image 0, mirrored) show
    // the same projection when the mirror is right.
    b.proc.setDataSetRangeDeg(180);
    const auto jumpAt = [&](double cor) {
        b.proc.setCor(cor);
        b.sino.genImage();
        const QImage &img = b.sino.DispSinogram->image;
        if (img.height() != 2 * P)
            return -1.0;
        const uchar *straight = img.constScanLine(P / 2);
        const uchar *mirrored = img.constScanLine(P);
        // Only columns that both views see on the detector.
        const int N = nu;
        double sum = 0;
        int count = 0;
        for (int j = 0; j < img.width(); ++j) {
            const double seen = cor - N + j, seenMirrored = cor + N - j;
            if (seen < 1 || seen > N - 2 || seenMirrored < 1 || seenMirrored > N - 2)
                continue;
            sum += std::abs(straight[j] - mirrored[j]);
            ++count;
        }
        return count > 0 ? sum / count : -1.0;
    };
    const double atAxis = jumpAt(bestCor);
    const double halfBelow = jumpAt(bestCor - 0.5);
    const double halfAbove = jumpAt(bestCor + 0.5);
    std::printf("mean grey difference of the two views: %.3f at the axis, %.3f / %.3f half a "
                "pixel off\n",
                atAxis, halfBelow, halfAbove);
    QVERIFY(atAxis >= 0);
    // Half a pixel off is where a mirror about c - 0.5 would put the seam.
    QVERIFY(atAxis < 0.7 * halfBelow);
    QVERIFY(atAxis < 0.7 * halfAbove);
}

void TestCtCalc2::width1999()
{
    // A 2048-pixel line with the CoR at 1000: rows 1999 wide, n = 1998.
    QTemporaryDir dir;
    ImgDatas set;
    QVERIFY(fillSet(set, dir.path(), 2, 2048, 1, [](int, int, int) { return 500; }));
    Bench b(&set, 2, 180);
    b.setup(1998, 2);
    QSignalSpy chosen(b.engine, &CtCalc2::calcRegionChosen);
    QVERIFY(b.run(1000, 0));
    QCOMPARE(b.engine->sinogram().width, 1999);
    QCOMPARE(b.engine->n(), 1998);
    // A region never set becomes the whole result, and the engine says so.
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0), (QList<QVariant>{0.0, 0.0, 1998.0, 1998.0}));
    QVERIFY(b.engine->calcRegion().set);
}

void TestCtCalc2::addressingAndBusy()
{
    QTemporaryDir dir;
    ImgDatas set;
    QVERIFY(fillSet(set, dir.path(), 4, 16, 2, [](int k, int x, int) { return 100 + k + x; }));
    Bench b(&set, 4, 180);
    b.setup(12, 4);
    CtCalc2 other;
    QList<int> started;
    QObject context;
    QObject::connect(b.engine, &CtCalc2::sliceStarted, &context,
                     [&started](int slice) { started << slice; });
    QSignalSpy done(b.engine, &CtCalc2::calcFinished);
    // A request for another engine: no signal.
    b.request(&other, 7.5, 1);
    // A second request made while busy (from inside the slice) is dropped.
    int reentered = 0;
    CtCalc2 *e = b.engine;
    QObject::connect(
        e, &CtCalc2::ctImage, e,
        [e, &reentered](int, QImage) {
            if (++reentered == 1)
                e->startCt(e, true, 7.5, 0);
        },
        Qt::DirectConnection);
    b.request(b.engine, 7.5, 1);
    QVERIFY(QTest::qWaitFor([&done] { return done.count() > 0; }, 10000));
    QCOMPARE(reentered, 1);
    // Requests queued one after the other are each handled, in order, with
    // one calcFinished each.
    b.request(b.engine, 7.5, 0);
    b.request(b.engine, 7.5, 1);
    b.request(b.engine, 6.5, 0);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 4, 10000);
    QTRY_COMPARE(started, (QList<int>{1, 0, 1, 0}));
    QVERIFY(!b.engine->isBusy());
}

void TestCtCalc2::narrowSinogramIsNoSinogram()
{
    QTemporaryDir dir;
    ImgDatas set;
    QVERIFY(fillSet(set, dir.path(), 4, 16, 2, [](int k, int x, int) { return 100 + k + x; }));
    Bench b(&set, 4, 180);
    b.setup(12, 4);
    QVERIFY(b.run(7.5, 1));
    const std::vector<double> before = b.engine->kernel().result;
    QCOMPARE(b.engine->n(), 12);
    // CoR 1: one sample per row, n would be 0. Out of range: no rows. Each
    // still ends its slice.
    QSignalSpy ended(b.engine, &CtCalc2::sliceEnded);
    QVERIFY(b.run(1.0, 1));
    QVERIFY(b.run(0.5, 1));
    QCOMPARE(b.engine->n(), 12);
    QCOMPARE(b.engine->kernel().result, before);
    QCOMPARE(ended.count(), 2);
}

void TestCtCalc2::partialStartAngle_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("firstImage");
    // 180 images over 180 degrees, 50 rows. The first row's angle belongs
    // to the image the sinogram starts with; a start outside the images
    // falls back to image 0 for both.
    QTest::newRow("start 100") << 100 << 100;
    QTest::newRow("start 0") << 0 << 0;
    QTest::newRow("start past the images") << 200 << 0;
    QTest::newRow("negative start") << -5 << 0;
}

void TestCtCalc2::partialStartAngle()
{
    QFETCH(int, start);
    QFETCH(int, firstImage);
    const int C = 180;
    QTemporaryDir dir;
    ImgDatas set;
    QVERIFY(fillSet(set, dir.path(), C, 32, 1, [](int k, int x, int) {
        return 1000 * std::exp(-0.02 * std::abs(x - 10 - 5 * std::sin(k * kPi / C)));
    }));
    Bench b(&set, C, 180);
    b.conds.usePartialDataSet = true;
    b.conds.startImageNo = start;
    b.conds.usingImages = 50;
    b.conds.angleOrigin = 10;
    b.setup(28, C);
    QVERIFY(b.run(15, 0));

    // The same slice from the plain kernel, rows and angles by hand.
    HSgm h;
    QVERIFY(generateSinogram(h, set, true, 15, 0, {true, firstImage, 50}));
    CtFbp fbp;
    fbp.setup(28, C);
    fbp.clearResult(28);
    for (int i = 0; i < 50; ++i)
        fbp.forward(h.sgmRow(i), i);
    const double dTheta = kPi / C;
    for (int i = 0; i < 50; ++i) {
        fbp.filter(i);
        fbp.backProject(i, 0, 28, 0, 28, firstImage * dTheta + 10.0 / 180 * kPi, dTheta);
    }
    QCOMPARE(b.engine->kernel().result, fbp.result);
}

void TestCtCalc2::threadsOfOneSlice_data()
{
    QTest::addColumn<bool>("autoExec");
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("perSlice");
    // "Threads" bounds the whole run: engines x threads per slice.
    QTest::newRow("single slice, 8 threads") << false << 8 << 0 << 0 << 1 << 8;
    QTest::newRow("single slice, 0 threads") << false << 0 << 0 << 0 << 1 << 1;
    QTest::newRow("range of 2 on 8 threads") << true << 8 << 10 << 11 << 1 << 4;
    QTest::newRow("range of 3 on 8 threads") << true << 8 << 10 << 12 << 1 << 2;
    QTest::newRow("range of 100 on 8 threads") << true << 8 << 0 << 99 << 1 << 1;
    QTest::newRow("downward range of 2") << true << 8 << 12 << 10 << -2 << 4;
    QTest::newRow("one slice in range") << true << 2 << 5 << 5 << 1 << 2;
}

void TestCtCalc2::threadsOfOneSlice()
{
    QFETCH(bool, autoExec);
    QFETCH(int, threads);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, step);
    QFETCH(int, perSlice);
    CalcConds c;
    c.autoExec = autoExec;
    c.threads = threads;
    c.sliceFrom = from;
    c.sliceTo = to;
    c.sliceStep = step;
    QCOMPARE(threadsPerSlice(c), perSlice);
}

void TestCtCalc2::panelLinkedToEngine()
{
    QTemporaryDir dir;
    ImgDatas set;
    QVERIFY(fillSet(set, dir.path(), 4, 16, 2, [](int k, int x, int) { return 100 + k + x; }));
    Bench b(&set, 4, 180);
    b.setup(12, 4);
    CtCalc2Ui ui;
    ui.setEngine(b.engine);

    // What the engine did shows on the panel.
    QVERIFY(b.run(7.5, 1));
    QTRY_COMPARE(ui.DispCt->image.width(), 12);
    QCOMPARE(ui.ShowSliceNo->text(), QString("1"));
    QCOMPARE(ui.Crx1->text() + " " + ui.Crz1->text(), QString("12 12"));
    QVERIFY(ui.EndT->text() != "0");
    QVERIFY(ui.crSet);
    const std::vector<double> whole = b.engine->kernel().result;
    // The readout shows the value the engine computed at the pointer.
    emit ui.DispCt->newPosInvY(6, 5);
    QCOMPARE(ui.DispCt->Val->text(), QString::number(whole[5 * 12 + 6], 'g', 6));

    // A region the user types reaches the engine and limits the next slice.
    ui.Crx0->setText("6");
    emit ui.Crx0->editingFinished();
    CalcRegion r;
    b.inEngine([&] { r = b.engine->calcRegion(); });
    QCOMPARE(QList<double>({r.x0, r.z0, r.x1, r.z1}), QList<double>({6, 0, 12, 12}));
    QVERIFY(r.set);
    QVERIFY(b.run(7.5, 1));
    const std::vector<double> &part = b.engine->kernel().result;
    QCOMPARE(part[5 * 12 + 5], 0.0);
    QCOMPARE(part[5 * 12 + 6], whole[5 * 12 + 6]);

    // "Fix" and the limits of the colour bar reach the engine; a change of
    // the bar rebuilds the picture with them.
    ColorBar *bar = ui.DispCt->CBar;
    bar->setMin(-1000);
    bar->setMax(1000);
    bar->ui.CFix->setChecked(true);
    GreyLevel g;
    b.inEngine([&] { g = b.engine->bar(); });
    QCOMPARE(g.minV, -1000.0);
    QCOMPARE(g.maxV, 1000.0);
    QSignalSpy rebuilt(b.engine, &CtCalc2::resultReady);
    emit ui.DispCt->newBar();
    QTRY_COMPARE(rebuilt.count(), 1);
    // Every value is small against +-1000: the picture is mid-grey.
    QTRY_COMPARE(qGray(ui.DispCt->image.pixel(6, 5)), g.level(part[5 * 12 + 6]));
    QCOMPARE(g.level(part[5 * 12 + 6]), 127);
}

// A request signal connected to every engine, as the dispatcher sends it.
class Dispatcher : public QObject
{
    Q_OBJECT
signals:
    void startCt(CtCalc2 *ctc2, bool rotAxIsV, double cor, int slice, bool genAndDispImage);
};

void TestCtCalc2::controllerEngines()
{
    QTemporaryDir dir;
    ImgDatas set;
    QVERIFY(fillSet(set, dir.path(), 4, 16, 2, [](int k, int x, int) { return 100 + k + x; }));
    auto c = std::make_unique<CalcController>(&set, 2);
    QCOMPARE(c->engineCount(), 2);
    c->conds().dataSetImages = 4;
    c->conds().dataSetRange = 180;
    QList<QPointer<QThread>> threads;
    Dispatcher d;
    QList<QSignalSpy *> finished;
    for (CtCalc2 *e : c->engines()) {
        QVERIFY(e->thread() != QThread::currentThread());
        threads << e->thread();
        QObject::connect(&d, &Dispatcher::startCt, e, &CtCalc2::startCt);
        finished << new QSignalSpy(e, &CtCalc2::calcFinished);
        QMetaObject::invokeMethod(e, [e] { e->setupFFT(12, 4); }, Qt::BlockingQueuedConnection);
    }
    QVERIFY(threads[0] != threads[1]);
    // Only the engine addressed acts; it reads the controller's conditions.
    emit d.startCt(c->engines().at(1), true, 7.5, 1, true);
    QTRY_COMPARE(finished[1]->count(), 1);
    QVERIFY(!finished[0]->wait(200));
    QCOMPARE(c->engines().at(1)->n(), 12);
    QCOMPARE(c->engines().at(0)->n(), 0);
    qDeleteAll(finished);
    c.reset();
    for (const QPointer<QThread> &t : threads)
        QVERIFY(t.isNull());
}

void TestCtCalc2::saveRecords()
{
    QTemporaryDir dir;
    ImgDatas set;
    QVERIFY(fillSet(set, dir.path(), 4, 16, 2, [](int k, int x, int) { return 100 + k + x; }));
    Bench b(&set, 4, 180);
    b.setup(12, 4);
    b.conds.offset = 0;
    b.inEngine([&] {
        b.engine->setSaveData(true, "p", "slice", "E7100");
        b.engine->setSaveImage(true, "q", "", "E7100");
    });
    // No saver attached: the engine keeps nothing and loses nothing (the
    // address sanitizer run checks the latter).
    QVERIFY(b.run(7.5, 1));

    QList<SavingData *> data;
    QList<SavingImg *> imgs;
    QObject receiver;
    QObject::connect(b.engine, &CtCalc2::saveDataWDiscard, &receiver,
                     [&](SavingData *d) { data << d; });
    QObject::connect(b.engine, &CtCalc2::saveImgWDiscard, &receiver,
                     [&](SavingImg *i) { imgs << i; });
    QVERIFY(b.run(7.5, 1));
    QTRY_COMPARE(data.size(), 1);
    QTRY_COMPARE(imgs.size(), 1);
    std::unique_ptr<SavingData> d(data.at(0));
    std::unique_ptr<SavingImg> i(imgs.at(0));
    QCOMPARE(d->path, QString("p"));
    QCOMPARE(d->name, QString("slice"));
    QCOMPARE(d->tag, QString("E7100"));
    QCOMPARE(d->number, QString("00001"));
    QVERIFY(d->bytes.startsWith("#QORM-CTImg\n# Range_X0       : 0\n"));
    QCOMPARE(d->bytes.count('\n'), qsizetype(6 + 12 * 12));
    QCOMPARE(i->number, QString("00001"));
    QCOMPARE(i->image.size(), QSize(12, 12));
}

QTEST_MAIN(TestCtCalc2)
#include "tst_ctcalc2.moc"
