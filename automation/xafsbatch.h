#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <atomic>
#include <mutex>

// Reconstructs a range of CT-XAFS data sets one after the other: select the
// first set, load it, calculate, select the next, until the window reports
// that no set is left. The window does the selecting, loading and
// calculating; this object only sequences them and times the stages.
//
// Created without parent and moved to a thread of its own; the window
// reaches its slots through queued signals only. `start` pressed during a
// run lets the set under way be loaded, calculated and saved, then ends the
// run. `finish` and `stopNow` end it at once: the loads and calculations
// still in flight lead to no further step. Likewise a `loadedDataSet` while
// a calculation is awaited, or a `calcFinished` while a load is awaited, is
// not the run's and is ignored. A set that loads nothing
// (`dataSetNotLoaded`) is counted as failed and the run goes on with the
// next one.
//
// The stage clock is shared with the window, which reports stages of its
// own: every stage's dEt is the time since the previous stage report of
// either side, taken under one mutex by takeStageDelta, so the dEt of a run
// add up to its time without gap or overlap.
class XafsBatch : public QObject
{
    Q_OBJECT

public:
    explicit XafsBatch(QObject *parent = nullptr);

    // Any thread.
    bool isRunning() const { return m_running.load(); }
    // Sets of the latest run that loaded nothing; kept after its end until
    // the next run starts.
    int failedSets() const { return m_failedSets.load(); }
    // Ends the run from any thread, before anything the caller sends after
    // this reaches the runner: a calculation's end that follows is not taken
    // as the run's. Reports "Stopped" and `finished`; nothing when no run is
    // on.
    void stopNow();
    // Milliseconds since the previous stage report (or the run's start),
    // and makes now the previous stage report. 0 before the first run.
    qint64 takeStageDelta();
    // Milliseconds since the run started, 0 before the first run.
    qint64 elapsedMs() const;
    // Clock reading at the last stage report: the run's time up to it.
    qint64 lastStageMs() const;

signals:
    void stage(QString msg, qlonglong dEt);
    void starting();
    void setFirstImageSet();
    void setNextImageSet();
    void execCalculation();
    void finished();

public slots:
    void start();
    void loadedDataSet();
    void calcFinished();
    void noMoreSets();
    void finish();
    // The set the run selected loaded no image.
    void dataSetNotLoaded();

private slots:
    void endStopped();

private:
    enum class Awaiting { Nothing, Load, Calc };

    void report(const QString &msg);
    void end(const QString &msg);

    std::atomic<bool> m_running{false};
    std::atomic<int> m_failedSets{0};
    // Runner thread only.
    Awaiting m_awaiting = Awaiting::Nothing;
    // "Seq. Calc." was pressed again: the run ends once the set under way
    // is calculated.
    bool m_lastSet = false;

    mutable std::mutex m_clockMutex;
    QElapsedTimer m_clock;  // guarded by m_clockMutex
    qint64 m_lastStage = 0; // ms; guarded by m_clockMutex
};
