#pragma once

#include "display/greylevel.h"
#include "recon/ctfbp.h"
#include "recon/hsgm.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>

class CtCalc2Ui;
class Sinogram;
struct CalcConds;
struct SavingData;
struct SavingImg;

// One reconstruction engine: created without parent and moved to a thread of
// its own; reconstructs one slice per startCt addressed to it. It reaches its
// panel (GUI thread) only by queued calls, and the panel publishes the
// calculation region and the colour bar to it the same way.
class CtCalc2 : public QObject
{
    Q_OBJECT

public:
    explicit CtCalc2(QObject *parent = nullptr);

    // Called by the owner in the GUI thread before the first request.
    void setUi(CtCalc2Ui *panel);

    // Engine thread (queue the call from elsewhere): sizes the kernel for a
    // run; `projections` is also the divisor of the inverse transform.
    void setupFFT(int length, int projections);
    // Engine thread: the panel's calculation region and whether it was set.
    void setCalcRegion(double x0, double z0, double x1, double z1, bool set);
    // Engine thread: the panel's colour bar (mapping and "Fix").
    void setBar(const GreyLevel &bar, bool fixed);

    bool isBusy() const { return busy.load(); }
    const GreyLevel &bar() const { return m_bar; }
    const double *calcRegion() const { return m_cr; }

    CtCalc2Ui *ui = nullptr;
    const CalcConds *conds = nullptr; // owned by the main window, fixed during a run
    Sinogram *sinogram = nullptr;     // the generator; only its thread-safe part is used
    HSgm hSgm;
    std::atomic<bool> busy{false}; // also read by the dispatcher
    int n = 0;
    int rows = 0;
    CtFbp fbp;
    QImage image; // the engine's own picture; the panel gets copies
    bool imgValid = false;
    bool genAndDisp = true;
    bool saveImg = false;
    QString imgPath, imgName, imgTag;
    bool saveDat = false;
    QString datPath, datName, datTag;

signals:
    void calcFinished();
    void saveDataWDiscard(SavingData *data);
    void saveImgWDiscard(SavingImg *img);
    void ctImage(int slice, QImage imge);

public slots:
    void startCt(CtCalc2 *ctc2, bool rotAxIsV, double cor, int slice,
                 bool genAndDispImage = true);
    void genResImage();
    void saveImage();
    void saveData();
    void setSaveImage(bool f, QString path, QString name, QString tag);
    void setSaveData(bool f, QString path, QString name, QString tag);

private:
    bool reconstruct(bool rotAxIsV, double cor, int slice);

    int m_slice = 0; // the slice number the panel shows
    double m_cr[4] = {0, 0, 2047, 2047};
    bool m_crSet = false;
    GreyLevel m_bar;
    bool m_barFixed = false;
};
