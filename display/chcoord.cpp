/*
 * Keeps a linear map between a screen rectangle and a world rectangle, each given by two corners,
 * and moves the world in answer to a MouseC's signals. A drag with dragStat pans, a right-button
 * rectangle zooms to it, and the wheel zooms about the pointer, each ending with updated().
 * setWorld and the zooms set xScaled and yScaled; clearScale resets both flags and the world
 * range.
 */
#include "display/chcoord.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

ChCoord::ChCoord(QObject *parent) : QObject(parent) {}

void ChCoord::setMouse(MouseC *m)
{
    // Disconnecting from the old source first stops a replaced mouse from still driving this
    // object.
    if (mouse) {
        disconnect(mouse, &MouseC::mMoved, this, &ChCoord::mMoved);
        disconnect(mouse, &MouseC::mPressed, this, &ChCoord::mPressed);
        disconnect(mouse, &MouseC::mReleased, this, &ChCoord::mReleased);
        disconnect(mouse, &MouseC::mDClicked, this, &ChCoord::mDClicked);
        disconnect(mouse, &MouseC::wMoved, this, &ChCoord::wheelMoved);
    }
    mouse = m;
    if (!mouse)
        return;
    connect(mouse, &MouseC::mMoved, this, &ChCoord::mMoved);
    connect(mouse, &MouseC::mPressed, this, &ChCoord::mPressed);
    connect(mouse, &MouseC::mReleased, this, &ChCoord::mReleased);
    connect(mouse, &MouseC::mDClicked, this, &ChCoord::mDClicked);
    connect(mouse, &MouseC::wMoved, this, &ChCoord::wheelMoved);
}

void ChCoord::setScreen(double x0, double y0, double x1, double y1)
{
    sx0 = x0;
    sy0 = y0;
    sx1 = x1;
    sy1 = y1;
}

void ChCoord::setWorld(double x0, double y0, double x1, double y1)
{
    wx0 = x0;
    wy0 = y0;
    wx1 = x1;
    wy1 = y1;
    xScaled = yScaled = true;
}

void ChCoord::clearScale()
{
    xScaled = yScaled = false;
    wx0 = wx1 = wy0 = wy1 = 0;
}

void ChCoord::mMoved()
{
    if (!mouse)
        return;
    emit nowPos(sToWx(mouse->pos.x()), sToWy(mouse->pos.y()));
    if (!mouse->pressed || mouse->pressStat() != dragStat)
        return;
    // prevPos minus pos in world units, so the grabbed point stays under the pointer: with screen
    // 0..100 mapped to world 0..10, a move from 50 to 60 gives dx = -1 and a world of -1..9.
    const double dx = sToWx(mouse->prevPos.x()) - sToWx(mouse->pos.x());
    const double dy = sToWy(mouse->prevPos.y()) - sToWy(mouse->pos.y());
    wx0 += dx;
    wx1 += dx;
    wy0 += dy;
    wy1 += dy;
    emit updated();
}

void ChCoord::mPressed()
{
    if (mouse)
        emit updated();
}

void ChCoord::mDClicked()
{
    if (mouse)
        emit updated();
}

void ChCoord::mReleased()
{
    if (!mouse)
        return;
    if (mouse->pressStat() == MouseC::RightNone) {
        QPoint p = mouse->pressPos;
        QPoint q = mouse->releasePos;
        // The swap orders the corners by x only, so wx0 < wx1 after the zoom; y is taken as it
        // comes.
        if (q.x() < p.x())
            std::swap(p, q);
        // A click without a drag would collapse the world to a point and
        // make every later mapping infinite, so only a real rectangle zooms.
        if (p.x() != q.x() && p.y() != q.y()) {
            const double x0 = sToWx(p.x()), x1 = sToWx(q.x());
            const double y0 = sToWy(q.y()), y1 = sToWy(p.y());
            wx0 = x0;
            wx1 = x1;
            wy0 = y0;
            wy1 = y1;
            xScaled = yScaled = true;
        }
    }
    emit updated();
}

void ChCoord::wheelMoved(int step)
{
    if (!mouse || !wheelZoom)
        return;
    // A step of zero counts as forward: the span shrinks by 1/1.1, which zooms in, while a
    // backward step widens it by 1.1.
    const double f = step >= 0 ? 1 / 1.1 : 1.1;
    const double px = mouse->pos.x(), py = mouse->pos.y();
    // With a 500-pixel extent and edgeBand 0.1, pixels below 50 or above 450 lie in the band.
    const double bx = edgeBand * std::fabs(sx1 - sx0);
    const double by = edgeBand * std::fabs(sy1 - sy0);
    const bool inX = px < std::min(sx0, sx1) + bx || px > std::max(sx0, sx1) - bx;
    const bool inY = py < std::min(sy0, sy1) + by || py > std::max(sy0, sy1) - by;

    // A pointer in an x band only zooms y alone, one in a y band only zooms x alone, and anywhere
    // else, corners included, zooms both.
    if (inY || !inX) {
        const double c = sToWx(px);
        // Scaling both ends about c keeps the point under the pointer fixed: with c = 5, ends 0
        // and 10 and f = 1/1.1, the ends become about 0.45 and 9.55.
        wx0 = c + (wx0 - c) * f;
        wx1 = c + (wx1 - c) * f;
        xScaled = true;
    }
    if (!inY || inX) {
        const double c = sToWy(py);
        wy0 = c + (wy0 - c) * f;
        wy1 = c + (wy1 - c) * f;
        yScaled = true;
    }
    emit updated();
}
