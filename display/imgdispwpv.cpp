/*
 * Adds the readout row to the bar display. Each new pointer position is written into the position
 * fields and passed on as newPosInvY, and Scale Reset resets the view.
 */
#include "display/imgdispwpv.h"

#include <QGridLayout>

ImgDispWPV::ImgDispWPV(QWidget *parent) : ImgDispWCBar(parent)
{
    Ui_ImgDispWPV::setupUi(this);
    controlsGrid->addWidget(PVFrame, 0, 0);
    connect(this, &ImgDisp::newPos, this, &ImgDispWPV::noticedNewPos);
    connect(ResetScale, &QPushButton::clicked, this, &ImgDisp::resetScale);
    resize(width(), width());
}

void ImgDispWPV::noticedNewPos(int ix, int iy)
{
    PosX->setText(QString::number(ix, 'g', 6));
    PosY->setText(QString::number(iy, 'g', 6));
    emit newPosInvY(ix, iy);
}

void ImgDispWPV::setVal(double v)
{
    Val->setText(QString::number(v, 'g', 6));
}
