#include "recon/ctcalc.h"

#include "common/greylevel.h"
#include "display/colorbar.h"
#include "imagedata/imgdatas.h"
#include "recon/calcconds.h"
#include "recon/ctprogress.h"
#include "recon/sinogram.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

CtCalc::CtCalc(QWidget *parent) : CtCalcPanel(parent)
{
    progressThread = new QThread(this);
    progress = new CtProgress;
    progress->moveToThread(progressThread);

    connect(StartCalc, &QPushButton::clicked, this, &CtCalc::askToStartCalc);
    connect(DispCt, &ImgDispWCBar::newBar, this, &CtCalc::genResImage);
    connect(this, &CtCalc::startCalcAll, progress, &CtProgress::startCalcAll, Qt::QueuedConnection);
    connect(progress, &CtProgress::calcAll, this, &CtCalc::calcAll, Qt::QueuedConnection);
    connect(this, &CtCalc::startCalcOneByOne, progress, &CtProgress::startCalcOneByOne,
            Qt::QueuedConnection);
    connect(progress, &CtProgress::calcOne, this, &CtCalc::calcOne, Qt::QueuedConnection);
    connect(this, &CtCalc::finishedCalcOne, progress, &CtProgress::calcNext, Qt::QueuedConnection);
    connect(progress, &CtProgress::finishedCalcOneByOne, this, &CtCalc::endCt,
            Qt::QueuedConnection);
}

CtCalc::~CtCalc()
{
    progressThread->quit();
    progressThread->wait();
    delete progress;
}

void CtCalc::calcCt()
{
    if (running)
        endCt();
    else
        startCt();
}

void CtCalc::stopCt()
{
    endCt();
}

void CtCalc::stopRun()
{
    if (running || m_allPending)
        endCt();
}

void CtCalc::startCt()
{
    if (!sinogram || !conds)
        return;
    showStartTime();
    const bool made = sinogram->genSinogram();
    const HSgm &h = sinogram->ownSinogram();
    const ImgDatas *set = sinogram->imgDatas();
    // Rows shorter than two samples have no ramp filter, and without images
    // in the run's conditions there are no angles: no sinogram either way.
    // The run that asked still ends: a start that never finishes would keep
    // the window (and a batch waiting for it) calculating for ever.
    if (!made || !set || qint64(h.width) * h.height <= 0 || h.width / 2 * 2 < 2
        || conds->dataSetImages <= 0) {
        showEndTime();
        emit calcFinished();
        return;
    }

    m_hSgm = h;
    // Stripes come out of the detector lines, before the shift to the CoR.
    if (conds->ringRemoval.method != RingMethod::None
        && !sinogram->genSinogram(&m_hSgm, &conds->ringRemoval)) {
        showEndTime();
        emit calcFinished();
        return;
    }
    showSliceNo(m_hSgm.slice);
    m_rows = m_hSgm.height;
    const int n = m_hSgm.width / 2 * 2;
    // This panel divides by the rows it has, not by the run's image count.
    if (!m_kernel.prepare(n, m_rows, m_rows, conds->rampFilter, conds->algorithm)) {
        showEndTime();
        emit calcFinished();
        return;
    }
    m_angles = rowAngles(*conds, *set);
    if (!crSet)
        setCR(0, 0, n, n);
    QImage picture(n, n, QImage::Format_Grayscale8);
    picture.fill(0);
    DispCt->image = picture;

    progressThread->start();
    running = true;
    if (CalcAtOnce->isChecked()) {
        // Not running by the panel's own rule, but a stop still drops the
        // queued step rather than letting it finish into a later run.
        m_allPending = true;
        emit startCalcAll();
        running = false;
    } else {
        progress->total = m_rows;
        progress->index = 0;
        emit startCalcOneByOne();
    }
}

void CtCalc::endCt()
{
    running = false;
    m_allPending = false;
    // The sequencer's thread does next to nothing, so waiting for it is
    // short. Requests still queued either way belong to the run just ended:
    // dropped, so that a new start never meets a step of the old run.
    progressThread->quit();
    progressThread->wait();
    QCoreApplication::removePostedEvents(progress);
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    showEndTime();
    showSpentT();
    emit calcFinished();
}

void CtCalc::calcAll()
{
    if (!m_allPending)
        return;
    m_allPending = false;
    if (hasResult()) {
        // One thread: this panel computes in the GUI thread alone.
        const Region r = calcRegionFields();
        std::vector<const double *> rows(static_cast<size_t>(m_rows));
        for (int i = 0; i < m_rows; ++i)
            rows[size_t(i)] = m_hSgm.sgmRow(i);
        m_kernel.reconstruct(rows.data(), m_rows, m_angles,
                             CalcRegion{r.x0, r.z0, r.x1, r.z1, true}, 1, nullptr);
        genResImage();
    }
    endCt();
}

void CtCalc::calcOne(int iz)
{
    if (!running || iz < 0 || iz >= m_rows || !hasResult())
        return;
    // Read for every row: a region typed during the run counts from the next
    // projection on.
    const Region r = calcRegionFields();
    m_kernel.addRow(iz, m_hSgm.sgmRow(iz), m_angles, CalcRegion{r.x0, r.z0, r.x1, r.z1, true});
    genResImage();
    showEndTime();
    emit finishedCalcOne();
}

void CtCalc::genResImage()
{
    if (!hasResult())
        return;
    ColorBar *bar = DispCt->CBar;
    const ReconMethod &m = m_kernel.method();
    if (m.hasResult()) {
        const ValueRange range = m.range();
        if (!bar->isFixed() && range.valid()) {
            bar->setMin(range.min);
            bar->setMax(range.max);
            bar->update();
        }
    }
    const QImage picture = greyImage(bar->greyLevel(), m.result().data(), m.size(), m.size());
    if (picture.isNull())
        return;
    DispCt->image = picture;
    DispCt->newImage();
    DispCt->update();
}

const double *CtCalc::readoutValues(int &n) const
{
    n = hasResult() ? m_kernel.n() : 0;
    return n > 0 ? m_kernel.method().result().data() : nullptr;
}

void CtCalc::setSaveTargets(const SaveTarget &imageTarget, const SaveTarget &dataTarget)
{
    m_imageSave = imageTarget;
    m_dataSave = dataTarget;
}
