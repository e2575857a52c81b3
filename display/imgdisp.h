#pragma once

#include "display/dispawlayout.h"
#include "display/mousec.h"

#include <QImage>
#include <QRectF>

class ChCoord;
#include <QPainter>

// Shows an owner's picture with zoom, pan, point and rectangle selection.
// The owner writes `image` and calls newImage(); `view` is the visible
// window in image pixels (x right, y down) and the surface's world always
// equals it, with image row view.y at the top. With `squarePixels` the
// window is fitted into the surface at one scale on both axes and centred,
// and the band beside it shows whatever lies there; without, it is stretched
// over the whole surface. A picture of a large image may be decimated: the
// owner then also sets `imageSize`, and positions, `view` and selections
// stay in image pixels.
class ImgDisp : public DispAWLayout
{
    Q_OBJECT

public:
    explicit ImgDisp(QWidget *parent = nullptr);

    MouseC *mouse;
    ChCoord *coord;
    bool scaleSet = false;
    QRectF view = QRectF(0, 0, 0, 0);
    QImage image;
    // Image pixels the picture stands for, set with every picture by an
    // owner that decimates; empty (or smaller than the picture): the
    // picture's own size.
    QSize imageSize;
    bool selecting = false;
    bool selected = false;
    QRectF sel = QRectF(0, 0, 0, 0);
    bool mouseOn = true;
    bool wheelOn = true;
    // A right click fits the whole picture into the display; off where the
    // owner gives the right click a meaning of its own (the raw image's CoR).
    bool rightClickFits = true;
    // Off for pictures whose axes are not both lengths (a sinogram's rows
    // are angles), which may fill the surface.
    bool squarePixels = true;

    // Where `view` lies on the surface, in surface pixels.
    QRectF viewOnScreen() const;

    // Why the last "Save" failed, shown over the picture until a save
    // succeeds; empty when it did.
    QString saveMessage() const { return m_saveMessage; }

signals:
    void newPos(int ix, int iy);
    void newS(QRectF s);
    void selectedAPoint(double x, double y, MouseC::MStat s);
    void saveFailed(QString message);

private slots:
    void onWheelMoved();
    void onMouseMoved();
    void onMousePressed();
    void onMouseReleased();
    void draw(QPainter *p);

public slots:
    void newImage();
    void resetScale();
    void saveImage(QString fname);

private:
    QSize shownSize() const;
    // The part of the picture that shows `r`, a rectangle in image pixels.
    QRectF pictureRect(const QRectF &r) const;
    void syncWorld();
    QPointF imagePoint(const QPoint &sp) const;

    QString m_saveMessage;
    // The pointer moved the drag distance since the press: not a click.
    bool m_dragging = false;
    QPoint m_panFrom;
};
