/*
 * Tests CtCalc, the panel that reconstructs one slice on its own thread, in the way the main
 * window drives it. Rig wires a small image set to a processing panel and a sinogram panel;
 * fillConds copies the panel settings into the conditions, and calcCt then starts a run. Results
 * are checked against byHand, which runs the plain CtFbp kernel row by row. The tests cover the
 * at-once mode and the one-projection-at-a-time mode (where progressThread runs), a second press
 * stopping a run, the cases where no sinogram can be made, the start button going through the main
 * window, and destruction while running.
 */
#include "recon/ctcalc.h"

#include "ctfixture.h"
#include "display/colorbar.h"
#include "recon/calcconds.h"
#include "recon/ctfbp.h"
#include "recon/hsgm.h"
#include "recon/procctrl.h"
#include "recon/sinogram.h"
#include "recon/sinogramgen.h"
#include "tests/numeric.h"

#include <QPointer>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

// Lets QTest data columns and QFETCH carry RampFilter values.
Q_DECLARE_METATYPE(RampFilter)

namespace {
constexpr double kPi = 3.141592653589793;
// Six images over 180 degrees, so one projection every 30 degrees.
constexpr int kImages = 6;
constexpr int kSlice = 1;

// A small image set behind a processing panel and a sinogram panel, as the
// main window wires them, and the panel under test.
struct Rig
{
    explicit Rig(bool withSinogram = true)
    {
        // 16 pixels by 3 lines; the extra 40 on column 6 gives the slice a feature that is easy to
        // locate.
        ok = fillSet(set, dir.path(), kImages, 16, 3, [](int k, int x, int y) {
            return 100 + 20 * std::sin(0.7 * x + k) + 5 * y + (x == 6 ? 40 : 0);
        });
        // The radio button is found by object name; clicking it selects a vertical rotation axis.
        proc.findChild<QRadioButton *>("RotAxV")->click();
        proc.setDataSetRangeDeg(180);
        proc.setDataSetImages(kImages);
        sino.setImgDatas(&set);
        sino.setProcCtrl(&proc);
        proc.setSliceNo(kSlice);
        // 7.5 is the middle of the 16-pixel line.
        proc.setCor(7.5);
        calc.setConds(&conds);
        // Rig(false) leaves the panel without a sinogram panel, for the first noSinogram case.
        if (withSinogram)
            calc.setSinogram(&sino);
    }
    // What the main window does at the start of a run.
    void fillConds() { proc.fillCalcConds(conds); }

    QTemporaryDir dir;
    ImgDatas set;
    ProcCtrl proc;
    Sinogram sino;
    CalcConds conds;
    // Declared after the objects it points to, so it is destroyed before them.
    CtCalc calc;
    bool ok = false;
};

struct Region
{
    // A back-projection region in result pixels, from (x0, z0) to (x1, z1).
    double x0, z0, x1, z1;
};

// The plain kernel by hand on the first `rows` rows of h: divisor n x the
// sinogram's rows, row r back-projected into region(r) at theta0 + r dTheta.
std::vector<double> byHand(const HSgm &h, double theta0, double dTheta,
                           const std::function<Region(int)> &region, int rows = -1,
                           RampFilter window = RampFilter::Ramp)
{
    // The transform length is the sinogram width rounded down to an even number: 13 gives 12.
    const int n = h.width / 2 * 2;
    CtFbp fbp;
    fbp.setWindow(window);
    fbp.setup(n, h.height);
    fbp.clearResult(n);
    // A negative row count means every row of the sinogram.
    if (rows < 0)
        rows = h.height;
    for (int i = 0; i < rows; ++i) {
        fbp.forward(h.sgmRow(i), i);
        fbp.filter(i);
        const Region r = region(i);
        // Each row is projected at theta0 + i dTheta, into the region the callback gives for that
        // row.
        fbp.backProject(i, r.x0, r.x1, r.z0, r.z1, theta0, dTheta);
    }
    return fbp.result;
}

QString regionText(const CtCalc &c)
{
    // The four region fields in the order x0, z0, x1, z1.
    return c.Crx0->text() + " " + c.Crz0->text() + " " + c.Crx1->text() + " " + c.Crz1->text();
}
} // namespace

class TestCtCalc : public QObject
{
    Q_OBJECT

private slots:
    void atOnce_data();
    void atOnce();
    void oneAtATime_data();
    void oneAtATime();
    void stopDuringOneAtATime();
    void noSinogram_data();
    void noSinogram();
    void buttonAsksTheMainWindow();
    void destroyedWhileRunning();
};

void TestCtCalc::atOnce_data()
{
    QTest::addColumn<bool>("partial");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("images");
    QTest::addColumn<double>("originDeg");
    QTest::addColumn<int>("rows");
    QTest::addColumn<RampFilter>("window");
    QTest::newRow("whole set") << false << 0 << 0 << 0.0 << kImages << RampFilter::Ramp;
    // Images 4, 5, 0, 1, 2: the wrapped rows keep counting past the end.
    QTest::newRow("partial set from image 4, origin 30, Hann")
        << true << 4 << 5 << 30.0 << 5 << RampFilter::Hann;
}

void TestCtCalc::atOnce()
{
    QFETCH(bool, partial);
    QFETCH(int, start);
    QFETCH(int, images);
    QFETCH(double, originDeg);
    QFETCH(int, rows);
    QFETCH(RampFilter, window);
    Rig r;
    QVERIFY(r.ok);
    r.proc.setFilterWindow(window);
    r.proc.setAngleOriginDeg(originDeg);
    r.proc.setUsePartialDataSet(partial);
    r.proc.setDataSetStartImageNo(start);
    r.proc.setDataSetUsingImages(images);
    r.fillConds();
    // Before any run the region fields show 0 0 2047 2047.
    QCOMPARE(regionText(r.calc), QString("0 0 2047 2047"));

    QSignalSpy finished(&r.calc, &CtCalc::calcFinished);
    QSignalSpy cr(&r.calc, &CtCalc::cRUpdated);
    r.calc.calcCt();
    // In at-once mode calcCt does not leave the panel running, yet calcFinished comes later
    // through the event loop.
    QVERIFY(!r.calc.isRunning());
    QTRY_COMPARE(finished.count(), 1);

    HSgm h;
    QVERIFY(generateSinogram(h, r.set, true, 7.5, kSlice, PartialDataSet{partial, start, images}));
    QCOMPARE(h.height, rows);
    QCOMPARE(h.width, 13);
    // pi over 6 images: 30 degrees a row.
    const double dTheta = kPi / kImages;
    // The first row's angle: the start image's own angle plus the origin. For the partial case, 4
    // x 30 + 30 = 150 degrees.
    const double theta0 = start * dTheta + originDeg / 180 * kPi;
    const auto whole = [](int) { return Region{0, 0, 12, 12}; };
    QVERIFY(
        nearSlice(r.calc.kernel().method().result(), byHand(h, theta0, dTheta, whole, -1, window)));
    // The picture and the value shown are the result's own.
    const std::vector<double> &shown = r.calc.kernel().method().result();

    QCOMPARE(cr.count(), 1);
    // The region is reported once, as the whole 12 x 12 result, because none was set.
    QCOMPARE(cr.at(0), (QList<QVariant>{0.0, 0.0, 12.0, 12.0}));
    QCOMPARE(regionText(r.calc), QString("0 0 12 12"));
    QCOMPARE(r.calc.ShowSliceNo->text(), QString::number(kSlice));
    QVERIFY(r.calc.EndT->text() != "0");

    // The picture spans the result's extremes.
    const ColorBar *bar = r.calc.DispCt->CBar;
    // The colour bar runs from the result's minimum to its maximum.
    QCOMPARE(bar->minV, *std::min_element(shown.begin(), shown.end()));
    QCOMPARE(bar->maxV, *std::max_element(shown.begin(), shown.end()));
    const QImage &pic = r.calc.DispCt->image;
    QCOMPARE(pic.size(), QSize(12, 12));
    // The result is stored row by row, z as the row, so pixel (6, 5) is entry 5 x 12 + 6.
    QCOMPARE(qGray(pic.pixel(6, 5)), bar->level(shown[5 * 12 + 6]));
    // A cursor position makes the panel show that pixel's value, to 6 significant digits.
    emit r.calc.DispCt->newPosInvY(6, 5);
    QCOMPARE(r.calc.DispCt->Val->text(), QString::number(shown[5 * 12 + 6], 'g', 6));

    // A narrower sinogram next: new length and divisor, the region stays.
    r.proc.setCor(6.5);
    // CoR 6.5 gives a narrower sinogram, transform length 10, but the region chosen by the first
    // run is kept and not reported again.
    r.fillConds();
    r.calc.calcCt();
    QTRY_COMPARE(finished.count(), 2);
    QVERIFY(generateSinogram(h, r.set, true, 6.5, kSlice, PartialDataSet{partial, start, images}));
    QCOMPARE(r.calc.kernel().n(), 10);
    QVERIFY(
        nearSlice(r.calc.kernel().method().result(), byHand(h, theta0, dTheta, whole, -1, window)));
    QCOMPARE(cr.count(), 1);
    QCOMPARE(regionText(r.calc), QString("0 0 12 12"));
}

void TestCtCalc::oneAtATime_data()
{
    // A non-negative value is typed into the x0 field after the first projection.
    QTest::addColumn<double>("x0Typed"); // after the first projection; < 0: none
    QTest::newRow("region unchanged") << -1.0;
    QTest::newRow("region typed after the first projection") << 6.0;
}

void TestCtCalc::oneAtATime()
{
    QFETCH(double, x0Typed);
    Rig r;
    QVERIFY(r.ok);
    r.fillConds();
    // With at-once off, one projection is back-projected per step and finishedCalcOne follows
    // each.
    r.calc.CalcAtOnce->setChecked(false);
    QSignalSpy finished(&r.calc, &CtCalc::calcFinished);
    // The picture shown after each projection; every new one has a new key.
    QList<qint64> pictures;
    connect(&r.calc, &CtCalc::finishedCalcOne, &r.calc, [&] {
        // cacheKey changes whenever a new image is made, so a count of distinct keys shows a new
        // picture after each projection.
        pictures.append(r.calc.DispCt->image.cacheKey());
        // The region is read before each projection, so a value typed now applies from row 1 on.
        if (pictures.size() == 1 && x0Typed >= 0)
            r.calc.Crx0->setText(QString::number(x0Typed));
    });
    r.calc.calcCt();
    QVERIFY(r.calc.isRunning());
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(!r.calc.isRunning());
    QVERIFY(r.calc.progressThread->isFinished());
    // Flushes queued events, so a late calcFinished would show in the count below.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(pictures.size(), kImages);
    // Six projections, six distinct pictures.
    QCOMPARE(QSet<qint64>(pictures.begin(), pictures.end()).size(), kImages);

    HSgm h;
    QVERIFY(generateSinogram(h, r.set, true, 7.5, kSlice, PartialDataSet{}));
    // Row 0 covers the whole region; later rows start at the typed x0 when one was typed.
    const std::vector<double> expected = byHand(h, 0, kPi / kImages, [&](int row) {
        return Region{row > 0 && x0Typed >= 0 ? x0Typed : 0, 0, 12, 12};
    });
    // Exact equality: the stepwise run must do exactly what the kernel does by hand.
    QVERIFY(r.calc.kernel().method().result() == expected);
    QCOMPARE(qGray(r.calc.DispCt->image.pixel(7, 5)),
             r.calc.DispCt->CBar->level(expected[5 * 12 + 7]));
}

void TestCtCalc::stopDuringOneAtATime()
{
    Rig r;
    QVERIFY(r.ok);
    r.fillConds();
    r.calc.CalcAtOnce->setChecked(false);
    QSignalSpy finished(&r.calc, &CtCalc::calcFinished);
    int done = 0;
    // "Calc" pressed again after the second projection.
    connect(&r.calc, &CtCalc::finishedCalcOne, &r.calc, [&] {
        // calcCt during a run stops it rather than starting a new one.
        if (++done == 2)
            r.calc.calcCt();
    });
    r.calc.calcCt();
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(!r.calc.isRunning());
    QVERIFY(r.calc.progressThread->isFinished());
    // Nothing of the stopped run is left to arrive.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(done, 2);
    QCOMPARE(finished.count(), 1);

    HSgm h;
    QVERIFY(generateSinogram(h, r.set, true, 7.5, kSlice, PartialDataSet{}));
    const auto whole = [](int) { return Region{0, 0, 12, 12}; };
    // Only the two projections done before the stop are in the result.
    QVERIFY(r.calc.kernel().method().result() == byHand(h, 0, kPi / kImages, whole, 2));

    // The next press starts a whole new calculation.
    r.calc.calcCt();
    QTRY_COMPARE(finished.count(), 2);
    // Two from the stopped run plus six from the new one.
    QCOMPARE(done, 2 + kImages);
    QVERIFY(r.calc.kernel().method().result() == byHand(h, 0, kPi / kImages, whole));
}

void TestCtCalc::noSinogram_data()
{
    QTest::addColumn<int>("cause");
    QTest::addColumn<bool>("startShown");
    QTest::newRow("no sinogram panel") << 0 << false;
    // The sinogram panel keeps its sinogram of CoR 7.5; none is made now.
    QTest::newRow("CoR outside the detector") << 1 << true;
    // Zero images leave no angles, so no sinogram is made.
    QTest::newRow("no images in the conditions") << 2 << true;
}

void TestCtCalc::noSinogram()
{
    QFETCH(int, cause);
    QFETCH(bool, startShown);
    // Cause 0 builds the rig without a sinogram panel.
    Rig r(cause != 0);
    QVERIFY(r.ok);
    QVERIFY(r.sino.ownSinogram().holdsSinogram());
    if (cause == 1)
        r.proc.setCor(20);
    r.fillConds();
    if (cause == 2)
        r.conds.dataSetImages = 0;
    QSignalSpy finished(&r.calc, &CtCalc::calcFinished);
    QSignalSpy cr(&r.calc, &CtCalc::cRUpdated);
    r.calc.calcCt();
    QCoreApplication::sendPostedEvents();

    // A start or end time is shown as hh:mm:ss.zzz; a run that never began leaves "0".
    const QRegularExpression time("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$");
    QCOMPARE(time.match(r.calc.StartT->text()).hasMatch(), startShown);
    if (!startShown)
        QCOMPARE(r.calc.StartT->text(), QString("0"));
    // A start that found no sinogram still ends, so the run that asked ends.
    QCOMPARE(time.match(r.calc.EndT->text()).hasMatch(), startShown);
    QCOMPARE(r.calc.ShowSliceNo->text(), QString("0"));
    // calcFinished comes only when the run got as far as starting.
    QCOMPARE(finished.count(), startShown ? 1 : 0);
    QCOMPARE(cr.count(), 0);
    QVERIFY(!r.calc.isRunning());
    QVERIFY(!r.calc.progressThread->isRunning());
    // The kernel was never set up, so its length is still 0.
    QCOMPARE(r.calc.kernel().n(), 0);
}

void TestCtCalc::buttonAsksTheMainWindow()
{
    Rig r;
    QVERIFY(r.ok);
    r.fillConds();
    QSignalSpy asked(&r.calc, &CtCalc::askToStartCalc);
    QSignalSpy finished(&r.calc, &CtCalc::calcFinished);
    // The button does not start a run itself; it emits askToStartCalc for the main window to begin
    // the run.
    r.calc.StartCalc->click();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(asked.count(), 1);
    QCOMPARE(finished.count(), 0);
    // No start time: the click did not start the calculation.
    QCOMPARE(r.calc.StartT->text(), QString("0"));
}

void TestCtCalc::destroyedWhileRunning()
{
    Rig r;
    QVERIFY(r.ok);
    r.fillConds();
    // A separate panel, so the rig's own panel outlives this one.
    auto calc = std::make_unique<CtCalc>();
    calc->setConds(&r.conds);
    calc->setSinogram(&r.sino);
    // One-at-a-time mode, so the run is still going when the panel is destroyed.
    calc->CalcAtOnce->setChecked(false);
    calc->calcCt();
    QVERIFY(calc->isRunning());
    QVERIFY(calc->progressThread->isRunning());
    // Its thread is ended and joined, and no step of the run outlives it.
    QPointer<QThread> thread = calc->progressThread;
    calc.reset();
    // The QPointer is null only once the thread object has been deleted along with the panel.
    QVERIFY(thread.isNull());
    // Delivers anything the run had queued; nothing of it may touch the deleted panel.
    QCoreApplication::sendPostedEvents();
}

QTEST_MAIN(TestCtCalc)
#include "tst_ctcalc.moc"
