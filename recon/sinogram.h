#pragma once

#include "recon/hsgm.h"
#include "recon/ringremoval.h"
#include "recon/sinogramgen.h"
#include "ui_sinogram.h"

#include <QFrame>

#include <limits>

class ChCoord;
class ImgDatas;
class ProcCtrl;

// Shows the sinogram of the current slice over a full turn (second half
// mirrored) and lets the user drag and guess the CoR. GUI thread only; the
// engines generate their own sinograms with the plain generator.
class Sinogram : public QFrame, public Ui_Sinogram
{
    Q_OBJECT

public:
    explicit Sinogram(QWidget *parent = nullptr);

    void setProcCtrl(ProcCtrl *p);
    void setImgDatas(ImgDatas *d);
    ImgDatas *imgDatas() const { return m_imgDatas; }

    // The processing panel's partial data set.
    PartialDataSet partialDataSet() const;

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
    void ringRemovalUpdated();

signals:
    // "Preview": a strip of slices at CoR - k step .. CoR + k step.
    void previewRequested(int k, double step);

public slots:
    // Generates into a caller-owned record with the processing panel's
    // partial data set. Both return false when no sinogram was made, the
    // record then keeps what it held.
    bool genSinogram0(HSgm *hSgm, bool rotAxIsV, double cor, int slice,
                      const RingRemoval *ring = nullptr);
    bool genSinogram();
    // The sinogram genSinogram makes, into hSgm, with the ring removal.
    bool genSinogram(HSgm *hSgm, const RingRemoval *ring);
    void genImage();
    void genImage2();
    void genSgmImage();

private:
    // What the picture of the current slice is made of; false when there is
    // no picture (no half turn, no images, slice outside them).
    struct Layout
    {
        int F = 0; // images per half turn: rows of each half
        int C = 0; // images in the set
        int N = 0; // detector line length
        int slice = 0;
        bool rotAxIsV = false;
    };
    bool currentLayout(Layout &l) const;
    void regenerate();
    void feedReadout();
    // The raw value the picture shows at picture pixel (x, y), false where
    // it shows no detector sample.
    bool pictureValue(double x, double y, double &value) const;
    // The lines the picture shows with a stripe filter on, made when the
    // slice, the images or the filter changed; null without a filter.
    const std::vector<double> *ringLines(const Layout &l, qint64 start);
    const std::vector<double> *cachedRingLines(const Layout &l, qint64 start) const;

    struct RingKey
    {
        int slice = -1, F = 0, C = 0, N = 0;
        qint64 start = 0;
        bool rotAxIsV = false;
        RingRemoval ring;
        const void *firstImage = nullptr, *i0 = nullptr, *bg = nullptr;
        bool operator==(const RingKey &o) const;
    };
    RingKey ringKey(const Layout &l, qint64 start) const;

    ProcCtrl *m_procCtrl = nullptr;
    ImgDatas *m_imgDatas = nullptr;
    HSgm m_hSgm;
    double m_rawMin = std::numeric_limits<double>::max();
    double m_rawMax = -std::numeric_limits<double>::max();
    ChCoord *m_coord = nullptr;
    RingKey m_ringKey;
    std::vector<double> m_ringLines; // F x N, picture row order without offset
    bool m_ringValid = false;
};
