#include "recon/ctcalc2.h"

#include "display/greylevel.h"
#include "recon/calcconds.h"
#include "recon/ctcalc2ui.h"
#include "recon/parallelfor.h"
#include "recon/savingrecords.h"
#include "recon/sinogram.h"

#include <QDebug>
#include <QMetaMethod>

#include <memory>

namespace {
constexpr double kPi = 3.141592653589793;
} // namespace

CtCalc2::CtCalc2(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<CtCalc2 *>();
    qRegisterMetaType<SavingData *>();
    qRegisterMetaType<SavingImg *>();
}

void CtCalc2::setUi(CtCalc2Ui *panel)
{
    ui = panel;
}

void CtCalc2::setupFFT(int length, int projections)
{
    fbp.setup(length, projections);
}

void CtCalc2::setCalcRegion(double x0, double z0, double x1, double z1, bool set)
{
    m_cr[0] = x0;
    m_cr[1] = z0;
    m_cr[2] = x1;
    m_cr[3] = z1;
    m_crSet = set;
}

void CtCalc2::setBar(const GreyLevel &bar, bool fixed)
{
    m_bar = bar;
    m_barFixed = fixed;
}

void CtCalc2::startCt(CtCalc2 *ctc2, bool rotAxIsV, double cor, int slice, bool genAndDispImage)
{
    if (ctc2 != this || busy || !ui)
        return;
    genAndDisp = genAndDispImage;
    busy = true;
    m_slice = slice;
    CtCalc2Ui *panel = ui;
    QMetaObject::invokeMethod(
        panel, [panel, slice] {
            panel->showStartTime();
            panel->showSliceNo(slice);
        },
        Qt::QueuedConnection);

    if (reconstruct(rotAxIsV, cor, slice)) {
        imgValid = false;
        if (genAndDisp)
            genResImage();
        if (saveImg)
            saveImage();
        if (saveDat)
            saveData();
        if (imgValid)
            emit ctImage(m_slice, image.copy());
    }

    busy = false;
    QMetaObject::invokeMethod(
        panel, [panel] {
            panel->showEndTime();
            panel->showSpentT();
        },
        Qt::QueuedConnection);
    emit calcFinished();
}

bool CtCalc2::reconstruct(bool rotAxIsV, double cor, int slice)
{
    if (!sinogram || !conds)
        return false;
    // The run's own partial-set values: they match the angles below and do
    // not change while the run is active.
    PartialDataSet partial;
    partial.use = conds->usePartialDataSet;
    partial.startImageNo = conds->startImageNo;
    partial.usingImages = conds->usingImages;
    if (!sinogram->genSinogram0(&hSgm, rotAxIsV, cor, slice, partial))
        return false;
    const int w = hSgm.width;
    if (qint64(w) * hSgm.height <= 0)
        return false;
    // Fewer than two samples have no ramp filter: treated as no sinogram.
    if (w / 2 * 2 < 2)
        return false;
    const int D = conds->dataSetImages;
    if (D <= 0) {
        qDebug() << "No projection angles: data set images" << D;
        return false;
    }
    rows = hSgm.height;
    n = w / 2 * 2;

    fbp.ensure(n, rows);
    fbp.clearResult(n);
    if (!m_crSet) {
        setCalcRegion(0, 0, n, n, true);
        CtCalc2Ui *panel = ui;
        const double size = n;
        QMetaObject::invokeMethod(
            panel, [panel, size] { panel->setCR(0, 0, size, size); }, Qt::QueuedConnection);
    }
    const double dTheta = (conds->dataSetRange / 180 * kPi) / D;
    const double theta0 = conds->startImageNo * dTheta + (conds->angleOrigin / 180 * kPi);
    for (int i = 0; i < rows; ++i)
        fbp.forward(hSgm.sgmRow(i), i);
    for (int i = 0; i < rows; ++i)
        fbp.filter(i);
    {
        ActiveSliceGuard active;
        fbp.backProjectAll(rows, m_cr[0], m_cr[2], m_cr[1], m_cr[3], theta0, dTheta,
                           threadsForOneSlice());
    }
    return true;
}

void CtCalc2::genResImage()
{
    if (n <= 0 || fbp.n != n || fbp.resultRows() != n)
        return;
    if (!m_barFixed) {
        fbp.minMax();
        if (fbp.resMin <= fbp.resMax) {
            m_bar.minV = fbp.resMin;
            m_bar.maxV = fbp.resMax;
            if (ui) {
                CtCalc2Ui *panel = ui;
                const double lo = fbp.resMin, hi = fbp.resMax;
                QMetaObject::invokeMethod(
                    panel, [panel, lo, hi] { panel->setCBarMinMaxForced(lo, hi); },
                    Qt::QueuedConnection);
            }
        }
    }
    image = greyImage(m_bar, fbp.result.data(), n, n);
    imgValid = !image.isNull();
    if (imgValid && genAndDisp && ui) {
        CtCalc2Ui *panel = ui;
        const auto result = std::make_shared<const std::vector<double>>(fbp.result);
        const QImage picture = image.copy();
        const int size = n;
        QMetaObject::invokeMethod(
            panel, [panel, picture, result, size] { panel->takeResult(picture, result, size); },
            Qt::QueuedConnection);
    }
}

void CtCalc2::saveImage()
{
    if (!imgValid)
        genResImage();
    if (!imgValid)
        return;
    // Nobody to take the record (the saver is not attached): do not leak it.
    if (!isSignalConnected(QMetaMethod::fromSignal(&CtCalc2::saveImgWDiscard)))
        return;
    auto *rec = new SavingImg{imgPath, imgName, imgTag, sliceNumberText(m_slice), image.copy()};
    emit saveImgWDiscard(rec);
}

void CtCalc2::saveData()
{
    if (!isSignalConnected(QMetaMethod::fromSignal(&CtCalc2::saveDataWDiscard)))
        return;
    const double upper = conds ? conds->upperLimit : 10.0;
    const double lower = conds ? conds->lowerLimit : -10.0;
    const double offset = conds ? conds->offset : 0.0;
    const int resRows = fbp.resultRows();
    auto rec = std::make_unique<SavingData>();
    rec->path = datPath;
    rec->name = datName;
    rec->tag = datTag;
    rec->number = sliceNumberText(m_slice);
    rec->bytes = ctDataText(fbp.result.data(), resRows, resRows > 0 ? fbp.n : 0, m_cr[0],
                            m_cr[1], m_cr[2], m_cr[3], upper, lower, offset);
    if (rec->bytes.isEmpty())
        return;
    emit saveDataWDiscard(rec.release());
}

void CtCalc2::setSaveImage(bool f, QString path, QString name, QString tag)
{
    saveImg = f;
    imgPath = path;
    imgName = name;
    imgTag = tag;
}

void CtCalc2::setSaveData(bool f, QString path, QString name, QString tag)
{
    saveDat = f;
    datPath = path;
    datName = name;
    datTag = tag;
}
