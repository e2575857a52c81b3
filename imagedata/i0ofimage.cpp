/*
 * Builds the I0 settings frame; shows I0 values to six significant digits.
 */
#include "imagedata/i0ofimage.h"

I0ofImage::I0ofImage(QWidget *parent) : QFrame(parent)
{
    setupUi(this);
    XafsFile->setMode(0);
}

void I0ofImage::setI0Val(double v)
{
    I0Val->setText(QString::number(v, 'g', 6));
}
