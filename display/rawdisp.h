#pragma once

#include "display/imgdispwpv.h"

class ImgDatas;

// The display of raw projections; the main window hands it the image set.
class RawDisp : public ImgDispWPV
{
    Q_OBJECT

public:
    explicit RawDisp(QWidget *parent = nullptr);

    ImgDatas *imgDatas = nullptr; // not owned
};
