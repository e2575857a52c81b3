#include "recon/ctcalc2ui.h"

#include "display/colorbar.h"

#include <cmath>

namespace {
QString numberText(double v)
{
    return QString::number(v, 'g', 6);
}

const char *const kTimeFormat = "hh:mm:ss.zzz";
} // namespace

CtCalc2Ui::CtCalc2Ui(QWidget *parent) : QFrame(parent)
{
    setupUi(this);
    connect(SetCRegion, &QPushButton::clicked, this, &CtCalc2Ui::setCRegion);
    connect(DispCt, &ImgDisp::newS, this, &CtCalc2Ui::noticedNewS);
    connect(DispCt, &ImgDispWPV::newPosInvY, this, &CtCalc2Ui::noticedNewPos);
    // Typed regions reach the engine when the typing ends.
    for (QLineEdit *e : {Crx0, Crz0, Crx1, Crz1})
        connect(e, &QLineEdit::editingFinished, this, &CtCalc2Ui::publishRegion);
    connect(DispCt->CBar->ui.CFix, &QCheckBox::toggled, this, &CtCalc2Ui::publishBar);
    // The first calculation replaces this default by the whole result.
    setCR(0, 0, 2047, 2047);
    crSet = false;
}

void CtCalc2Ui::setEngine(CtCalc2 *e)
{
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
    connect(e, &CtCalc2::calcRegionChosen, this, &CtCalc2Ui::setCR);
    connect(e, &CtCalc2::barRangeFound, this, &CtCalc2Ui::setCBarMinMaxForced);
    connect(e, &CtCalc2::resultReady, this, &CtCalc2Ui::takeResult);
    connect(this, &CtCalc2Ui::calcRegionForEngine, e, &CtCalc2::setCalcRegion);
    connect(this, &CtCalc2Ui::barForEngine, e, &CtCalc2::setBar);
    // The bar first, so the engine draws with the values that were changed.
    connect(DispCt, &ImgDispWCBar::newBar, this, &CtCalc2Ui::publishBar);
    connect(DispCt, &ImgDispWCBar::newBar, e, &CtCalc2::genResImage);
    publishRegion();
    publishBar();
}

void CtCalc2Ui::publishRegion()
{
    emit calcRegionForEngine(Crx0->text().toDouble(), Crz0->text().toDouble(),
                             Crx1->text().toDouble(), Crz1->text().toDouble(), crSet);
}

void CtCalc2Ui::publishBar()
{
    emit barForEngine(DispCt->CBar->greyLevel(), DispCt->CBar->isFixed());
}

void CtCalc2Ui::takeResult(const QImage &picture, CtResult result, int size)
{
    m_result = std::move(result);
    m_resultN = m_result && m_result->size() == size_t(size) * size_t(size) ? size : 0;
    DispCt->image = picture;
    newImage();
}

void CtCalc2Ui::engineStarted(int slice)
{
    showStartTime();
    showSliceNo(slice);
}

void CtCalc2Ui::engineEnded()
{
    showEndTime();
    showSpentT();
}

void CtCalc2Ui::noticedNewPos(double x, double z)
{
    if (!m_result || m_resultN <= 0 || !(x >= 0 && x < m_resultN) || !(z >= 0 && z < m_resultN))
        return;
    DispCt->setVal((*m_result)[size_t(z) * size_t(m_resultN) + size_t(x)]);
}

void CtCalc2Ui::noticedNewS(QRectF s)
{
    setDR(s.x(), s.y(), s.x() + s.width(), s.y() + s.height());
}

void CtCalc2Ui::setCRegion()
{
    setCR(std::floor(Drx0->text().toDouble()), std::floor(Drz0->text().toDouble()),
          std::ceil(Drx1->text().toDouble()), std::ceil(Drz1->text().toDouble()));
}

void CtCalc2Ui::showStartTime()
{
    startTime = QDateTime::currentDateTime();
    StartT->setText(startTime.toString(kTimeFormat));
}

void CtCalc2Ui::showEndTime()
{
    endTime = QDateTime::currentDateTime();
    EndT->setText(endTime.toString(kTimeFormat));
}

void CtCalc2Ui::showSpentT()
{
    SpentT->setText(numberText(startTime.msecsTo(endTime) / 1000.0));
}

void CtCalc2Ui::showSliceNo(int no)
{
    ShowSliceNo->setText(QString::number(no));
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

void CtCalc2Ui::setCR(double rx0, double rz0, double rx1, double rz1)
{
    const double old[4] = {Crx0->text().toDouble(), Crz0->text().toDouble(),
                           Crx1->text().toDouble(), Crz1->text().toDouble()};
    Crx0->setText(numberText(rx0));
    Crz0->setText(numberText(rz0));
    Crx1->setText(numberText(rx1));
    Crz1->setText(numberText(rz1));
    if (old[0] == rx0 && old[1] == rz0 && old[2] == rx1 && old[3] == rz1)
        return;
    crSet = true;
    emit cRUpdated(rx0, rz0, rx1, rz1);
    publishRegion();
}

void CtCalc2Ui::setDR(double rx0, double rz0, double rx1, double rz1)
{
    const double old[4] = {Drx0->text().toDouble(), Drz0->text().toDouble(),
                           Drx1->text().toDouble(), Drz1->text().toDouble()};
    Drx0->setText(numberText(rx0));
    Drz0->setText(numberText(rz0));
    Drx1->setText(numberText(rx1));
    Drz1->setText(numberText(rz1));
    if (old[0] == rx0 && old[1] == rz0 && old[2] == rx1 && old[3] == rz1)
        return;
    DispCt->view = QRectF(rx0, rz0, rx1 - rx0, rz1 - rz0);
    DispCt->scaleSet = true;
    DispCt->update();
    emit dRUpdated(rx0, rz0, rx1, rz1);
}

void CtCalc2Ui::setFixColorScale(bool f)
{
    DispCt->CBar->setFixColorScale(f);
    publishBar();
}

void CtCalc2Ui::setCBarMinMaxForced(double min, double max)
{
    DispCt->CBar->setMin(min);
    DispCt->CBar->setMax(max);
    DispCt->CBar->update();
    publishBar();
}
