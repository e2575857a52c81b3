/*
 * Tests the XafsBatch runner, which steps through a range of data sets by asking for a load,
 * waiting for it to end, asking for a calculation, waiting again and then asking for the next set.
 * FakeWindow stands in for the window. It wires its button and completion signals to the runner's
 * slots and the runner's requests to its own slots. It records which sets were loaded and
 * calculated, and every stage message with its time delta. RunnerThread keeps the runner in a
 * thread of its own, and settle() waits for both directions of queued traffic to drain. When
 * autoComplete is off, the test emits the completions itself to hold the run at a chosen step.
 */
#include "automation/xafsbatch.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <numeric>

namespace {

// Plays the window and its data-set list for a runner in another thread, as
// the window wires it: a list of `sets` data sets, a range from..to
// (1-based), loads and calculations that end on the next turn of the event
// loop, or only when the test says so.
class FakeWindow : public QObject
{
    Q_OBJECT

public:
    // The runner lives in another thread, so each connection here is queued. The lambdas take this
    // as their context, so they run in the test's thread. Connecting its own stage signal to
    // noticedStage interleaves the window's stages with the runner's in one list, in the order
    // they arrive.
    FakeWindow(XafsBatch *runner, int sets, int from, int to)
        : m_runner(runner), m_sets(sets), m_from(from), m_to(to)
    {
        connect(this, &FakeWindow::seqCalcClicked, runner, &XafsBatch::start);
        connect(this, &FakeWindow::finishClicked, runner, &XafsBatch::finish);
        connect(runner, &XafsBatch::starting, this, [this] { ++starting; });
        connect(runner, &XafsBatch::setFirstImageSet, this, &FakeWindow::setFirstImageSet);
        connect(this, &FakeWindow::finishedLoadingCTFiles, runner, &XafsBatch::loadedDataSet);
        connect(this, &FakeWindow::dataSetNotLoaded, runner, &XafsBatch::dataSetNotLoaded);
        connect(runner, &XafsBatch::execCalculation, this, &FakeWindow::startCalcCt);
        connect(this, &FakeWindow::calcFinished, runner, &XafsBatch::calcFinished);
        connect(runner, &XafsBatch::setNextImageSet, this, &FakeWindow::setNextImageSet);
        connect(this, &FakeWindow::noMoreSets, runner, &XafsBatch::noMoreSets);
        connect(runner, &XafsBatch::finished, this, [this] { ++finished; });
        connect(runner, &XafsBatch::stage, this, &FakeWindow::noticedStage);
        connect(this, &FakeWindow::stage, this, &FakeWindow::noticedStage);
    }

    // When false, load() and startCalcCt() only record the set, and the test must emit the
    // completion signal itself.
    bool autoComplete = true;
    QList<int> empty; // 1-based sets that load no image
    int starting = 0;
    int finished = 0;
    // 0-based index of the set last selected; -1 until the first one is chosen.
    int current = -1;
    QList<int> loaded;     // 1-based set numbers, in loading order
    QList<int> calculated; // 1-based
    QStringList stages;
    // Parallel to stages: the milliseconds each stage reported, whichever side emitted it.
    QList<qlonglong> dEts;

signals:
    void seqCalcClicked();
    void finishClicked();
    void finishedLoadingCTFiles();
    void dataSetNotLoaded();
    void calcFinished();
    void noMoreSets();
    void stage(QString msg, qlonglong dEt);

public slots:
    void noticedStage(const QString &msg, qlonglong dEt)
    {
        stages << msg;
        dEts << dEt;
    }

private slots:
    void setFirstImageSet()
    {
        // The window's own stages take their delta from the runner's stage clock, so the sum of
        // all dEts can equal lastStageMs().
        emit stage(QStringLiteral("Loading first Data Set"), m_runner->takeStageDelta());
        // m_from is 1-based; current is 0-based.
        setFirstSet(m_from - 1);
    }
    void setNextImageSet()
    {
        emit stage(QStringLiteral("Loading next Data Set"), m_runner->takeStageDelta());
        // Bounded by m_to; the bound is turned into a 0-based index as well.
        setNextSet(m_to - 1);
    }
    void startCalcCt()
    {
        // Records the set as 1-based, so it compares directly with loaded and with the test data.
        calculated << current + 1;
        // A zero-delay single shot reports completion on a later turn of the event loop, never
        // from inside the request.
        if (autoComplete)
            QTimer::singleShot(0, this, &FakeWindow::calcFinished);
    }

private:
    void setFirstSet(int i)
    {
        current = i;
        load();
    }
    void setNextSet(int last)
    {
        // The run stops at the lesser of to and the list's end. Example: sets 5, from 4, to 9
        // loads index 3, then index 4 (set 5); index 4 equals m_sets - 1, so noMoreSets follows.
        // With to below from, last is below current, so only the first set runs.
        if (current < last && current < m_sets - 1) {
            ++current;
            load();
        } else {
            emit noMoreSets();
        }
    }
    void load()
    {
        // Recorded before the autoComplete check, so held loads are counted too.
        loaded << current + 1;
        if (!autoComplete)
            return;
        // Sets listed in empty answer with dataSetNotLoaded instead of a finished load.
        if (empty.contains(current + 1))
            QTimer::singleShot(0, this, &FakeWindow::dataSetNotLoaded);
        else
            QTimer::singleShot(0, this, &FakeWindow::finishedLoadingCTFiles);
    }

    XafsBatch *m_runner;
    int m_sets;
    int m_from;
    int m_to;
};

// The runner in a thread of its own, as the window keeps it.
struct RunnerThread
{
    // The runner is created without a parent, because Qt moves only parentless objects to another
    // thread.
    RunnerThread()
    {
        runner = new XafsBatch;
        runner->moveToThread(&thread);
        thread.start();
    }
    ~RunnerThread()
    {
        // The thread is stopped and joined before the runner is deleted, so none of its slots can
        // be running during the delete.
        thread.quit();
        thread.wait();
        delete runner;
    }
    // Everything sent to the runner so far has been handled, and what it
    // sent back has been delivered here.
    void settle()
    {
        // The empty call is queued behind everything already posted to the runner and blocks until
        // the runner's thread runs it. It must not be called from that thread.
        QMetaObject::invokeMethod(
            runner, [] {}, Qt::BlockingQueuedConnection);
        // The runner's signals to FakeWindow arrive as posted events in this thread; this delivers
        // them without running an event loop.
        QCoreApplication::sendPostedEvents();
    }

    QThread thread;
    XafsBatch *runner = nullptr;
};

// Expected stages of a run where every set loads. A "Loading next Data Set" follows even the last
// set, because the next set is asked for before noMoreSets answers. Example: 2 sets give 2 + 3·2 +
// 1 = 9 entries.
QStringList stagesOfRun(int sets)
{
    QStringList s{"Data Loading", "Loading first Data Set"};
    for (int i = 0; i < sets; ++i)
        s << "Calculating"
          << "Finished Calc."
          << "Loading next Data Set";
    s << "Finished";
    return s;
}

} // namespace

class TestXafsBatch : public QObject
{
    Q_OBJECT

private slots:
    void runsTheRange_data();
    void runsTheRange();
    void stoppedRunTakesNoFurtherStep_data();
    void stoppedRunTakesNoFurtherStep();
    void pressedAgainEndsAfterTheSet_data();
    void pressedAgainEndsAfterTheSet();
    void setsThatLoadNothingAreSkipped_data();
    void setsThatLoadNothingAreSkipped();
    void reportsOfTheOtherStepIgnored();
    void startsAgainAfterStop();
    void stageClockBeforeAnyRun();
};

void TestXafsBatch::runsTheRange_data()
{
    QTest::addColumn<int>("sets");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QList<int>>("done");

    // done lists the sets both loaded and calculated, in order.
    QTest::newRow("2 to 4 of 5") << 5 << 2 << 4 << QList<int>{2, 3, 4};
    QTest::newRow("past the end") << 5 << 4 << 9 << QList<int>{4, 5};
    QTest::newRow("one set") << 5 << 3 << 3 << QList<int>{3};
    QTest::newRow("to below from") << 5 << 3 << 1 << QList<int>{3};
    QTest::newRow("all of 7") << 7 << 1 << 7 << QList<int>{1, 2, 3, 4, 5, 6, 7};
}

void TestXafsBatch::runsTheRange()
{
    QFETCH(int, sets);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QList<int>, done);

    RunnerThread rt;
    FakeWindow window(rt.runner, sets, from, to);
    emit window.seqCalcClicked();
    QTRY_COMPARE_WITH_TIMEOUT(window.finished, 1, 10000);
    // The wait ends as soon as finished is counted; settle lets any later deliveries arrive before
    // the lists are compared.
    rt.settle();

    QCOMPARE(window.loaded, done);
    QCOMPARE(window.calculated, done);
    QCOMPARE(window.starting, 1);
    QCOMPARE(window.finished, 1);
    QVERIFY(!rt.runner->isRunning());
    QCOMPARE(window.stages, stagesOfRun(int(done.size())));
    // Both sides' stages share one clock: they add up to the run's time.
    QCOMPARE(std::accumulate(window.dEts.cbegin(), window.dEts.cend(), qlonglong(0)),
             rt.runner->lastStageMs());
    // No stage may report a negative delta.
    for (qlonglong d : std::as_const(window.dEts))
        QVERIFY(d >= 0);
}

void TestXafsBatch::stoppedRunTakesNoFurtherStep_data()
{
    QTest::addColumn<bool>("byFinish");
    QTest::addColumn<bool>("whileCalculating");

    // stopNow is the window's "Calc" and a refused start, finish the end of
    // the list.
    QTest::newRow("stopNow while loading") << false << false;
    QTest::newRow("stopNow while calculating") << false << true;
    QTest::newRow("finish while loading") << true << false;
    QTest::newRow("finish while calculating") << true << true;
}

void TestXafsBatch::stoppedRunTakesNoFurtherStep()
{
    QFETCH(bool, byFinish);
    QFETCH(bool, whileCalculating);

    RunnerThread rt;
    FakeWindow window(rt.runner, 5, 2, 4);
    // The run holds at the load of set 2, or at its calculation once the test ends that load.
    window.autoComplete = false;
    emit window.seqCalcClicked();
    QTRY_COMPARE(window.loaded, QList<int>{2});
    if (whileCalculating) {
        emit window.finishedLoadingCTFiles();
        QTRY_COMPARE(window.calculated, QList<int>{2});
    }
    if (byFinish) {
        emit window.finishClicked();
    } else {
        // stopNow is a direct call from the test thread, not a queued slot.
        rt.runner->stopNow();
        // Not running from this call on: what the caller sends next is no
        // longer the run's.
        QVERIFY(!rt.runner->isRunning());
    }
    // The load or calculation that was under way ends after the stop.
    if (whileCalculating)
        emit window.calcFinished();
    else
        emit window.finishedLoadingCTFiles();
    QTRY_COMPARE(window.finished, 1);
    QVERIFY(!rt.runner->isRunning());
    // Snapshot taken at the end, then compared after settle, to show that nothing arrived after
    // the stop.
    const QStringList stagesAtStop = window.stages;
    QCOMPARE(stagesAtStop.last(),
             byFinish ? QStringLiteral("Finished") : QStringLiteral("Stopped"));
    rt.settle();
    QCOMPARE(window.stages, stagesAtStop);
    // The completion emitted after the stop led to no further calculation and no next load.
    QCOMPARE(window.loaded, QList<int>{2});
    QCOMPARE(window.calculated, whileCalculating ? QList<int>{2} : QList<int>{});
    QCOMPARE(window.finished, 1);
    // A second stop of an ended run says nothing.
    rt.runner->stopNow();
    rt.settle();
    QCOMPARE(window.finished, 1);
}

void TestXafsBatch::pressedAgainEndsAfterTheSet_data()
{
    QTest::addColumn<bool>("whileCalculating");
    QTest::newRow("while loading") << false;
    QTest::newRow("while calculating") << true;
}

// "Seq. Calc." pressed again: the set under way is loaded and calculated,
// then the run ends without selecting another.
void TestXafsBatch::pressedAgainEndsAfterTheSet()
{
    QFETCH(bool, whileCalculating);

    RunnerThread rt;
    FakeWindow window(rt.runner, 5, 2, 4);
    window.autoComplete = false;
    emit window.seqCalcClicked();
    QTRY_COMPARE(window.loaded, QList<int>{2});
    if (whileCalculating) {
        emit window.finishedLoadingCTFiles();
        QTRY_COMPARE(window.calculated, QList<int>{2});
    }
    // A second press during a run asks it to end after the current set; a third press must add no
    // second notice.
    emit window.seqCalcClicked();
    emit window.seqCalcClicked(); // told once
    rt.settle();
    QVERIFY(rt.runner->isRunning());
    QCOMPARE(window.finished, 0);
    if (!whileCalculating) {
        emit window.finishedLoadingCTFiles();
        QTRY_COMPARE(window.calculated, QList<int>{2});
    }
    emit window.calcFinished();
    QTRY_COMPARE(window.finished, 1);
    rt.settle();
    QCOMPARE(window.loaded, QList<int>{2});
    QCOMPARE(window.calculated, QList<int>{2});
    QCOMPARE(window.stages.count("Last set: the run ends after it"), 1);
    // The run ends right after the calculation, with no "Loading next Data Set" in between.
    QCOMPARE(window.stages.mid(window.stages.size() - 2),
             (QStringList{"Finished Calc.", "Finished"}));
    QCOMPARE(window.starting, 1);
}

void TestXafsBatch::setsThatLoadNothingAreSkipped_data()
{
    QTest::addColumn<QList<int>>("empty");
    QTest::addColumn<QList<int>>("calculated");
    QTest::newRow("one in the middle") << QList<int>{3} << QList<int>{2, 4};
    QTest::newRow("the first") << QList<int>{2} << QList<int>{3, 4};
    QTest::newRow("the last") << QList<int>{4} << QList<int>{2, 3};
    QTest::newRow("all") << QList<int>{2, 3, 4} << QList<int>{};
}

void TestXafsBatch::setsThatLoadNothingAreSkipped()
{
    QFETCH(QList<int>, empty);
    QFETCH(QList<int>, calculated);

    RunnerThread rt;
    FakeWindow window(rt.runner, 5, 2, 4);
    // Listed sets report dataSetNotLoaded; they are still requested, but they are never
    // calculated.
    window.empty = empty;
    emit window.seqCalcClicked();
    QTRY_COMPARE_WITH_TIMEOUT(window.finished, 1, 10000);
    rt.settle();
    QCOMPARE(window.loaded, (QList<int>{2, 3, 4}));
    QCOMPARE(window.calculated, calculated);
    QCOMPARE(rt.runner->failedSets(), int(empty.size()));
    QCOMPARE(window.stages.count("Not loaded"), int(empty.size()));
    QCOMPARE(window.stages.last(), QStringLiteral("Finished"));

    // A new run counts its own.
    window.empty.clear();
    // The same window and runner are reused, so loaded and calculated keep growing, but
    // failedSets() must start again from 0.
    emit window.seqCalcClicked();
    QTRY_COMPARE_WITH_TIMEOUT(window.finished, 2, 10000);
    QCOMPARE(rt.runner->failedSets(), 0);
}

void TestXafsBatch::reportsOfTheOtherStepIgnored()
{
    RunnerThread rt;
    FakeWindow window(rt.runner, 5, 1, 5);
    window.autoComplete = false;
    emit window.seqCalcClicked();
    QTRY_COMPARE(window.loaded, QList<int>{1});

    // A calculation's end while a load is awaited is not the run's.
    emit window.calcFinished();
    rt.settle();
    QCOMPARE(window.loaded, QList<int>{1});
    QVERIFY(window.calculated.isEmpty());

    emit window.finishedLoadingCTFiles();
    QTRY_COMPARE(window.calculated, QList<int>{1});
    // Nor is a second load's end while the calculation is awaited.
    emit window.finishedLoadingCTFiles();
    rt.settle();
    QCOMPARE(window.calculated, QList<int>{1});

    // Only a calcFinished that arrives after the calculation was requested moves the run on to set
    // 2.
    emit window.calcFinished();
    QTRY_COMPARE(window.loaded, (QList<int>{1, 2}));
    QVERIFY(rt.runner->isRunning());
}

void TestXafsBatch::startsAgainAfterStop()
{
    RunnerThread rt;
    FakeWindow window(rt.runner, 5, 2, 3);
    window.autoComplete = false;
    emit window.seqCalcClicked();
    QTRY_COMPARE(window.loaded, QList<int>{2});
    // Stopped while set 2 is still loading; no completion is ever sent for that load.
    rt.runner->stopNow();
    QTRY_COMPARE(window.finished, 1);

    window.autoComplete = true;
    // The stages and deltas are cleared, so what follows compares against the second run alone.
    window.stages.clear();
    window.dEts.clear();
    emit window.seqCalcClicked();
    QTRY_COMPARE_WITH_TIMEOUT(window.finished, 2, 10000);
    rt.settle();
    QCOMPARE(window.starting, 2);
    // The first run's set 2, then the second run's sets 2 and 3.
    QCOMPARE(window.loaded, (QList<int>{2, 2, 3}));
    QCOMPARE(window.calculated, (QList<int>{2, 3}));
    QCOMPARE(window.stages, stagesOfRun(2));
    // The second run's clock starts at its own start.
    QCOMPARE(std::accumulate(window.dEts.cbegin(), window.dEts.cend(), qlonglong(0)),
             rt.runner->lastStageMs());
}

void TestXafsBatch::stageClockBeforeAnyRun()
{
    // A runner on the test thread that has never started: every clock reader is 0.
    XafsBatch runner;
    QCOMPARE(runner.takeStageDelta(), qint64(0));
    QCOMPARE(runner.elapsedMs(), qint64(0));
    QCOMPARE(runner.lastStageMs(), qint64(0));
    QVERIFY(!runner.isRunning());
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestXafsBatch)
#include "tst_xafsbatch.moc"
