#pragma once

#include "display/imgdispwcbar.h"
#include "ui_imgdispwpv.h"

// An image display with a bar and a readout row: pointer position, the
// owner's data value there, and "Scale Reset".
class ImgDispWPV : public ImgDispWCBar, public Ui_ImgDispWPV
{
    Q_OBJECT

public:
    explicit ImgDispWPV(QWidget *parent = nullptr);

    // Shows a picture position as the pointer's, for owners that handle the
    // mouse themselves.
    void showPosition(int ix, int iy) { noticedNewPos(ix, iy); }

signals:
    void newPosInvY(double x, double y);

private slots:
    void noticedNewPos(int ix, int iy);

public slots:
    void setVal(double v);
};
