/*
 * Drives reconstruction runs of a Body window the way a user would. Each test builds a Body with a
 * given number of engines, loads a generated projection set through the "CTFiles" selector, then
 * clicks "CalcCT" or feeds batch command lines, and watches the Body's signals with QSignalSpy.
 * Loads and runs end asynchronously, so the tests wait with QTRY_* timeouts on
 * finishedLoadingCTFiles or calcFinished rather than fixed delays. State held by engines is read
 * back in their own threads through blocking queued calls. Beyond runs, the tests check that
 * regions, zoom, colour scale and axis changes reach every calculation panel and engine exactly
 * once, and that refused runs end with a warning and a status message.
 */
#include "mainwindow/body.h"

#include "automation/batchcmd.h"
#include "common/messagelog.h"
#include "dataselect/selectafile.h"
#include "dataselect/selectdatafiles.h"
#include "display/rawdisp.h"
#include "imagedata/imgdatas.h"
#include "recon/calccontroller.h"
#include "recon/ctcalc.h"
#include "recon/ctcalc2.h"
#include "recon/ctcalc2ui.h"
#include "recon/ctdisp.h"
#include "recon/procctrl.h"
#include "recon/sinogram.h"
#include "tests/generatedset.h"
#include "tests/widgettest.h"
#include "tools/ctdatagen.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <memory>

// Calculation runs driven through the window, as a user drives them.
class TestBodyCalc : public QObject
{
    Q_OBJECT

private:
    // Files of a data set of `count` projections of width x height, the
    // rotation axis along the image rows (slices are columns).
    QStringList makeSet(const QString &sub, int width, int height, int count);
    // Selects the files on the window's "CTFiles" selector and waits up to 10 s for exactly one
    // finishedLoadingCTFiles; the spy exists before the selection, so a load that ends quickly is
    // still counted.
    void load(Body &body, const QStringList &files);
    // Holds every generated set and save folder of the test object under sub-paths chosen by each
    // test, and removes them when the object is destroyed.
    QTemporaryDir m_dir;

private slots:
    void singleEngineRun_data();
    void singleEngineRun();
    void multiSliceRun();
    void stopDuringRun();
    void startWhileLoading();
    void regionsOnEveryPanelButTheSender();
    void zoomReachesEveryPanelOnce_data();
    void zoomReachesEveryPanelOnce();
    void typedRegionReachesEveryEngine_data();
    void typedRegionReachesEveryEngine();
    void nonFiniteRegionRefused_data();
    void nonFiniteRegionRefused();
    void stopAndStartAgainAtOnce();
    void calcStopsOneProjectionAtATime();
    void oversizedRegionRefused();
    void refusedRunSaysWhy_data();
    void refusedRunSaysWhy();
    void calculatingPanelInView_data();
    void calculatingPanelInView();
    void clicksOnTheRawImage_data();
    void clicksOnTheRawImage();
    void fixedColourScale();
    void axisChangeKeepsWhatWasSetSinceTheLoad_data();
    void axisChangeKeepsWhatWasSetSinceTheLoad();
    void autoSaveNeedsAFolder_data();
    void autoSaveNeedsAFolder();
    void calcWithoutImagesIsTold();
};

namespace {
// Index 0 is always the "CT1" panel and index k the k-th panel of enginePanels(), which is the
// numbering the "panel" data columns use.
QList<CtCalcPanel *> calcPanelsOf(Body &body)
{
    QList<CtCalcPanel *> panels{body.ctCalc()};
    for (CtCalc2Ui *p : body.enginePanels())
        panels << p;
    return panels;
}

// Joins the display-region fields in the order x0 z0 x1 z1 with single spaces, so a whole region
// compares as one string such as "1 2 30 40".
QString displayRegion(const CtCalcPanel *p)
{
    return QStringList{p->Drx0->text(), p->Drz0->text(), p->Drx1->text(), p->Drz1->text()}.join(
        ' ');
}

// Same joining for the calculation-region fields, e.g. "3 4 50 60".
QString calcRegion(const CtCalcPanel *p)
{
    return QStringList{p->Crx0->text(), p->Crz0->text(), p->Crx1->text(), p->Crz1->text()}.join(
        ' ');
}

// The region an engine holds, read in its own thread.
CalcRegion engineRegion(CtCalc2 *e)
{
    CalcRegion r;
    // The lambda runs in the engine's thread and the caller blocks until it returns, so r is
    // filled before it is returned; the engine must live in another thread, since a blocking
    // queued call into the caller's own thread never runs.
    QMetaObject::invokeMethod(
        e, [&] { r = e->calcRegion(); }, Qt::BlockingQueuedConnection);
    return r;
}
} // namespace

QStringList TestBodyCalc::makeSet(const QString &sub, int width, int height, int count)
{
    // Returns the paths of the written projection files, in the order handed to the selector.
    return generatedProjections(m_dir.filePath(sub), width, height, count);
}

void TestBodyCalc::load(Body &body, const QStringList &files)
{
    // Made before the selection so no finish signal can slip past it.
    QSignalSpy finished(&body, &Body::finishedLoadingCTFiles);
    child<SelectDataFiles>(body, "CTFiles")->selectFiles(files);
    // A second emission would also fail the comparison, so one selection must give one finished
    // load.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
}

void TestBodyCalc::singleEngineRun_data()
{
    // Rows run the "CT1" calculation with "CalcAtOnce" on and off; both must end with one
    // calcFinished.
    QTest::addColumn<bool>("atOnce");
    QTest::newRow("at once") << true;
    QTest::newRow("one projection at a time") << false;
}

void TestBodyCalc::singleEngineRun()
{
    QFETCH(bool, atOnce);
    const QStringList files = makeSet("single", 24, 32, 20);
    // The second argument is the number of engines; the tests with 2 and 3 see that many engine
    // panels and engines.
    Body body(nullptr, 1);
    load(body, files);
    // After a load "SelectCt1" is checked unless a test changes it, so "CalcCT" runs the
    // single-engine panel.
    QVERIFY(child<QRadioButton>(body, "SelectCt1")->isChecked());
    CtCalc *ct1 = body.ctCalc();
    child<QCheckBox>(*ct1, "CalcAtOnce")->setChecked(atOnce);
    QSignalSpy finished(&body, &Body::calcFinished);
    // startCt counts slices handed to engines; staying at 0 shows that no engine took part.
    QSignalSpy started(&body, &Body::startCt);
    QTest::mouseClick(child<QPushButton>(body, "CalcCT"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    // Only the single-engine panel worked, on the slice of the window.
    QCOMPARE(started.count(), 0);
    QVERIFY(!ct1->isRunning());
    // The panel's shown slice must equal the slice the process control holds.
    QCOMPARE(ct1->ShowSliceNo->text(),
             QString::number(child<ProcCtrl>(body, "procCtrl")->sliceNo()));
    QVERIFY(!ct1->DispCt->image.isNull());
    QVERIFY(ct1->kernel().n() > 0);
    // The button carries this style sheet once no run is in progress; multiSliceRun sees "255,
    // 255, 128" while one is.
    QVERIFY(child<QPushButton>(body, "CalcCT")->styleSheet().contains("213, 245, 255"));
    // After the run the image data must no longer be held, as in every test that ends a run.
    QVERIFY(!body.imgDatas()->isHeld());
}

void TestBodyCalc::multiSliceRun()
{
    const QStringList files = makeSet("multi", 24, 32, 30);
    Body body(nullptr, 3);
    load(body, files);
    auto *proc = child<ProcCtrl>(body, "procCtrl");
    proc->setAutoExec(true); // selects "CT2"
    QVERIFY(child<QRadioButton>(body, "SelectCt2")->isChecked());
    // Slices 2 to 21 with step 1 give 20 slices, which is where "of 20", the 20 startCt emissions
    // and the 20 list entries come from.
    proc->setSliceFrom(2);
    proc->setSliceTo(21);
    proc->setSliceStep(1);
    // Three threads for the three engines; the test later checks each engine received a slice.
    proc->setThreads(3);
    QSignalSpy started(&body, &Body::startCt);
    QSignalSpy finished(&body, &Body::calcFinished);
    QList<int> pictures;
    // Only engine 0's pictures are recorded, so the list proves that engine produced at least one
    // image, not how many slices it took.
    connect(body.engines().at(0), &CtCalc2::ctImage, this, [&](int no, QImage) { pictures << no; });
    auto *calc = child<QPushButton>(body, "CalcCT");
    QTest::mouseClick(calc, Qt::LeftButton);
    // Checked straight after the click, before any slice ends: the running style, "--" for the end
    // time and the first progress text are set synchronously by the click.
    QVERIFY(calc->styleSheet().contains("255, 255, 128"));
    QCOMPARE(child<QLineEdit>(body, "CalcEndT")->text(), QString("--"));
    auto *progress = child<QLabel>(body, "StatusProgress");
    QCOMPARE(progress->text(), QString("Calculating slice 1 of 20"));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    // The final progress text reuses the spent-time field, so both must agree.
    QCOMPARE(progress->text(), "Done in " + child<QLineEdit>(body, "CalcSpentT")->text() + " s");
    QCOMPARE(started.count(), 20);
    QCOMPARE(child<QLineEdit>(body, "ProgPerCent")->text(), QString("100.0 %"));
    QVERIFY(calc->styleSheet().contains("213, 245, 255"));
    QVERIFY(child<QLineEdit>(body, "CalcEndT")->text() != "--");
    QVERIFY(!body.imgDatas()->isHeld());
    // Every engine of the three took part; slices come back in any order.
    QSet<CtCalc2 *> used;
    for (const QList<QVariant> &args : started)
        used << args.at(0).value<CtCalc2 *>();
    QCOMPARE(used.size(), 3);
    QVERIFY(!pictures.isEmpty());
    // The list of the run's pictures holds every slice, sorted.
    CtDisp *list = body.ctDisp();
    QCOMPARE(list->count(), 20);
    // Slices arrive in any order, yet noAt(i) must be 2 + i: entry 0 is slice 2, entry 19 is slice
    // 21.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(list->noAt(i), 2 + i);
}

void TestBodyCalc::stopDuringRun()
{
    // Slices of 512 samples from 400 projections: slow enough to stop.
    const QStringList files = makeSet("stop", 40, 512, 400);
    Body body(nullptr, 2);
    load(body, files);
    auto *proc = child<ProcCtrl>(body, "procCtrl");
    proc->setAutoExec(true);
    proc->setSliceFrom(0);
    proc->setSliceTo(39);
    // Two threads: the first click hands out one slice to each engine.
    proc->setThreads(2);
    QSignalSpy started(&body, &Body::startCt);
    QSignalSpy finished(&body, &Body::calcFinished);
    auto *calc = child<QPushButton>(body, "CalcCT");
    QTest::mouseClick(calc, Qt::LeftButton);
    // Right after the click only two of the 40 slices are out, one per engine; the rest wait.
    QCOMPARE(started.count(), 2);
    // "Calc" again stops the run at once; the engines give up their slices.
    QTest::mouseClick(calc, Qt::LeftButton);
    // The second click ends the run synchronously: calcFinished is already counted without
    // waiting.
    QCOMPARE(finished.count(), 1);
    QVERIFY(calc->styleSheet().contains("213, 245, 255"));
    // Engines may still be unwinding their abandoned slice, so this waits up to 10 s until none is
    // busy.
    QTRY_VERIFY_WITH_TIMEOUT(!body.calcController()->anyEngineBusy(), 10000);
    QVERIFY(!body.imgDatas()->isHeld());
    // No slice was handed out after the stop, and no second calcFinished arrived while the engines
    // wound down.
    QCOMPARE(started.count(), 2);
    QCOMPARE(finished.count(), 1);
    // The slices given up after the stop do not count as progress.
    QVERIFY(child<QLabel>(body, "StatusProgress")->text().startsWith("Stopped after "));
}

void TestBodyCalc::startWhileLoading()
{
    const QStringList files = makeSet("loading", 24, 32, 12);
    Body body(nullptr, 1);
    // "SelectCt2" is chosen before any load, so the click below targets the engines.
    child<QRadioButton>(body, "SelectCt2")->setChecked(true);
    QSignalSpy loaded(&body, &Body::finishedLoadingCTFiles);
    QSignalSpy started(&body, &Body::startCt);
    QSignalSpy finished(&body, &Body::calcFinished);
    // No wait here: the click follows while the load is still under way.
    child<SelectDataFiles>(body, "CTFiles")->selectFiles(files);
    // Pressed before the first file has loaded: the run waits.
    QTest::ignoreMessage(QtDebugMsg,
                         "Files are loading; the calculation starts when they are loaded");
    QTest::mouseClick(child<QPushButton>(body, "CalcCT"), Qt::LeftButton);
    // Nothing is handed out while loading; the run begins only after the load ends.
    QCOMPARE(started.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(started.count(), 1);
    // It ran on the whole set.
    QCOMPARE(body.calcController()->conds().dataSetImages, 12);
    QCOMPARE(body.engines().at(0)->sinogram().height, 12);
}

void TestBodyCalc::regionsOnEveryPanelButTheSender()
{
    Body body(nullptr, 3);
    const QList<CtCalc2Ui *> panels = body.enginePanels();
    // Spies on the sender and on another panel, to count how often each reports the region.
    QSignalSpy fromSecond(panels.at(1), &CtCalc2Ui::cRUpdated);
    QSignalSpy otherFirst(panels.at(0), &CtCalc2Ui::cRUpdated);
    // Setting the region on the middle panel of three must reach the other two.
    panels.at(1)->setCR(5, 6, 70, 80);
    for (CtCalc2Ui *p : panels)
        QCOMPARE(p->Crx0->text() + " " + p->Crz0->text() + " " + p->Crx1->text() + " "
                     + p->Crz1->text(),
                 QString("5 6 70 80"));
    // The sender was not set again; the others took it once.
    QCOMPARE(fromSecond.count(), 1);
    // The first panel took the region once and reported it once, with no echo back to it.
    QCOMPARE(otherFirst.count(), 1);
    // Only x1 and z1 are compared for the display region, the third panel being the sender this
    // time.
    panels.at(2)->setDR(1, 2, 30, 40);
    for (CtCalc2Ui *p : panels)
        QCOMPARE(p->Drx1->text() + " " + p->Drz1->text(), QString("30 40"));
}

void TestBodyCalc::zoomReachesEveryPanelOnce_data()
{
    // Row "a panel without tab" uses index 3, the third engine panel, which has no tab of its own.
    QTest::addColumn<int>("panel"); // 0 is "CT1", k the panel of engine k
    QTest::addColumn<bool>("drag");
    QTest::newRow("wheel on CT1") << 0 << false;
    QTest::newRow("wheel on CT2") << 1 << false;
    QTest::newRow("wheel on a panel without tab") << 3 << false;
    QTest::newRow("drag on CT1") << 0 << true;
    QTest::newRow("drag on CT2") << 1 << true;
}

void TestBodyCalc::zoomReachesEveryPanelOnce()
{
    QFETCH(int, panel);
    QFETCH(bool, drag);
    Body body(nullptr, 3);
    const QList<CtCalcPanel *> panels = calcPanelsOf(body);
    // Values the fields cannot hold exactly, as a zoom makes them.
    body.batchExCmd(
        BatchCmd::parse("ct_set_disp_region 0.1234567 0.7654321 99.1234567 98.7654321"));
    // The panel's drawing surface is sized to 300 x 300 so the points used below lie inside it.
    QWidget *surface = panels.at(panel)->DispCt->dispB;
    surface->resize(300, 300);
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (CtCalcPanel *p : panels)
        spies.push_back(std::make_unique<QSignalSpy>(p, &CtCalcPanel::dRUpdated));
    if (drag) {
        QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(100, 100));
        // The move is sent by hand so it carries the held left button in its buttons, as a drag
        // does.
        QMouseEvent move(QEvent::MouseMove, QPointF(160, 130),
                         surface->mapToGlobal(QPointF(160, 130)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(surface, &move);
        QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(160, 130));
    } else {
        // A vertical angle delta of 120, one wheel step, at the point (100, 100).
        QWheelEvent wheel(QPointF(100, 100), surface->mapToGlobal(QPointF(100, 100)), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(surface, &wheel);
    }
    const QString shown = displayRegion(panels.at(panel));
    // The fields show six significant digits, so the region set by command reads "0.123457
    // 0.765432 99.1235 98.7654"; a different text proves the wheel or drag changed it.
    QVERIFY2(shown != "0.123457 0.765432 99.1235 98.7654", qPrintable(shown));
    // The panel the user moved reported once; every other one took the
    // region once, and nothing came back.
    for (int i = 0; i < panels.size(); ++i) {
        // Every panel, the moved one included, shows the same text, and each reported exactly
        // once.
        QCOMPARE(displayRegion(panels.at(i)), shown);
        QCOMPARE(spies[size_t(i)]->count(), 1);
    }
}

void TestBodyCalc::typedRegionReachesEveryEngine_data()
{
    QTest::addColumn<int>("panel");
    QTest::newRow("typed on CT1") << 0;
    QTest::newRow("typed on CT2") << 1;
    QTest::newRow("typed on a panel without tab") << 2;
}

void TestBodyCalc::typedRegionReachesEveryEngine()
{
    QFETCH(int, panel);
    Body body(nullptr, 2);
    const QList<CtCalcPanel *> panels = calcPanelsOf(body);
    // Only x1 is typed, on one panel chosen by the row.
    QLineEdit *field = panels.at(panel)->Crx1;
    field->selectAll();
    QTest::keyClicks(field, "50");
    // Return commits the typed value; before it nothing is sent to the other panels.
    QTest::keyClick(field, Qt::Key_Return);
    for (CtCalcPanel *p : panels)
        QCOMPARE(calcRegion(p), QString("0 0 50 2047"));
    for (CtCalc2 *e : body.engines()) {
        // Read in each engine's thread; r.set shows the engine was given a region, not that it
        // kept a default.
        const CalcRegion r = engineRegion(e);
        QVERIFY(r.set);
        QCOMPARE(r.x1, 50.0);
        QCOMPARE(r.z1, 2047.0);
    }
}

void TestBodyCalc::nonFiniteRegionRefused_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("calc nan") << "ct_set_calc_region nan 0 0 0";
    QTest::newRow("calc inf") << "ct_set_calc_region 0 0 inf 10";
    QTest::newRow("disp nan") << "ct_set_disp_region 0 nan 10 10";
    QTest::newRow("disp -inf") << "ct_set_disp_region -inf 0 10 10";
}

void TestBodyCalc::nonFiniteRegionRefused()
{
    QFETCH(QString, line);
    Body body(nullptr, 2);
    // Known finite regions are set first, so any change made by the refused line would show.
    body.batchExCmd(BatchCmd::parse("ct_set_disp_region 1 2 30 40"));
    body.batchExCmd(BatchCmd::parse("ct_set_calc_region 3 4 50 60"));
    // The row's line parses as a command but its value is refused with this warning; ignoreMessage
    // also makes the test fail if the warning never appears.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not a finite number: "));
    body.batchExCmd(BatchCmd::parse(line));
    // Set directly, as a panel or a tool would, the same is refused.
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression("^A calculation region must be four finite numbers, refused:"));
    // A NaN x0 given straight to the panel's setter is refused with its own warning.
    body.ctCalc()->setCR(qQNaN(), 0, 10, 10);
    // Both regions are unchanged on every panel after both refusals.
    for (CtCalcPanel *p : calcPanelsOf(body)) {
        QCOMPARE(displayRegion(p), QString("1 2 30 40"));
        QCOMPARE(calcRegion(p), QString("3 4 50 60"));
    }
}

void TestBodyCalc::stopAndStartAgainAtOnce()
{
    // Slices slow enough to be stopped on the way; one engine, so the new
    // run's slice queues behind the one being abandoned.
    const QStringList files = makeSet("restart", 12, 512, 400);
    Body body(nullptr, 1);
    load(body, files);
    // Chosen after the load, which leaves "SelectCt1" checked.
    child<QRadioButton>(body, "SelectCt2")->setChecked(true);
    auto *proc = child<ProcCtrl>(body, "procCtrl");
    proc->setSliceNo(3);
    QSignalSpy finished(&body, &Body::calcFinished);
    QList<int> pictures;
    // Records the slice number of every picture the only engine delivers.
    connect(body.engines().at(0), &CtCalc2::ctImage, this, [&](int no, QImage) { pictures << no; });
    auto *calc = child<QPushButton>(body, "CalcCT");
    QTest::mouseClick(calc, Qt::LeftButton);
    // The stop comes right after the start, while slice 3 is still being worked on.
    QTest::mouseClick(calc, Qt::LeftButton); // stop
    QCOMPARE(finished.count(), 1);
    proc->setSliceNo(7);
    QTest::mouseClick(calc, Qt::LeftButton); // and again, at once
    // The new run is under way at once, even though the engine is still busy with slice 3.
    QVERIFY(body.calcController()->isCalculating());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 20000);
    // The run ended with its own slice, not with the abandoned one.
    QCOMPARE(pictures, QList<int>{7});
    QCOMPARE(body.ctDisp()->count(), 1);
    QCOMPARE(body.ctDisp()->noAt(0), 7);
    QCOMPARE(body.enginePanels().at(0)->ShowSliceNo->text(), QString("7"));
    // Waits with the default QTRY timeout, as the engine may release the data after the finish.
    QTRY_VERIFY(!body.imgDatas()->isHeld());
}

void TestBodyCalc::calcStopsOneProjectionAtATime()
{
    const QStringList files = makeSet("onebyone", 12, 256, 400);
    Body body(nullptr, 1);
    load(body, files);
    CtCalc *ct1 = body.ctCalc();
    // Unchecked, the panel works one projection at a time, which lets a click stop it during a
    // slice.
    child<QCheckBox>(*ct1, "CalcAtOnce")->setChecked(false);
    QSignalSpy finished(&body, &Body::calcFinished);
    auto *calc = child<QPushButton>(body, "CalcCT");
    QTest::mouseClick(calc, Qt::LeftButton);
    // Still running right after the click, so the second click lands during the slice.
    QVERIFY(ct1->isRunning());
    QTest::mouseClick(calc, Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!ct1->isRunning());
    // A new start runs a whole slice rather than ending at once.
    QTest::mouseClick(calc, Qt::LeftButton);
    QVERIFY(ct1->isRunning());
    QVERIFY(body.calcController()->isCalculating());
    // Up to 60 s, since this slice covers 400 projections one at a time.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 60000);
    QVERIFY(!ct1->isRunning());
    QVERIFY(!body.imgDatas()->isHeld());
}

void TestBodyCalc::oversizedRegionRefused()
{
    const QStringList files = makeSet("oversized", 24, 32, 12);
    Body body(nullptr, 1);
    load(body, files);
    const QString out = m_dir.filePath("oversized-out");
    // CT2, auto save of data, and no sub-folders, so the saved file lands straight in out.
    for (const char *line : {"calc_ct2 1", "auto_save_data 1", "auto_save_in_sub_folders 0"})
        body.batchExCmd(BatchCmd::parse(line));
    body.batchExCmd(BatchCmd::parse("auto_save_data_path " + out));
    // 10^10 lines, far more than a data file may hold: a region beyond the
    // slice is refused when set, and the run saves the region in force.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Calculation region x1: 100000 is outside 0 to 32"));
    body.batchExCmd(BatchCmd::parse("ct_set_calc_region 0 0 100000 100000"));
    // The field shows 31, not 100000: the refused value never reached the panel.
    QCOMPARE(body.ctCalc()->Crx1->text(), QString("31"));
    QSignalSpy finished(&body, &Body::calcFinished);
    QTest::mouseClick(child<QPushButton>(body, "CalcCT"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    // Exactly one .dat file for the one slice, saved with the region in force.
    QTRY_COMPARE(QDir(out).entryList({"*.dat"}, QDir::Files).size(), 1);
    // No save message is shown after a successful save.
    QVERIFY(!child<QLabel>(body, "SaveMessage")->isVisibleTo(&body));
}

void TestBodyCalc::refusedRunSaysWhy_data()
{
    QTest::addColumn<bool>("load");
    QTest::addColumn<QString>("cor");
    QTest::addColumn<bool>("range");
    QTest::addColumn<QString>("message");
    // Regular expression matched against the warning; ".*" covers the CoR as it is printed.
    const QString offDetector = "^The CoR .* leaves no sinogram on a detector line of 32 pixels";
    QTest::newRow("no images") << false << "16" << false << "^No images are loaded";
    // A CoR beyond the line is refused when set (TestBodyDesktop); one on
    // its edge is taken, and the run finds no sinogram there.
    QTest::newRow("CoR at the edge") << true << "0.5" << false << offDetector;
    QTest::newRow("CoR at the edge, range") << true << "0.5" << true << offDetector;
}

void TestBodyCalc::refusedRunSaysWhy()
{
    QFETCH(bool, load);
    QFETCH(QString, cor);
    QFETCH(bool, range);
    QFETCH(QString, message);
    Body body(nullptr, 2);
    // this-> is needed because the bool column "load" hides the member function.
    if (load)
        this->load(body, makeSet("refused", 24, 32, 12));
    body.batchExCmd(BatchCmd::parse("calc_ct2 1"));
    // The range row runs with "ct_auto_exec 1", the others with a single slice.
    body.batchExCmd(BatchCmd::parse("ct_auto_exec " + QString(range ? "1" : "0")));
    body.batchExCmd(BatchCmd::parse("ct_cor " + cor));
    QSignalSpy started(&body, &Body::startCt);
    QSignalSpy finished(&body, &Body::calcFinished);
    // callBatchCheckEnd lets a batch continue; one emission shows the refused run does not stall
    // it.
    QSignalSpy toBatch(&body, &Body::callBatchCheckEnd);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(message));
    body.batchExCmd(BatchCmd::parse("calc_exec"));
    // Nothing handed out, the run over at once with a word, and the batch
    // goes on.
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(started.count(), 0);
    QCOMPARE(toBatch.count(), 1);
    // The status line says no calculation happened, rather than showing progress.
    QCOMPARE(child<QLabel>(body, "StatusProgress")->text(), QString("Not calculated"));
    QVERIFY(!body.imgDatas()->isHeld());
}

void TestBodyCalc::calculatingPanelInView_data()
{
    QTest::addColumn<bool>("ct2");
    QTest::addColumn<QString>("tab");
    QTest::newRow("CT1") << false << "CT Reconstructed Image";
    QTest::newRow("CT2") << true << "CT2";
}

void TestBodyCalc::calculatingPanelInView()
{
    QFETCH(bool, ct2);
    QFETCH(QString, tab);
    const QStringList files = makeSet("inview", 24, 32, 12);
    Body body(nullptr, 1);
    load(body, files);
    child<QRadioButton>(body, ct2 ? "SelectCt2" : "SelectCt1")->setChecked(true);
    QTabWidget *tabs = body.imagesTab();
    // Starts on tab 0 so that a switch to the calculating panel's tab is visible.
    tabs->setCurrentIndex(0);
    QSignalSpy finished(&body, &Body::calcFinished);
    QTest::mouseClick(child<QPushButton>(body, "CalcCT"), Qt::LeftButton);
    // The tab changes synchronously on the click, before the run ends.
    QCOMPARE(tabs->tabText(tabs->currentIndex()), tab);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
}

void TestBodyCalc::clicksOnTheRawImage_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<int>("button");
    QTest::addColumn<double>("cor");
    QTest::addColumn<int>("slice");
    // Starting from CoR 11 and slice 3, a click at (120.3, 40.7).
    QTest::newRow("right, vertical axis") << true << int(MouseC::RightNone) << 120.3 << 3;
    QTest::newRow("left, vertical axis") << true << int(MouseC::LeftNone) << 11.0 << 40;
    QTest::newRow("right, horizontal axis") << false << int(MouseC::RightNone) << 40.7 << 3;
    QTest::newRow("left, horizontal axis") << false << int(MouseC::LeftNone) << 11.0 << 120;
    QTest::newRow("shift left does nothing") << true << int(MouseC::LeftShift) << 11.0 << 3;
}

void TestBodyCalc::clicksOnTheRawImage()
{
    QFETCH(bool, vertical);
    QFETCH(int, button);
    QFETCH(double, cor);
    QFETCH(int, slice);
    Body body(nullptr, 1);
    auto *proc = child<ProcCtrl>(body, "procCtrl");
    child<QRadioButton>(*proc, vertical ? "RotAxV" : "RotAxH")->click();
    proc->setCor(11);
    proc->setSliceNo(3);
    // The raw display's signal is emitted directly, so no real click or drawn image is needed.
    emit body.rawDisp()->selectedAPoint(120.3, 40.7, MouseC::MStat(button));
    QCOMPARE(proc->cor(), cor);
    QCOMPARE(proc->sliceNo(), slice);
}

void TestBodyCalc::fixedColourScale()
{
    Body body(nullptr, 2);
    // Limits are typed before the box is checked; checking it spreads them to every engine panel.
    child<QLineEdit>(body, "ColorMin")->setText("-0.5");
    child<QLineEdit>(body, "ColorMax")->setText("2.5");
    child<QCheckBox>(body, "FixColorScale")->setChecked(true);
    for (CtCalc2Ui *p : body.enginePanels()) {
        QVERIFY(p->DispCt->CBar->isFixed());
        QCOMPARE(p->DispCt->CBar->minV, -0.5);
        QCOMPARE(p->DispCt->CBar->maxV, 2.5);
    }
    // The engines draw with it too.
    for (CtCalc2 *e : body.engines()) {
        // The engines' own grey levels are read in their threads, as engineRegion does.
        GreyLevel g;
        QMetaObject::invokeMethod(
            e, [&] { g = e->bar(); }, Qt::BlockingQueuedConnection);
        QCOMPARE(g.minV, -0.5);
        QCOMPARE(g.maxV, 2.5);
    }
    // Unchecking releases the fixed scale on every engine panel.
    child<QCheckBox>(body, "FixColorScale")->setChecked(false);
    for (CtCalc2Ui *p : body.enginePanels())
        QVERIFY(!p->DispCt->CBar->isFixed());
}

void TestBodyCalc::axisChangeKeepsWhatWasSetSinceTheLoad_data()
{
    // What is set after the load: a typed field or a command line.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("command");
    // Expected after the switch to the vertical axis.
    QTest::addColumn<int>("slice");
    QTest::addColumn<double>("cor");
    QTest::addColumn<int>("lastSlice");
    QTest::addColumn<QString>("calcRegion");
    QTest::addColumn<QString>("dispRegion");
    // 40 x 30 images loaded under the horizontal axis: slice 20, CoR 15,
    // last slice 39, regions up to 29. Under the vertical axis a load
    // chooses slice 15, CoR 20, last slice 29 and regions up to 39.
    const QString v = "0 0 39 39";
    // Every row expects the vertical-axis defaults except for the one value it sets.
    QTest::newRow("nothing set") << ""
                                 << ""
                                 << "" << 15 << 20.0 << 29 << v << v;
    QTest::newRow("slice typed") << "SliceNo"
                                 << "7"
                                 << "" << 7 << 20.0 << 29 << v << v;
    QTest::newRow("CoR typed") << "Cor"
                               << "12.5"
                               << "" << 15 << 12.5 << 29 << v << v;
    QTest::newRow("slice by command") << ""
                                      << ""
                                      << "ct_proc_slice 9" << 9 << 20.0 << 29 << v << v;
    // ct_slice_to 5 stays 5 after the switch, though a load under the vertical axis would choose
    // 29.
    QTest::newRow("last slice by command") << ""
                                           << ""
                                           << "ct_slice_to 5" << 15 << 20.0 << 5 << v << v;
    QTest::newRow("calculation region by command")
        << ""
        << ""
        << "ct_set_calc_region 2 3 20 21" << 15 << 20.0 << 29 << "2 3 20 21" << v;
    QTest::newRow("display region by command")
        << ""
        << ""
        << "ct_set_disp_region 1 1 9 9" << 15 << 20.0 << 29 << v << "1 1 9 9";
}

// The values the load chose follow the new axis as if the load had ended
// under it; a value set since stays.
void TestBodyCalc::axisChangeKeepsWhatWasSetSinceTheLoad()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, command);
    QFETCH(int, slice);
    QFETCH(double, cor);
    QFETCH(int, lastSlice);
    QFETCH(QString, calcRegion);
    QFETCH(QString, dispRegion);
    const QStringList files = makeSet("axis", 40, 30, 6);
    Body body(nullptr, 2);
    // Laid out, so that a click lands on the radio buttons.
    body.show();
    QVERIFY(QTest::qWaitForWindowExposed(&body));
    load(body, files);
    auto *proc = child<ProcCtrl>(body, "procCtrl");
    // The load under the horizontal axis chose slice 20 and CoR 15 for the 40 x 30 images.
    QCOMPARE(proc->sliceNo(), 20);
    QCOMPARE(proc->cor(), 15.0);
    if (!field.isEmpty()) {
        // The field named by the row, typed and committed with Return as a user would.
        auto *edit = child<QLineEdit>(*proc, qPrintable(field));
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    if (!command.isEmpty())
        body.batchExCmd(BatchCmd::parse(command));

    // A real click, which is why the window is shown and exposed above.
    QTest::mouseClick(child<QRadioButton>(*proc, "RotAxV"), Qt::LeftButton);
    QVERIFY(proc->rotAxIsV());
    QCOMPARE(proc->sliceNo(), slice);
    QCOMPARE(proc->cor(), cor);
    QCOMPARE(proc->sliceTo(), lastSlice);
    QList<CtCalcPanel *> panels{body.ctCalc()};
    for (CtCalc2Ui *p : body.enginePanels())
        panels << p;
    for (CtCalcPanel *p : panels) {
        QCOMPARE(QStringList({p->Crx0->text(), p->Crz0->text(), p->Crx1->text(), p->Crz1->text()})
                     .join(' '),
                 calcRegion);
        QCOMPARE(QStringList({p->Drx0->text(), p->Drz0->text(), p->Drx1->text(), p->Drz1->text()})
                     .join(' '),
                 dispRegion);
    }
    // The sinogram is the one of the slice shown, under the new axis: a
    // detector line of 40 pixels, one row per image.
    QCOMPARE(body.sinogram()->ownSinogram().slice, slice);

    // Back to the horizontal axis: what still holds the load's choice
    // follows again, what was set stays.
    QTest::mouseClick(child<QRadioButton>(*proc, "RotAxH"), Qt::LeftButton);
    // On the way back a typed or commanded slice stays; otherwise the load's 20 returns. Likewise
    // CoR 15 and last slice 39 return unless set since the load.
    QCOMPARE(proc->sliceNo(),
             field == "SliceNo" || command.startsWith("ct_proc_slice") ? slice : 20);
    QCOMPARE(proc->cor(), field == "Cor" ? cor : 15.0);
    QCOMPARE(proc->sliceTo(), command.startsWith("ct_slice_to") ? lastSlice : 39);
}

void TestBodyCalc::autoSaveNeedsAFolder_data()
{
    QTest::addColumn<bool>("data");
    QTest::addColumn<bool>("image");
    QTest::addColumn<bool>("withFolder");
    QTest::addColumn<QString>("message");
    // %1 takes the names of the boxes left without a folder, joined by " and " when both are.
    const QString refused = "No folder is chosen for %1: the calculation does not start";
    QTest::newRow("data") << true << false << false << refused.arg("\"Auto Save Data\"");
    QTest::newRow("image") << false << true << false << refused.arg("\"Auto Save Img\"");
    QTest::newRow("both") << true << true << false
                          << refused.arg("\"Auto Save Data\" and \"Auto Save Img\"");
    QTest::newRow("both, with folders") << true << true << true << "";
}

// "Calc" with auto save on and no folder does not start, and says why in
// the status line; with folders the run starts and saves there.
void TestBodyCalc::autoSaveNeedsAFolder()
{
    QFETCH(bool, data);
    QFETCH(bool, image);
    QFETCH(bool, withFolder);
    QFETCH(QString, message);
    const QStringList files = makeSet("autosave", 24, 32, 12);
    MessageLog log;
    // Messages go to the log, which the Body shows in its status line; routing is undone at the
    // end.
    routeMessagesTo(&log);
    Body body(nullptr, 1);
    body.setMessageLog(&log);
    load(body, files);
    child<QRadioButton>(body, "SelectCt2")->click();
    child<QCheckBox>(body, "AutoSaveData")->setChecked(data);
    child<QCheckBox>(body, "AutoSaveImage")->setChecked(image);
    QTemporaryDir out;
    if (withFolder) {
        // Both kinds of output go to the same folder, so the slice's sub-folder holds two files.
        child<SelectAFile>(body, "SelectDataSaveDir")->setPath(out.path());
        child<SelectAFile>(body, "SelectImageSaveDir")->setPath(out.path());
    }
    // Listing of the working folder, compared at the end to show nothing was written there.
    const QStringList before = QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QSignalSpy started(&body, &Body::startCt);
    QSignalSpy finished(&body, &Body::calcFinished);
    if (!message.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(message));
    QTest::mouseClick(child<QPushButton>(body, "CalcCT"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    // A refused run still ends with one calcFinished but hands out no slice.
    QCOMPARE(started.count(), withFolder ? 1 : 0);
    QVERIFY(child<QPushButton>(body, "CalcCT")->styleSheet().contains("213, 245, 255"));
    QTRY_VERIFY(!body.imgDatas()->isHeld());
    if (withFolder) {
        // Slice 12 of the default sub-folders: one per slice.
        QTRY_COMPARE(QDir(out.filePath("00012")).entryList(QDir::Files).size(), 2);
    } else {
        QTRY_VERIFY(
            child<QLineEdit>(body, "StatusMessage")->text().endsWith("Warning: " + message));
    }
    // Neither the refused runs nor the saving run left files in the working folder.
    QCOMPARE(QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    stopRoutingMessages();
}

void TestBodyCalc::calcWithoutImagesIsTold()
{
    MessageLog log;
    routeMessagesTo(&log);
    Body body(nullptr, 1);
    body.setMessageLog(&log);
    QSignalSpy finished(&body, &Body::calcFinished);
    // The same text the "no images" row of refusedRunSaysWhy matches through calc_exec.
    const QString message = "No images are loaded: there is nothing to calculate";
    QTest::ignoreMessage(QtWarningMsg, qPrintable(message));
    QTest::mouseClick(child<QPushButton>(body, "CalcCT"), Qt::LeftButton);
    QTRY_VERIFY(child<QLineEdit>(body, "StatusMessage")->text().endsWith("Warning: " + message));
    // Unlike calc_exec in refusedRunSaysWhy, the click with no images emits no calcFinished; the
    // run never begins.
    QVERIFY(!body.calcController()->isCalculating());
    QCOMPARE(finished.count(), 0);
    stopRoutingMessages();
}

// Creates the application object the widget tests need and runs every test slot.
QTEST_MAIN(TestBodyCalc)
#include "tst_bodycalc.moc"
