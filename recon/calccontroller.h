#pragma once

#include "recon/calcconds.h"
#include "recon/calcrun.h"
#include "recon/ctcalc2.h"
#include "recon/savingrecords.h"
#include "recon/sinogramblocks.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <QObject>

#include <deque>

class CtCalc2;
class DataSaver;
class ImgDatas;
class QThread;

// Where and how results are saved automatically.
struct SaveConds
{
    SaveTarget image;
    SaveTarget data;
    SaveTarget tiff;
    SaveLimits limits;
    bool subDirs = false;
    bool ofEnergy = false;
    bool ofSlice = false;
};

// Owns the reconstruction engines, each in a thread of its own, the result
// saver in its thread, and the conditions of the run the engines read, and
// runs a calculation: one slice on the single-engine panel or the first
// engine, or a slice range handed out one slice per idle engine. Lives in
// the GUI thread; the main window wires buttons and panels to it. With a
// horizontal axis the sinograms of a range are made a block of slices at a
// time (SinogramBlocks), which the engines take their slices from.
//
// While a run is active (and until the last engine of a stopped run has
// reported) the image set is held, so it cannot change under the engines.
// Every run has an identity (CalcRun): its engines read its own copy of the
// conditions, stopping it makes them abandon its slices at the next row or
// tile, and a slice of an ended run is never shown, saved or counted in a
// later one, even when the later run starts before the engine has let go.
class CalcController : public QObject
{
    Q_OBJECT

public:
    // engines: how many, 0 for one per hardware thread. The set must outlive
    // the controller.
    explicit CalcController(ImgDatas *set, int engines = 0, QObject *parent = nullptr);
    // Engines finish the slice they are on, the saver writes every request
    // they made, then all threads end.
    ~CalcController() override;

    int engineCount() const { return int(m_engines.size()); }
    QList<CtCalc2 *> engines() const { return m_engines; }
    // The engines' threads, then the saver's.
    QList<QThread *> threads() const;
    DataSaver *saver() const { return m_saver; }
    // The block sinograms of a horizontal-axis range; its budget may be set
    // while no run is active.
    SinogramBlocks &sinogramBlocks() { return m_blocks; }

    // Hands the auto-save targets and limits to every engine and the
    // sub-folder rules to the saver; call while no slice runs.
    void setSaveConds(const SaveConds &s);

    // Filled at the start of a run, in the GUI thread; the engines get a copy
    // of it when the run hands out its first slice, so changing it later
    // never reaches a running slice.
    CalcConds &conds() { return m_conds; }
    const CalcConds &conds() const { return m_conds; }
    // The panel that calculates and who started the run, set by the owner
    // before a run starts; `calculating` is the controller's own.
    CalcState &state() { return m_state; }
    const CalcState &state() const { return m_state; }

    bool isCalculating() const { return m_state.calculating; }
    // The engine was given a slice (of any run) and has not reported back.
    bool isEngineBusy(int k) const { return !m_pending.value(k).empty(); }
    // What the engine reports now belongs to a run that has ended while a
    // later one began: its pictures are not to be shown.
    bool isStale(const CtCalc2 *engine) const;
    // The identity of the latest run, 0 before the first.
    quint64 runId() const { return m_run ? m_run->id : 0; }
    int busyEngines() const;
    bool anyEngineBusy() const { return busyEngines() > 0; }
    int currentSlice() const { return m_conds.currentSlice; }
    // Percentage of the slice range done, 0 .. 100.
    double progress() const { return m_progress; }
    qint64 spentMs() const { return m_spentMs; }
    // The latest run calculated nothing: no images, no sinogram for its
    // CoR, or no slice of its range on the images (said when refused).
    bool runRefused() const { return m_refused; }

    // A run, step by step as the window drives it: begin (holds the set),
    // the conditions filled by the owner, the save settings handed out, then
    // one slice or a range.
    void beginRun();
    void execSingle(bool showResult);
    void execMulti(bool showResult);
    // A CoR preview strip of the run's slice: one slice per CoR on the
    // first "Threads" engines, handed out as they become idle; nothing is
    // saved or listed. The run ends when all are reported.
    void execPreview(const std::vector<double> &cors);
    bool isPreview() const { return m_run && m_run->previewSlices > 0; }
    // Ends the run: engines get no new slice and abandon the ones they are
    // on. Emits the end of a batch-started run, then calcFinished.
    void stop();

signals:
    // To every engine; only the one addressed acts.
    void startCt(CtCalc2 *ctc2, bool rotAxIsV, double cor, int slice, bool genAndDispImage);
    // The single-engine panel is to calculate its slice, or to end it.
    void singleEngineRequested();
    void singleEngineStopRequested();
    // To every engine, ahead of the run's first slice.
    void runForEngines(CalcRunPtr run);
    void progressUpdated(double percent);
    void runStopped();
    void calcFinished();
    void batchCalcFinished();
    // The engines have let go of the image set: it may change again. Comes
    // after calcFinished when a stopped run's engines were still on a slice.
    void setReleased();
    // A slice of the running preview.
    void previewSliceReady(double cor, CtResult result, int size);

    void saveSettings(SaveTarget image, SaveTarget data, SaveTarget tiff, SaveLimits limits);

public slots:
    // An engine reported the end of its slice; the single-engine panel ends
    // a run through ctCalcFinished.
    void engineFinished();
    void ctCalcFinished();

private slots:
    void enginePreviewReady(quint64 runId, double cor, CtResult result, int size);

private:
    void handOutPreview();
    void releaseWhenIdle();
    // Hands the engines the run with the conditions as they are now; once.
    void freezeRun();
    void handOut(int k, int slice, bool showResult);
    int runBusy(int engines) const;
    // Clips the run's slice range to the slices of the images, keeping its
    // steps, and says so; false (with a message) when none is left.
    bool clipRange(int step);
    int sliceLines() const;
    // Images to calculate and a CoR that leaves a sinogram; says what is
    // wrong when not.
    bool runnable() const;
    int firstEngines() const;
    bool inRange(int slice) const;
    void planBlocks(int step);

    ImgDatas *m_set = nullptr;
    bool m_holding = false;
    // The latest run; engines hold their own reference while they work.
    std::shared_ptr<CalcRun> m_run;
    quint64 m_runSerial = 0;
    bool m_runFrozen = false;
    // The range's next slice would lie beyond what an int holds.
    bool m_rangeDone = false;
    bool m_refused = false;
    // Per engine, the runs of the slices handed to it and not yet reported,
    // oldest first: an engine answers every request in order, once.
    QList<std::deque<quint64>> m_pending;
    bool m_showResult = true;
    double m_progress = 0;
    QElapsedTimer m_clock;
    qint64 m_spentMs = 0;
    CalcConds m_conds;
    CalcState m_state;
    DataSaver *m_saver = nullptr;
    QThread *m_saverThread = nullptr;
    QList<CtCalc2 *> m_engines;
    QList<QThread *> m_threads;
    // Declared after the engines' list: destroyed after the destructor has
    // joined their threads.
    SinogramBlocks m_blocks;
    bool m_blocksPlanned = false;
    std::vector<double> m_previewCors;
    size_t m_previewNext = 0;
};
