#pragma once

#include "recon/hsgm.h"
#include "recon/sinogramgen.h"
#include "ui_sinogram.h"

#include <QFrame>
#include <QMutex>

#include <limits>

class ChCoord;
class ImgDatas;
class ProcCtrl;

// Shows the sinogram of the current slice over a full turn (second half
// mirrored), lets the user drag and guess the CoR, and is the sinogram
// generator the engines call.
class Sinogram : public QFrame, public Ui_Sinogram
{
    Q_OBJECT

public:
    explicit Sinogram(QWidget *parent = nullptr);

    void setProcCtrl(ProcCtrl *p);
    void setImgDatas(ImgDatas *d);

    // The values the generator uses when no partial data set is passed in;
    // published from the GUI thread, readable from any thread.
    PartialDataSet partialDataSet() const;

    // Generates into a caller-owned record with the given partial data set;
    // reads only the image set, so engine threads call it directly.
    bool genSinogram0(HSgm *hSgm, bool rotAxIsV, double cor, int slice,
                      const PartialDataSet &partial);

    const HSgm &ownSinogram() const { return m_hSgm; }
    double rawMinimum() const { return m_rawMin; }
    double rawMaximum() const { return m_rawMax; }
    // Images per half turn of the current picture; 0 when there is none.
    int imagesPerHalfTurn() const;

private slots:
    void mMoved();
    void newPos(double x, double y);
    void corUpdated();
    void autoUpdateUpdated();
    void sliceNoUpdated();
    void rotAxUpdated();
    void angleOriginUpdated();
    void dataSetRangeUpdated();
    void usePartialDataSetUpdated();
    void dataSetUsingImagesUpdated();
    void dataSetStartImageNoUpdated();
    void corEditingFinished();
    void guessCor();

public slots:
    // Uses the published partial data set.
    void genSinogram0(HSgm *hSgm, bool rotAxIsV, double cor, int slice);
    void genSinogram();
    void genImage();
    void genImage2();
    void genSgmImage();

private:
    void publishPartial();
    void regenerate();
    void feedReadout();

    ProcCtrl *m_procCtrl = nullptr;
    ImgDatas *m_imgDatas = nullptr;
    HSgm m_hSgm;
    double m_rawMin = std::numeric_limits<double>::max();
    double m_rawMax = -std::numeric_limits<double>::max();
    ChCoord *m_coord = nullptr;

    // Written in the GUI thread on the processing panel's notifications,
    // read by any thread that generates without explicit values.
    mutable QMutex m_partialMutex;
    PartialDataSet m_partial;
};
