#pragma once

#include "recon/ctcalcpanel.h"
#include "recon/hsgm.h"
#include "recon/reconstruct.h"
#include "recon/savingrecords.h"
#include "recon/slicekernel.h"

#include <QString>

class CtProgress;
class QThread;
class Sinogram;
struct CalcConds;

// The single-engine calculation panel ("CT1"): reconstructs the slice of the
// sinogram panel with its own kernel in the GUI thread, either at once or
// one projection at a time with a new picture after each. A CtProgress in a
// thread of its own paces the second mode, so the GUI repaints in between.
class CtCalc : public CtCalcPanel
{
    Q_OBJECT

public:
    explicit CtCalc(QWidget *parent = nullptr);
    ~CtCalc() override;

    void setConds(const CalcConds *c) { conds = c; }
    void setSinogram(Sinogram *s) { sinogram = s; }
    bool isRunning() const { return running; }
    const SliceKernel &kernel() const { return m_kernel; }

    // Read during a calculation; the main window fills it at the start of
    // every run.
    const CalcConds *conds = nullptr;
    Sinogram *sinogram = nullptr;
    CtProgress *progress = nullptr;
    // Runs from each start to its end; owned by the panel.
    QThread *progressThread = nullptr;
    bool running = false;

signals:
    void askToStartCalc();
    void startCalcAll();
    void calcFinished();
    void startCalcOneByOne();
    void finishedCalcOne();

private slots:
    void startCt();
    void stopCt();
    void endCt();
    void calcAll();
    void calcOne(int iz);

public slots:
    void calcCt();
    // Ends a calculation in progress, in either mode; nothing when idle.
    void stopRun();
    void genResImage();
    void setSaveTargets(const SaveTarget &imageTarget, const SaveTarget &dataTarget);

protected:
    const double *readoutValues(int &n) const override;

private:
    bool hasResult() const { return m_kernel.n() > 0; }

    // An at-once calculation is queued with the sequencer.
    bool m_allPending = false;
    SliceKernel m_kernel;
    // A copy of the sinogram panel's sinogram taken at the start, so that a
    // new slice or CoR chosen during a one-at-a-time run cannot change the
    // rows under it.
    HSgm m_hSgm;
    int m_rows = 0;
    RowAngles m_angles;

    // Accepted from the main window; this panel does not save.
    SaveTarget m_imageSave, m_dataSave;
};
