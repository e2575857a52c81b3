#pragma once

#include "display/imgdisp.h"
#include "ui_imgdispwcbar.h"

class QGridLayout;

// An image display with a grey-scale bar ("CBar") to the right of the
// picture and the bar's Min/Max/Fix controls below it.
class ImgDispWCBar : public ImgDisp, public Ui_ImgDispWCBar
{
    Q_OBJECT

public:
    explicit ImgDispWCBar(QWidget *parent = nullptr);

signals:
    void newBar();

protected:
    QGridLayout *controlsGrid; // row below the picture: readouts, bar controls
};
