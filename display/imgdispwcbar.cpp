/*
 * Builds the bar display's layout. The bar sits beside the picture, and a controls row spans both
 * columns beneath it. Changes to the bar are relayed as newBar.
 */
#include "display/imgdispwcbar.h"

#include "display/colorbar.h"

#include <QGridLayout>

ImgDispWCBar::ImgDispWCBar(QWidget *parent) : ImgDisp(parent)
{
    Ui_ImgDispWCBar::setupUi(this);
    gridLayout->addWidget(CBar, 0, 1);
    controlsGrid = new QGridLayout;
    controlsGrid->setObjectName("controlsGrid");
    gridLayout->addLayout(controlsGrid, 1, 0, 1, 2);
    gridLayout->setRowStretch(0, 1); // extra height goes to the picture, not the controls
    controlsGrid->addWidget(CBar->ui.CBarUIBase, 0, 1);
    connect(CBar, &ColorBar::newBar, this, &ImgDispWCBar::newBar);
}
