#include "display/rawdisp.h"

RawDisp::RawDisp(QWidget *parent) : ImgDispWPV(parent)
{
    // A right click picks the CoR here.
    rightClickFits = false;
}
