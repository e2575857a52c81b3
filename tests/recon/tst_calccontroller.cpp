/*
 * Exercises CalcController, which hands the slices of a run out to its CtCalc2 engines, on small
 * image sets written to temporary directories. Each test fills the controller's conditions, mostly
 * through fillRun, then calls beginRun, sets currentSlice to the range's start and calls execMulti
 * or execSingle. Signal spies on startCt, progressUpdated and calcFinished record what happened.
 * The engines work on their own threads, so their results arrive through the event loop, and the
 * QTRY macros wait for them. The image set reports itself held from beginRun until the engines are
 * idle, and each run is checked to release it, also after a stop.
 */
#include "recon/calccontroller.h"

#include "ctfixture.h"
#include "recon/ctcalc2.h"
#include "recon/hsgm.h"
#include "recon/reconstruct.h"
#include "recon/slicekernel.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <cstdio>

namespace {
// Slices handed out, in order, from a spy on startCt.
QList<int> slicesOf(const QSignalSpy &spy)
{
    // Index 3 of each recorded startCt call is the slice argument; index 0 is the engine, as the
    // tests below read it.
    QList<int> out;
    for (const QList<QVariant> &args : spy)
        out << args.at(3).toInt();
    return out;
}

// A set of `count` images of `width` pixels, `height` lines (slices); with
// a horizontal axis the lines run down the columns.
struct SmallSet
{
    // Each pixel is a bright line of 1000 with a Gaussian dip 400 deep and about 30 pixels wide.
    // The dip's centre, n/2 shifted by 5 sin(0.1 k), drifts from image to image, so the sinogram
    // has a trace to reconstruct.
    SmallSet(int count, int width, int height = 1, bool vertical = true)
    {
        // n is the length of the axis the dip varies along: the width with a vertical axis,
        // otherwise the height, so both layouts give the same profile.
        const int n = vertical ? width : height;
        // ok stays false if fillSet fails; every test checks it before using the set.
        ok = fillSet(set, dir.path(), count, width, height, [=](int k, int x, int y) {
            const int u = vertical ? x : y;
            return 1000.0
                   - 400.0 * std::exp(-std::pow((u - n / 2.0 - 5 * std::sin(k * 0.1)) / 30, 2));
        });
    }
    // Members are destroyed in reverse order, so the image set goes before the temporary directory
    // that holds its files.
    QTemporaryDir dir;
    ImgDatas set;
    bool ok = false;
};

// Sets up a multi-slice run with the two-engine panel chosen (calcCt2) and autoExec on, so the
// slice range from..to by step is used rather than the single sliceNo.
void fillRun(CalcController &calc, int images, int from, int to, int step, int threads)
{
    calc.state().calcCt2 = true;
    CalcConds &c = calc.conds();
    c.autoExec = true;
    c.rotAxIsV = true;
    // 15.5 is the middle of the 32-pixel lines most tests use.
    c.cor = 15.5;
    c.sliceNo = 0;
    c.dataSetImages = images;
    c.dataSetRange = 180;
    c.sliceFrom = from;
    c.sliceTo = to;
    c.sliceStep = step;
    c.threads = threads;
}
} // namespace

class TestCalcController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dispatch_data();
    void dispatch();
    void singleSlice();
    void horizontalRangeAsSlices_data();
    void horizontalRangeAsSlices();
    void stopAbandonsSlices_data();
    void stopAbandonsSlices();
    void laterRunOwnsItsSlices();
    void rangeClippedToTheImages_data();
    void rangeClippedToTheImages();
};

void TestCalcController::initTestCase()
{
    qRegisterMetaType<CtCalc2 *>();
}

void TestCalcController::dispatch_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("threads");
    QTest::addColumn<QList<int>>("slices");
    // firstProgress is 100 divided by the number of slices, cut (not rounded) to one decimal: 10
    // slices give 10.0, 4 give 25.0, 3 give 33.3 and 6 give 16.6.
    QTest::addColumn<double>("firstProgress");
    // The slice is an image row of 12.
    QTest::newRow("0 to 9 on 4") << 0 << 9 << 1 << 4 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}
                                 << 10.0;
    QTest::newRow("9 down to 0 on 4")
        << 9 << 0 << -1 << 4 << QList<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0} << 10.0;
    QTest::newRow("step 3 on 2") << 0 << 9 << 3 << 2 << QList<int>{0, 3, 6, 9} << 25.0;
    // Step 0 would never reach the end; the controller is expected to treat it as 1, giving 2, 3,
    // 4.
    QTest::newRow("step 0 counts as 1") << 2 << 4 << 0 << 8 << QList<int>{2, 3, 4} << 33.3;
    // 99 threads asked for, but the controller below has 4 engines, so at most 4 slices run at
    // once.
    QTest::newRow("threads beyond the engines")
        << 0 << 5 << 1 << 99 << QList<int>{0, 1, 2, 3, 4, 5} << 16.6;
}

void TestCalcController::dispatch()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, step);
    QFETCH(int, threads);
    QFETCH(QList<int>, slices);
    QFETCH(double, firstProgress);
    // 8 images, 32 pixels wide, 12 lines: slices 0 to 11, so every range in the data lies inside
    // the set.
    SmallSet s(8, 32, 12);
    QVERIFY(s.ok);
    // The second argument is the number of engines; engineCount reports it in the engine tests.
    CalcController c(&s.set, 4);
    fillRun(c, 8, from, to, step, threads);
    QSignalSpy started(&c, &CalcController::startCt);
    QSignalSpy progress(&c, &CalcController::progressUpdated);
    QSignalSpy finished(&c, &CalcController::calcFinished);

    c.beginRun();
    // beginRun is what holds the set; it stays held until the last engine is done.
    QVERIFY(s.set.isHeld());
    // currentSlice is set after beginRun, as the main window does, so the dispatch starts from the
    // range's first slice.
    c.conds().currentSlice = from;
    c.execMulti(true);
    // The first engines get a slice each at once, in order.
    const int first = std::min<int>(std::min(threads, 4), slices.size());
    // The first hand-out is synchronous: min(threads, 4 engines, slices) startCt calls before any
    // event is processed. For "step 3 on 2" that is min(2, 4, 4) = 2, so slices 0 and 3.
    QCOMPARE(slicesOf(started), slices.mid(0, first));
    QCOMPARE(progress.at(0).at(0).toDouble(), firstProgress);
    // The remaining slices go out only as engines report back, which needs the event loop that
    // QTRY runs.
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(slicesOf(started), slices);
    for (const QList<QVariant> &p : progress)
        QVERIFY(p.at(0).toDouble() <= 100.0);
    // The run ends at exactly 100 and never overshoots it on the way.
    QCOMPARE(progress.last().at(0).toDouble(), 100.0);
    QVERIFY(!c.isCalculating());
    QVERIFY(!c.anyEngineBusy());
    QVERIFY(!s.set.isHeld());
    // Only the first `threads` engines were used.
    for (const QList<QVariant> &args : started)
        QVERIFY(c.engines().indexOf(args.at(0).value<CtCalc2 *>()) < std::min(threads, 4));
}

void TestCalcController::singleSlice()
{
    // One line only, so there is a single slice, 0.
    SmallSet s(8, 32);
    QVERIFY(s.ok);
    CalcController c(&s.set, 2);
    fillRun(c, 8, 0, 0, 1, 2);
    c.conds().autoExec = false;
    c.conds().sliceNo = 0;
    // A run started by a batch also emits batchCalcFinished when it ends.
    c.state().startedByBatch = true;
    QSignalSpy started(&c, &CalcController::startCt);
    QSignalSpy batch(&c, &CalcController::batchCalcFinished);
    QSignalSpy finished(&c, &CalcController::calcFinished);
    // ctImage is spied on the first engine, the one execSingle is expected to choose.
    QSignalSpy picture(c.engines().first(), &CtCalc2::ctImage);
    c.beginRun();
    c.execSingle(true);
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.at(0).at(0).value<CtCalc2 *>(), c.engines().first());
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(batch.count(), 1);
    QCOMPARE(picture.count(), 1);
    const CtCalc2 *engine = c.engines().first();
    // The transform length is the sinogram width rounded down to an even number.
    QCOMPARE(engine->n(), engine->sinogram().width / 2 * 2);

    // The single-engine panel instead: the run waits for it.
    c.state().calcCt1 = true;
    // With only the single-engine panel chosen, the controller asks for it through
    // singleEngineRequested instead of sending startCt, and the run stays open until
    // ctCalcFinished is called.
    c.state().calcCt2 = false;
    QSignalSpy single(&c, &CalcController::singleEngineRequested);
    c.beginRun();
    c.execSingle(true);
    QCOMPARE(single.count(), 1);
    QCOMPARE(started.count(), 1);
    QVERIFY(c.isCalculating());
    c.ctCalcFinished();
    QCOMPARE(finished.count(), 2);
    // Ending the single-engine run emits calcFinished but not a second batchCalcFinished.
    QCOMPARE(batch.count(), 1);
}

void TestCalcController::horizontalRangeAsSlices_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("partial");
    QTest::addColumn<double>("cor");
    QTest::addColumn<int>("blocks");
    // 12 images of 14 columns x 40 pixels, blocks of 3 slices.
    QTest::newRow("1 to 8 on 2") << 1 << 8 << 1 << 2 << false << 19.5 << 3;
    // 12, 9, 6, 3, 0: five slices, which as blocks of 3 make 2 blocks.
    QTest::newRow("12 down to 0 by 3 on 3, partial, CoR off centre")
        << 12 << 0 << -3 << 3 << true << 16.25 << 2;
    // 10 to 17 is cut to 10 to 13 on the 14 columns: four slices, blocks of 3 and 1.
    QTest::newRow("past the images") << 10 << 17 << 1 << 2 << false << 19.5 << 2;
}

void TestCalcController::horizontalRangeAsSlices()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, step);
    QFETCH(int, threads);
    QFETCH(bool, partial);
    QFETCH(double, cor);
    QFETCH(int, blocks);
    // With a horizontal axis the slices are the 14 columns, so s.set.width is the slice count.
    ColumnSet s(12, 14, 40);
    QVERIFY(s.ok);
    CalcController c(&s.set, 3);
    CalcConds &k = c.conds();
    fillRun(c, 12, from, to, step, threads);
    k.rotAxIsV = false;
    k.cor = cor;
    k.usePartialDataSet = partial;
    // Images 7 on, 9 of them, used only when the partial case switches usePartialDataSet on.
    k.startImageNo = 7;
    k.usingImages = 9;
    const SinogramGeometry g = sinogramGeometry(cor, 40);
    // Sinogram rows: the 9 images of the partial set, otherwise all 12.
    const int rows = partial ? 9 : 12;
    // The budget, 3 x 16 x the sinogram width x its rows, is what the data comment calls blocks of
    // 3 slices; blocksBuilt is checked against it.
    c.sinogramBlocks().setBudget(3 * 16 * qint64(g.width) * rows);

    // Each engine's results by the slice it started.
    QMap<int, std::vector<double>> results;
    // An engine does one slice at a time, so the slice it last started is the one its next result
    // belongs to.
    QMap<CtCalc2 *, int> onSlice;
    QObject context;
    for (CtCalc2 *e : c.engines()) {
        connect(e, &CtCalc2::sliceStarted, &context, [&, e](int slice) { onSlice[e] = slice; });
        connect(e, &CtCalc2::resultReady, &context,
                [&, e](QImage, CtResult r, int) { results[onSlice[e]] = *r; });
    }
    QSignalSpy started(&c, &CalcController::startCt);
    QSignalSpy finished(&c, &CalcController::calcFinished);
    c.beginRun();
    k.currentSlice = from;
    c.execMulti(true);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    // calcFinished can come before the last engine has gone idle, so idleness is waited for
    // separately.
    QTRY_VERIFY(!c.anyEngineBusy());
    QCOMPARE(c.sinogramBlocks().blocksBuilt(), blocks);

    // The same order and, slice by slice, the same results as each slice
    // made on its own; a range past the images is clipped to them.
    QList<int> order;
    // Rebuilds the expected order: walk from `from` by `step` while inside the range, and keep
    // only slices 0 to width - 1. For 10 to 17 this gives 10, 11, 12, 13.
    for (int slice = from; slice >= std::min(from, to) && slice <= std::max(from, to);
         slice += step)
        if (slice >= 0 && slice < s.set.width)
            order << slice;
    QCOMPARE(slicesOf(started), order);
    int made = 0;
    for (int slice : order) {
        HSgm h;
        SliceKernel fbp;
        CalcRegion region;
        // Each slice is made again on its own with a fresh sinogram, kernel and region; where that
        // fails, the engine must not have given a result either.
        if (!reconstructSlice(s.set, k, SliceRequest{false, cor, slice}, h, fbp, region,
                              threadsPerSlice(k))) {
            QVERIFY(!results.contains(slice));
            continue;
        }
        ++made;
        // Exact equality: building sinograms in blocks must not change a single value.
        QVERIFY2(results.value(slice) == fbp.method().result(), qPrintable(QString::number(slice)));
    }
    // At least four slices must have made a result, so the comparison is not empty.
    QVERIFY(made >= 4);
    QCOMPARE(results.size(), made);
}

void TestCalcController::stopAbandonsSlices_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::newRow("vertical axis") << true;
    // The stop comes while the block is built or the slices back-projected.
    QTest::newRow("horizontal axis, block sinograms") << false;
}

void TestCalcController::stopAbandonsSlices()
{
    QFETCH(bool, vertical);
    // Two slices that take seconds each on one thread.
    SmallSet s(600, vertical ? 2048 : 2, vertical ? 2 : 2048, vertical);
    QVERIFY(s.ok);
    // Two engines and two slices: each engine gets one slice at once.
    CalcController c(&s.set, 2);
    fillRun(c, 600, 0, 1, 1, 2);
    c.conds().rotAxIsV = vertical;
    // 1023.5 is the middle of a 2048-pixel line.
    c.conds().cor = 1023.5;
    QList<QSignalSpy *> pictures;
    for (CtCalc2 *e : c.engines())
        pictures << new QSignalSpy(e, &CtCalc2::ctImage);
    QSignalSpy finished(&c, &CalcController::calcFinished);
    QSignalSpy started(&c, &CalcController::startCt);
    c.beginRun();
    c.conds().currentSlice = 0;
    c.execMulti(false);
    QCOMPARE(started.count(), 2);
    // Gives the engines time to be well into their slices before the stop.
    QTest::qWait(100);
    QElapsedTimer t;
    t.start();
    c.stop();
    // stop ends the run at once, while the engines may still be working and the set still held.
    QCOMPARE(finished.count(), 1);
    QVERIFY(s.set.isHeld());
    // The engines give up their slices and report; no slice is handed out
    // after the stop, none makes a picture, and the set is free again.
    QTRY_VERIFY_WITH_TIMEOUT(!c.anyEngineBusy(), 20000);
    // The time the engines take to give up is printed for information, not checked.
    std::printf("engines idle %lld ms after the stop\n", static_cast<long long>(t.elapsed()));
    QVERIFY(!s.set.isHeld());
    QCOMPARE(started.count(), 2);
    QCOMPARE(finished.count(), 1);
    for (QSignalSpy *p : pictures)
        QCOMPARE(p->count(), 0);
    // The spies were made with new, so they are deleted by hand.
    qDeleteAll(pictures);
}

void TestCalcController::laterRunOwnsItsSlices()
{
    SmallSet s(8, 32);
    QVERIFY(s.ok);
    // One engine, so both runs compete for the same engine thread.
    CalcController c(&s.set, 1);
    CtCalc2 *engine = c.engines().first();
    fillRun(c, 8, 0, 0, 1, 1);
    c.conds().autoExec = false;
    QSignalSpy finished(&c, &CalcController::calcFinished);
    QSignalSpy pictures(engine, &CtCalc2::resultReady);
    // The engine's thread is held, so that the stopped run's slice is still
    // queued when the next run starts, as after a quick stop and start.
    QSemaphore gate;
    // The semaphore starts with no permits, so this queued call blocks the engine thread until
    // gate.release; every later request to the engine waits behind it.
    QMetaObject::invokeMethod(
        engine, [&gate] { gate.acquire(); }, Qt::QueuedConnection);
    c.beginRun();
    c.execSingle(true);
    // Stopping while the slice is still queued: the engine has not even seen it.
    c.stop();
    QCOMPARE(finished.count(), 1);
    c.beginRun();
    c.execSingle(true);
    // The engine is stale: it still has the stopped run's slice queued ahead of the new one.
    QVERIFY(c.isStale(engine));
    // Conditions changed once the slice is out never reach it: without
    // images there would be no angles and no result.
    c.conds().dataSetImages = 0;
    // Only now does the engine run, first the stopped run's slice, then the new run's.
    gate.release();
    QTRY_COMPARE(finished.count(), 2);
    // The run ended on its own slice; the stopped one made nothing.
    QCOMPARE(pictures.count(), 1);
    // After the stale slice is gone, the engine is no longer stale and the run is over.
    QVERIFY(!c.isCalculating());
    QVERIFY(!c.anyEngineBusy());
    QVERIFY(!c.isStale(engine));
    QVERIFY(!s.set.isHeld());
}

void TestCalcController::rangeClippedToTheImages_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("step");
    QTest::addColumn<QList<int>>("slices");
    QTest::addColumn<QString>("message");
    // QTest::ignoreMessage fails the test if the warning is not printed, so a case with a message
    // must produce it; an empty message expects none.
    const QString clipped = "^The slice range .* is clipped to the 12 slices of the images";
    const QString none = "^No slice of the range .* lies on the 12 slices of the images";
    // 12 slices, 0 to 11.
    QTest::newRow("far beyond both ends")
        << -1000000 << 1000000 << 1 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11} << clipped;
    QTest::newRow("downward beyond both ends")
        << 1000000 << -1000000 << -1 << QList<int>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0} << clipped;
    // -10, -7, -4, -1, 2, 5, 8, 11: the steps keep their grid, so the first slice inside is 2, not
    // 0.
    QTest::newRow("steps kept") << -10 << 11 << 3 << QList<int>{2, 5, 8, 11} << clipped;
    // 20, 16, 12, 8, 4, 0: slices 8, 4 and 0 lie on the 12 slices.
    QTest::newRow("downward steps kept") << 20 << -3 << -4 << QList<int>{8, 4, 0} << clipped;
    QTest::newRow("inside: untouched") << 3 << 5 << 1 << QList<int>{3, 4, 5} << QString();
    // The step after 5 would go far past 11 and beyond int's range; only 5 is expected.
    QTest::newRow("step of INT_MAX") << 5 << 11 << INT_MAX << QList<int>{5} << QString();
    // Both ends lie beyond slice 11, so nothing runs, but the run still finishes.
    QTest::newRow("at INT_MAX") << INT_MAX - 1 << INT_MAX << 1 << QList<int>{} << none;
    QTest::newRow("below the images") << -9 << -1 << 1 << QList<int>{} << none;
    // -20, then 10, which is past the end 2: no step lands inside the images.
    QTest::newRow("steps miss the images") << -20 << 2 << 30 << QList<int>{} << none;
}

void TestCalcController::rangeClippedToTheImages()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, step);
    QFETCH(QList<int>, slices);
    QFETCH(QString, message);
    SmallSet s(8, 32, 12);
    QVERIFY(s.ok);
    CalcController c(&s.set, 2);
    fillRun(c, 8, from, to, step, 2);
    QSignalSpy started(&c, &CalcController::startCt);
    QSignalSpy finished(&c, &CalcController::calcFinished);
    if (!message.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(message));
    c.beginRun();
    c.conds().currentSlice = from;
    // Whatever the range, calcFinished must come and the set must be released.
    c.execMulti(false);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(slicesOf(started), slices);
    QTRY_VERIFY(!c.anyEngineBusy());
    QVERIFY(!s.set.isHeld());
}

QTEST_GUILESS_MAIN(TestCalcController)
#include "tst_calccontroller.moc"
