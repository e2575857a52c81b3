#pragma once

#include "display/mousec.h"

#include <QObject>

// Maps surface pixels to an owner's world coordinates and back; with a mouse
// source it pans (drag) and zooms (wheel, right-drag rectangle) the world.
// Ranges are not checked: owners keep them non-degenerate.
class ChCoord : public QObject
{
    Q_OBJECT

public:
    explicit ChCoord(QObject *parent = nullptr);

    void setMouse(MouseC *m);
    void setScreen(double x0, double y0, double x1, double y1);
    void setWorld(double x0, double y0, double x1, double y1);

    double sToWx(double sx) const { return wx0 + (sx - sx0) * (wx1 - wx0) / (sx1 - sx0); }
    double sToWy(double sy) const { return wy0 + (sy - sy0) * (wy1 - wy0) / (sy1 - sy0); }
    double wToSx(double x) const { return sx0 + (x - wx0) * (sx1 - sx0) / (wx1 - wx0); }
    double wToSy(double y) const { return sy0 + (y - wy0) * (sy1 - sy0) / (wy1 - wy0); }
    double wToSdx(double dx) const { return dx * (sx1 - sx0) / (wx1 - wx0); }
    double wToSdy(double dy) const { return dy * (sy1 - sy0) / (wy1 - wy0); }

    MouseC *mouse = nullptr; // not owned
    bool wheelZoom = true;
    MouseC::MStat dragStat = MouseC::LeftShift;
    bool xScaled = false;
    bool yScaled = false;
    double sx0 = 0, sx1 = 1, sy0 = 0, sy1 = 1;
    double wx0 = 0, wx1 = 1, wy0 = 0, wy1 = 1;
    double edgeBand = 0.1; // fraction of the screen extent that is an axis band

signals:
    void updated();
    void nowPos(double x, double y);
    void newVLines();

public slots:
    void clearScale();

private slots:
    void mMoved();
    void mPressed();
    void mReleased();
    void mDClicked();
    void wheelMoved(int step);
};
