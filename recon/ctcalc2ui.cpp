/*
 * Links one CtCalc2Ui panel to its engine. The panel's region and bar reach the engine through
 * queued signals, and what the engine reports is shown only while the run controller does not call
 * the engine stale. The result the panel keeps serves the value readout.
 */
#include "recon/ctcalc2ui.h"

#include "display/colorbar.h"
#include "recon/calccontroller.h"

CtCalc2Ui::CtCalc2Ui(QWidget *parent) : CtCalcPanel(parent)
{
    // Toggling Fix republishes the bar, so the engine's fixed flag follows the check box.
    connect(DispCt->CBar->ui.CFix, &QCheckBox::toggled, this, &CtCalc2Ui::publishBar);
}

void CtCalc2Ui::setEngine(CtCalc2 *e)
{
    // Drops every link between the panel and the previous engine, in both directions, including
    // DispCt's. The panel's own newBar link is dropped too, so reconnecting does not make it
    // twice.
    if (engine) {
        disconnect(engine, nullptr, this, nullptr);
        disconnect(this, nullptr, engine, nullptr);
        disconnect(DispCt, nullptr, engine, nullptr);
        disconnect(DispCt, &ImgDispWCBar::newBar, this, &CtCalc2Ui::publishBar);
    }
    engine = e;
    if (!e)
        return;
    connect(e, &CtCalc2::sliceStarted, this, &CtCalc2Ui::engineStarted);
    connect(e, &CtCalc2::sliceEnded, this, &CtCalc2Ui::engineEnded);
    connect(e, &CtCalc2::calcRegionChosen, this, &CtCalc2Ui::engineRegion);
    connect(e, &CtCalc2::barRangeFound, this, &CtCalc2Ui::engineBar);
    connect(e, &CtCalc2::resultReady, this, &CtCalc2Ui::takeResult);
    connect(this, &CtCalc2Ui::calcRegionForEngine, e, &CtCalc2::setCalcRegion);
    connect(this, &CtCalc2Ui::barForEngine, e, &CtCalc2::setBar);
    // The bar first, so the engine draws with the values that were changed.
    connect(DispCt, &ImgDispWCBar::newBar, this, &CtCalc2Ui::publishBar);
    connect(DispCt, &ImgDispWCBar::newBar, e, &CtCalc2::genResImage);
    // Publishes at once, so a new engine starts with the panel's current region and bar.
    publishRegion();
    publishBar();
}

void CtCalc2Ui::publishRegion()
{
    const Region r = calcRegionFields();
    emit calcRegionForEngine(r.x0, r.z0, r.x1, r.z1, crSet);
}

void CtCalc2Ui::publishBar()
{
    emit barForEngine(DispCt->CBar->greyLevel(), DispCt->CBar->isFixed());
}

bool CtCalc2Ui::engineIsStale() const
{
    // Without a controller the engine is never stale.
    return m_controller && m_controller->isStale(engine);
}

void CtCalc2Ui::engineRegion(double x0, double z0, double x1, double z1)
{
    if (!engineIsStale())
        setCR(x0, z0, x1, z1);
}

void CtCalc2Ui::engineBar(double min, double max)
{
    if (!engineIsStale())
        setCBarMinMaxForced(min, max);
}

void CtCalc2Ui::takeResult(const QImage &picture, CtResult result, int size)
{
    if (engineIsStale())
        return;
    m_result = std::move(result);
    // The result must hold size x size values; size 512 needs 262144. Otherwise the readout gets 0
    // and returns null. size_t keeps the product from overflowing int.
    m_resultN = m_result && m_result->size() == size_t(size) * size_t(size) ? size : 0;
    DispCt->image = picture;
    newImage();
}

void CtCalc2Ui::engineStarted(int slice)
{
    if (engineIsStale())
        return;
    showStartTime();
    showSliceNo(slice);
}

void CtCalc2Ui::engineEnded()
{
    if (engineIsStale())
        return;
    showEndTime();
    showSpentT();
}

const double *CtCalc2Ui::readoutValues(int &n) const
{
    n = m_resultN;
    return m_result && n > 0 ? m_result->data() : nullptr;
}

void CtCalc2Ui::newImage()
{
    DispCt->newImage();
    DispCt->update();
}

void CtCalc2Ui::saveImage(QString fname)
{
    DispCt->saveImage(fname);
}
