/*
 * Tests the CtCalc2 engine, mostly through Bench from the engine fixture, which runs a slice in
 * the engine's thread with given conditions. Accuracy is checked against generated phantoms with a
 * known answer; other tests cover edge widths, requests addressed to one engine among several,
 * requests made while busy, the angle of a partial set's first row, how threads are split between
 * slices, the engines and threads a CalcController owns, and the records handed to a saver. A
 * startCt request carries the target engine, and every other engine ignores it.
 */
#include "recon/ctcalc2.h"

#include "enginefixture.h"
#include "recon/calccontroller.h"
#include "recon/savingrecords.h"
#include "recon/sinogramgen.h"
#include "tests/numeric.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

// Lets QTest data columns and QFETCH carry RampFilter values.
Q_DECLARE_METATYPE(RampFilter)

#include <cmath>
#include <cstdio>

class TestCtCalc2 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void accuracy_data();
    void accuracy();
    void width1999();
    void addressingAndBusy();
    void narrowSinogramIsNoSinogram();
    void freshKernelNeedsNoSetUp();
    void partialStartAngle_data();
    void partialStartAngle();
    void threadsOfOneSlice_data();
    void threadsOfOneSlice();
    void controllerEngines();
    void saveRecords();
};

void TestCtCalc2::initTestCase()
{
    qRegisterMetaType<CtCalc2 *>();
}

void TestCtCalc2::accuracy_data()
{
    QTest::addColumn<int>("nu");
    QTest::addColumn<int>("projections");
    QTest::addColumn<int>("range");
    QTest::addColumn<double>("maxRmse");
    QTest::addColumn<RampFilter>("window");
    // Each row: detector pixels, projections, angular range in degrees, largest relative RMSE
    // allowed, and filter window.
    QTest::newRow("256, 360 over 180") << 256 << 360 << 180 << 0.03 << RampFilter::Ramp;
    QTest::newRow("256, 360 over 360") << 256 << 360 << 360 << 0.03 << RampFilter::Ramp;
    QTest::newRow("512, 720 over 180") << 512 << 720 << 180 << 0.03 << RampFilter::Ramp;
    QTest::newRow("256, 360 over 180, Hann") << 256 << 360 << 180 << 0.03 << RampFilter::Hann;
}

void TestCtCalc2::accuracy()
{
    QFETCH(int, nu);
    QFETCH(int, projections);
    QFETCH(int, range);
    QFETCH(double, maxRmse);
    QFETCH(RampFilter, window);
    Phantom p(nu, projections, range, 0);
    QVERIFY(p.ok);
    Bench b(&p.set, projections, range);
    b.conds.rampFilter = window;
    // The phantom's own axis is used as the CoR, so the geometry is exact.
    const double cor = p.axis();
    QVERIFY(b.run(cor, p.slice));
    const int n = b.engine->n();
    // The transform length is the one reconstructionGridSize gives for this width and CoR.
    QCOMPARE(n, reconstructionGridSize(nu, cor));
    const SliceError e = p.error(b.engine->kernel().method().result(), n, cor);
    std::printf("%s: relative RMSE %.4f, offset %.2e (%.1f %% of the largest value), "
                "relative RMSE without the offset %.4f\n",
                QTest::currentDataTag(), e.relative, e.offset, 100 * e.offset / p.muMax(),
                e.relativeWithoutOffset);
    // The padded ramp leaves no uniform offset; the rest is the ringing of
    // the phantom's sharp edges.
    QVERIFY2(std::abs(e.offset) < 0.005 * p.muMax(), qPrintable(QString::number(e.offset)));
    // The offset is limited to half a percent of the phantom's largest value; the RMSE to the
    // row's bound.
    QVERIFY2(e.relative < maxRmse, qPrintable(QString::number(e.relative)));
    // The engine's result is the plain function's, bit for bit.
    QCOMPARE(b.engine->kernel().method().result(),
             reconstruct(p.set, cor, p.slice, range, projections, window));
}

void TestCtCalc2::width1999()
{
    // A 2048-pixel line with the CoR at 1000: rows 1999 wide, n = 1998.
    QTemporaryDir dir;
    ImgDatas set;
    // Two images of one constant 2048-pixel line; only the widths and the region matter here.
    QVERIFY(fillSet(set, dir.path(), 2, 2048, 1, [](int, int, int) { return 500; }));
    Bench b(&set, 2, 180);
    QSignalSpy chosen(b.engine, &CtCalc2::calcRegionChosen);
    QVERIFY(b.run(1000, 0));
    QCOMPARE(b.engine->sinogram().width, 1999);
    // The sinogram width 1999 is odd, so the transform length is rounded down to 1998.
    QCOMPARE(b.engine->n(), 1998);
    // A region never set becomes the whole result, and the engine says so.
    QCOMPARE(chosen.count(), 1);
    // The chosen region is the whole result, from (0, 0) to (1998, 1998).
    QCOMPARE(chosen.at(0), (QList<QVariant>{0.0, 0.0, 1998.0, 1998.0}));
    QVERIFY(b.engine->calcRegion().set);
}

void TestCtCalc2::addressingAndBusy()
{
    QTemporaryDir dir;
    ImgDatas set;
    QVERIFY(fillSet(set, dir.path(), 4, 16, 2, [](int k, int x, int) { return 100 + k + x; }));
    Bench b(&set, 4, 180);
    // An engine of its own, never started, used only as a target that b.engine must ignore.
    CtCalc2 other;
    QList<int> started;
    QObject context;
    QObject::connect(b.engine, &CtCalc2::sliceStarted, &context,
                     [&started](int slice) { started << slice; });
    // The slices b.engine starts are recorded through sliceStarted.
    QSignalSpy done(b.engine, &CtCalc2::calcFinished);
    // A request for another engine: no signal.
    b.request(&other, 7.5, 1);
    // A second request made while busy (from inside the slice) is dropped.
    int reentered = 0;
    CtCalc2 *e = b.engine;
    // DirectConnection runs the lambda in the engine's thread, inside its slice, while it is busy.
    QObject::connect(
        e, &CtCalc2::ctImage, e,
        [e, &reentered](int, QImage) {
            // Only the first picture asks again, so a request that was not dropped would show as
            // an extra slice in `started`.
            if (++reentered == 1)
                e->startCt(e, true, 7.5, 0);
        },
        Qt::DirectConnection);
    b.request(b.engine, 7.5, 1);
    QVERIFY(QTest::qWaitFor([&done] { return done.count() > 0; }, 10000));
    // The slice made one picture; the nested request added none.
    QCOMPARE(reentered, 1);
    // Requests queued one after the other are each handled, in order, with
    // one calcFinished each.
    b.request(b.engine, 7.5, 0);
    b.request(b.engine, 7.5, 1);
    // A different CoR as well, so queued requests are not merged by their values.
    b.request(b.engine, 6.5, 0);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 4, 10000);
    // Slice 1 from the first request, then 0, 1, 0 in the order queued; the requests for `other`
    // and the nested one add nothing.
    QTRY_COMPARE(started, (QList<int>{1, 0, 1, 0}));
    QVERIFY(!b.engine->isBusy());
}

void TestCtCalc2::narrowSinogramIsNoSinogram()
{
    QTemporaryDir dir;
    ImgDatas set;
    QVERIFY(fillSet(set, dir.path(), 4, 16, 2, [](int k, int x, int) { return 100 + k + x; }));
    Bench b(&set, 4, 180);
    QVERIFY(b.run(7.5, 1));
    const std::vector<double> before = b.engine->kernel().method().result();
    // 16 pixels at CoR 7.5 give a width of 13, rounded down to 12.
    QCOMPARE(b.engine->n(), 12);
    // CoR 1: one sample per row, n would be 0. Out of range: no rows. Each
    // still ends its slice.
    QSignalSpy ended(b.engine, &CtCalc2::sliceEnded);
    QVERIFY(b.run(1.0, 1));
    // CoR 0.5 lies outside the row, so there is no sinogram at all.
    QVERIFY(b.run(0.5, 1));
    QCOMPARE(b.engine->n(), 12);
    QCOMPARE(b.engine->kernel().method().result(), before);
    // Both failed slices still end with sliceEnded, and the earlier result is left untouched.
    QCOMPARE(ended.count(), 2);
}

void TestCtCalc2::freshKernelNeedsNoSetUp()
{
    // 64 pixels, 90 projections over 180 degrees.
    Phantom p(64, 90, 180, 0);
    QVERIFY(p.ok);
    CalcConds conds;
    conds.dataSetImages = 90;
    HSgm h;
    SliceKernel kernel;
    CalcRegion region;
    // The kernel is fresh; reconstructSlice has to set it up from the request alone.
    QVERIFY(reconstructSlice(p.set, conds, SliceRequest{true, p.axis(), p.slice}, h, kernel, region,
                             1));
    // Far from a result scaled by the transform length times the projections.
    QVERIFY(p.error(kernel.method().result(), kernel.n(), p.axis()).relative < 0.2);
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
    // 200 lies past the 180 images, so image 0 is used.
    QTest::newRow("start past the images") << 200 << 0;
    QTest::newRow("negative start") << -5 << 0;
}

void TestCtCalc2::partialStartAngle()
{
    QFETCH(int, start);
    QFETCH(int, firstImage);
    // C is the number of images, one per degree over 180.
    const int C = 180;
    QTemporaryDir dir;
    ImgDatas set;
    // A peak 10 pixels in that sways by 5 pixels over the turn, so each angle's row differs.
    QVERIFY(fillSet(set, dir.path(), C, 32, 1, [](int k, int x, int) {
        return 1000 * std::exp(-0.02 * std::abs(x - 10 - 5 * std::sin(k * kPi / C)));
    }));
    Bench b(&set, C, 180);
    b.conds.usePartialDataSet = true;
    b.conds.startImageNo = start;
    b.conds.usingImages = 50;
    b.conds.angleOrigin = 10;
    // Only 50 images from the start are used, and the angle origin is 10 degrees.
    QVERIFY(b.run(15, 0));

    // The same slice from the plain kernel, rows and angles by hand.
    HSgm h;
    QVERIFY(generateSinogram(h, set, true, 15, 0, {true, firstImage, 50}));
    CtFbp fbp;
    // The second argument is C, the images of the whole set, though only 50 rows are forwarded
    // below.
    fbp.setup(28, C);
    fbp.clearResult(28);
    for (int i = 0; i < 50; ++i)
        fbp.forward(h.sgmRow(i), i);
    const double dTheta = kPi / C;
    for (int i = 0; i < 50; ++i) {
        fbp.filter(i);
        // The first row's angle: firstImage degrees plus the 10-degree origin, in radians. For
        // start 100 that is 110 degrees.
        fbp.backProject(i, 0, 28, 0, 28, firstImage * dTheta + 10.0 / 180 * kPi, dTheta);
    }
    QVERIFY(nearSlice(b.engine->kernel().method().result(), fbp.result));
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
    // Zero threads still gives one.
    QTest::newRow("single slice, 0 threads") << false << 0 << 0 << 0 << 1 << 1;
    QTest::newRow("range of 2 on 8 threads") << true << 8 << 10 << 11 << 1 << 4;
    // 8 threads over 3 slices: 8 / 3 rounded down, 2 each.
    QTest::newRow("range of 3 on 8 threads") << true << 8 << 10 << 12 << 1 << 2;
    QTest::newRow("range of 100 on 8 threads") << true << 8 << 0 << 99 << 1 << 1;
    // 12 and 10 are the two slices, so 8 / 2 = 4 each.
    QTest::newRow("downward range of 2") << true << 8 << 12 << 10 << -2 << 4;
    // One slice in the range gets both threads.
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

// A request signal connected to every engine, as the dispatcher sends it.
class Dispatcher : public QObject
{
    Q_OBJECT
signals:
    // Same arguments as the controller's startCt, so it connects straight to the engines' slot.
    void startCt(CtCalc2 *ctc2, bool rotAxIsV, double cor, int slice, bool genAndDispImage);
};

void TestCtCalc2::controllerEngines()
{
    QTemporaryDir dir;
    ImgDatas set;
    QVERIFY(fillSet(set, dir.path(), 4, 16, 2, [](int k, int x, int) { return 100 + k + x; }));
    // Two engines; the controller owns them and their threads.
    auto c = std::make_unique<CalcController>(&set, 2);
    QCOMPARE(c->engineCount(), 2);
    c->conds().dataSetImages = 4;
    c->conds().dataSetRange = 180;
    QList<QPointer<QThread>> threads;
    Dispatcher d;
    QList<QSignalSpy *> finished;
    for (CtCalc2 *e : c->engines()) {
        // Each engine lives on a thread other than the test's, and different from the other
        // engine's.
        QVERIFY(e->thread() != QThread::currentThread());
        threads << e->thread();
        QObject::connect(&d, &Dispatcher::startCt, e, &CtCalc2::startCt);
        finished << new QSignalSpy(e, &CtCalc2::calcFinished);
    }
    QVERIFY(threads[0] != threads[1]);
    // Only the engine addressed acts; it reads the controller's conditions.
    emit d.startCt(c->engines().at(1), true, 7.5, 1, true);
    // Engine 1 reads the controller's conditions: 4 images over 180 degrees.
    QTRY_COMPARE(finished[1]->count(), 1);
    // wait returns false when no signal came within 200 ms, so engine 0 did nothing.
    QVERIFY(!finished[0]->wait(200));
    QCOMPARE(finished[0]->count(), 0);
    // Width 13 at CoR 7.5 gives 12; engine 0 was never set up and keeps 0.
    QCOMPARE(c->engines().at(1)->n(), 12);
    QCOMPARE(c->engines().at(0)->n(), 0);
    qDeleteAll(finished);
    // Destroying the controller also deletes both threads, which the QPointers then show.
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
    // The settings are given in the engine's own thread.
    b.inEngine([&] {
        b.engine->setSaveSettings({true, "q", "", "E7100"}, {true, "p", "slice", "E7100"}, {},
                                  {10, -10, 0});
    });
    // No saver attached: the engine keeps nothing and loses nothing (the
    // address sanitizer run checks the latter).
    QVERIFY(b.run(7.5, 1));

    // The receivers take the records and own them; the test frees them through unique_ptr.
    QList<SavingData *> data;
    QList<SavingImg *> imgs;
    QObject receiver;
    QObject::connect(b.engine, &CtCalc2::saveDataWDiscard, &receiver,
                     [&](SavingData *d) { data << d; });
    QObject::connect(b.engine, &CtCalc2::saveImgWDiscard, &receiver,
                     [&](SavingImg *i) { imgs << i; });
    // The same slice again, now with receivers connected: one data record and one image each.
    QVERIFY(b.run(7.5, 1));
    QTRY_COMPARE(data.size(), 1);
    QTRY_COMPARE(imgs.size(), 1);
    std::unique_ptr<SavingData> d(data.at(0));
    std::unique_ptr<SavingImg> i(imgs.at(0));
    QCOMPARE(d->path, QString("p"));
    QCOMPARE(d->name, QString("slice"));
    QCOMPARE(d->tag, QString("E7100"));
    // The record's number is formatted to five digits.
    QCOMPARE(d->number, QString("00001"));
    QVERIFY(d->bytes.startsWith("#QORM-CTImg\n# Range_X0       : 0\n"));
    // Six header lines, then one line for each of the 12 x 12 values.
    QCOMPARE(d->bytes.count('\n'), qsizetype(6 + 12 * 12));
    QCOMPARE(i->number, QString("00001"));
    QCOMPARE(i->image.size(), QSize(12, 12));
}

QTEST_GUILESS_MAIN(TestCtCalc2)
#include "tst_ctcalc2.moc"
