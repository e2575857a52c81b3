#pragma once

#include "common/greylevel.h"
#include "recon/calcrun.h"
#include "recon/hsgm.h"
#include "recon/reconstruct.h"
#include "recon/savingrecords.h"
#include "recon/slicekernel.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class ImgDatas;
class SinogramBlocks;
struct CalcConds;

// A finished result handed to a panel; shared read-only, so a panel reads
// it while the engine already rebuilds the next slice in its own buffer.
using CtResult = std::shared_ptr<const std::vector<double>>;

// One reconstruction engine: created without parent and moved to a thread of
// its own; reconstructs one slice per startCt addressed to it. It needs no
// panel: it reads the image set and the run's conditions, takes the
// calculation region and the colour bar through its slots, and reports
// through signals only.
//
// Requests are handled one at a time, in the order they arrive. A request
// that reaches the engine while it is busy (a call made from inside a slice)
// is dropped without a signal; a request queued while a slice runs is
// delivered after that slice and handled then, with its own calcFinished.
// Every handled request ends with exactly one calcFinished, so a dispatcher
// that sends a slice only to an engine it has seen finish loses nothing.
class CtCalc2 : public QObject
{
    Q_OBJECT

public:
    explicit CtCalc2(QObject *parent = nullptr);

    // Owner, before the engine's thread starts. Both are read during every
    // slice and must stay unchanged while a run is active; `conds` serves
    // until a run is set (setRun), which then brings its own.
    void setSources(const ImgDatas *set, const CalcConds *conds);
    // Owner, before the thread starts: where a range's block sinograms are
    // taken from (horizontal axis); without it each slice makes its own.
    void setSinogramBlocks(SinogramBlocks *blocks) { m_blocks = blocks; }

    // Any thread.
    bool isBusy() const { return m_busy.load(); }

    // Engine thread, or any thread while no request is pending (tests).
    int n() const { return m_n; }
    const SliceKernel &kernel() const { return m_kernel; }
    const HSgm &sinogram() const { return m_hSgm; }
    CalcRegion calcRegion() const { return m_region; }
    GreyLevel bar() const { return m_bar; }

signals:
    void calcFinished();
    void saveDataWDiscard(SavingData *data);
    void saveImgWDiscard(SavingImg *img);
    void ctImage(int slice, QImage imge);

    // Reports for a panel.
    void sliceStarted(int slice);
    void sliceEnded();
    // The region was never set, so the whole result was used.
    void calcRegionChosen(double x0, double z0, double x1, double z1);
    // The colour scale is not fixed: the new result's extremes.
    void barRangeFound(double min, double max);
    void resultReady(QImage picture, CtResult result, int size);
    // A slice of a preview run: the whole n x n result at that CoR.
    void previewReady(quint64 runId, double cor, CtResult result, int size);

public slots:
    void startCt(CtCalc2 *ctc2, bool rotAxIsV, double cor, int slice, bool genAndDispImage = true);
    void genResImage();
    void saveImage();
    void saveData();
    void saveTiff();
    // The data file or the float TIFF of the result, as a record for the saver.
    void saveValues(bool tiff);
    void setSaveImage(bool f, QString path, QString name, QString tag);
    void setSaveData(bool f, QString path, QString name, QString tag);
    void setSaveTiff(bool f, QString path, QString name, QString tag);
    // The three targets and what the data files keep, at once.
    void setSaveSettings(SaveTarget image, SaveTarget data, SaveTarget tiff, SaveLimits limits);
    void setCalcRegion(double x0, double z0, double x1, double z1, bool set);
    void setBar(GreyLevel bar, bool fixed);
    // The run the following requests belong to: its conditions are read and
    // its stop flag abandons them (no picture, no save).
    void setRun(CalcRunPtr run);

private:
    void previewSlice(bool rotAxIsV, double cor, int slice, const std::atomic<bool> *cancel);
    const CalcConds *conds() const { return m_run ? &m_run->conds : m_conds; }

    // Set by the owner before the thread starts, then only read.
    const ImgDatas *m_set = nullptr;
    const CalcConds *m_conds = nullptr;
    SinogramBlocks *m_blocks = nullptr;

    // Written by the engine thread, read by anybody.
    std::atomic<bool> m_busy{false};

    // Engine thread only.
    CalcRunPtr m_run;
    HSgm m_hSgm;
    SliceKernel m_kernel;
    int m_n = 0;
    int m_slice = 0;
    CalcRegion m_region;
    GreyLevel m_bar;
    bool m_barFixed = false;
    QImage m_image;
    bool m_imgValid = false;
    bool m_genAndDisp = true;
    SaveTarget m_imageTarget;
    SaveTarget m_dataTarget;
    SaveTarget m_tiffTarget;
    SaveLimits m_limits;
};

Q_DECLARE_METATYPE(CtResult)
