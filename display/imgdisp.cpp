#include "display/imgdisp.h"

#include "common/atomicfile.h"
#include "display/chcoord.h"

#include <QApplication>
#include <QDebug>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Image coordinates of the pointer; NaN (no image yet) and huge values must
// not reach the int conversion.
int truncCoord(double v)
{
    if (!(v == v))
        return 0;
    const double lim = std::numeric_limits<int>::max();
    if (v >= lim)
        return std::numeric_limits<int>::max();
    if (v <= -lim)
        return -std::numeric_limits<int>::max();
    return int(std::trunc(v));
}

} // namespace

ImgDisp::ImgDisp(QWidget *parent) : DispAWLayout(parent), mouse(&dispB->mouse), coord(&dispB->coord)
{
    connect(this, &DispAWLayout::wheelMoved0, this, &ImgDisp::onWheelMoved);
    connect(this, &DispAWLayout::mouseMoved0, this, &ImgDisp::onMouseMoved);
    connect(this, &DispAWLayout::mousePressed0, this, &ImgDisp::onMousePressed);
    connect(this, &DispAWLayout::mouseReleased0, this, &ImgDisp::onMouseReleased);
    connect(this, &DispAWLayout::drawImage1, this, &ImgDisp::draw);
}

QSize ImgDisp::shownSize() const
{
    const bool covers = imageSize.width() >= image.width() && imageSize.height() >= image.height();
    return covers ? imageSize : image.size();
}

QRectF ImgDisp::pictureRect(const QRectF &r) const
{
    const QSize s = shownSize();
    if (s.isEmpty() || s == image.size())
        return r;
    const double fx = double(image.width()) / s.width();
    const double fy = double(image.height()) / s.height();
    return QRectF(r.x() * fx, r.y() * fy, r.width() * fx, r.height() * fy);
}

QRectF ImgDisp::viewOnScreen() const
{
    const double W = dispB->width(), H = dispB->height();
    const double w = view.width(), h = view.height();
    if (!squarePixels || !(w > 0 && h > 0) || W <= 0 || H <= 0)
        return QRectF(0, 0, W, H);
    const double s = std::min(W / w, H / h);
    return QRectF((W - w * s) / 2, (H - h * s) / 2, w * s, h * s);
}

void ImgDisp::syncWorld()
{
    // The surface sets the whole surface as screen at every repaint, and
    // events may arrive after a resize and before a paint: both are put
    // right here.
    const QRectF r = viewOnScreen();
    coord->setScreen(r.left(), r.bottom(), r.right(), r.top());
    coord->setWorld(view.x(), view.y() + view.height(), view.x() + view.width(), view.y());
}

QPointF ImgDisp::imagePoint(const QPoint &sp) const
{
    return QPointF(coord->sToWx(sp.x()), coord->sToWy(sp.y()));
}

void ImgDisp::draw(QPainter *p)
{
    if (image.isNull() || view.width() <= 0 || view.height() <= 0)
        return;
    // Owners drawing on the layer above map through the same coordinates.
    syncWorld();
    // The part of the image under the whole surface; QPainter clips what
    // reaches beyond the image, so only that is read and scaled.
    const double W = dispB->width(), H = dispB->height();
    const double x0 = coord->sToWx(0), x1 = coord->sToWx(W);
    const double y0 = coord->sToWy(0), y1 = coord->sToWy(H);
    p->drawImage(QRectF(0, 0, W, H), image, pictureRect(QRectF(x0, y0, x1 - x0, y1 - y0)));
    if (!m_saveMessage.isEmpty()) {
        const QRect box = p->fontMetrics().boundingRect(m_saveMessage).adjusted(-4, -2, 4, 2);
        p->fillRect(box.translated(4 - box.left(), 4 - box.top()), QColor(255, 255, 200));
        p->setPen(QColor(200, 0, 0));
        p->drawText(QPoint(8, 6 - box.top()), m_saveMessage);
    }
}

void ImgDisp::newImage()
{
    if (image.isNull() || qint64(image.width()) * image.height() <= 0)
        return;
    if (!scaleSet) {
        view = QRectF(QPointF(0, 0), shownSize());
        syncWorld();
        scaleSet = true;
        emit newS(view);
    }
    dispB->update();
}

void ImgDisp::resetScale()
{
    view = QRectF(QPointF(0, 0), shownSize());
    syncWorld();
    // Owners showing the window (a panel's "Disp R.") follow it.
    emit newS(view);
    dispB->update();
}

void ImgDisp::saveImage(QString fname)
{
    // A decimated picture saves its own pixels of the visible part.
    const QRectF shown = pictureRect(view);
    const QRect part(truncCoord(shown.x()), truncCoord(shown.y()), truncCoord(shown.width()),
                     truncCoord(shown.height()));
    QString error;
    if (saveImageAtomically(image.copy(part), fname, &error)) {
        m_saveMessage.clear();
    } else {
        qWarning().noquote() << "Cannot save the image:" << error;
        m_saveMessage = tr("Not saved: %1").arg(error);
        emit saveFailed(m_saveMessage);
    }
    dispB->update();
}

void ImgDisp::onWheelMoved()
{
    if (!wheelOn)
        return;
    if (dispB->width() <= 0 || dispB->height() <= 0)
        return;
    syncWorld();
    // The zoomed window keeps its place on the surface, and the image point
    // under the pointer stays under it.
    const QRectF r = viewOnScreen();
    const double mx = mouse->pos.x(), my = mouse->pos.y();
    const double f = dispB->wheelFactor;
    const double px = coord->sToWx(mx), py = coord->sToWy(my);
    const double w = view.width() * f, h = view.height() * f;
    const double x = px - (mx - r.x()) / r.width() * w;
    const double y = py - (my - r.y()) / r.height() * h;
    view = QRectF(x, y, w, h);
    syncWorld();
    emit newS(view);
    dispB->update();
}

void ImgDisp::onMouseMoved()
{
    if (!mouseOn)
        return;
    syncWorld();
    const QPointF ip = imagePoint(mouse->pos);
    emit newPos(truncCoord(ip.x()), truncCoord(ip.y()));
    if (!mouse->pressed)
        return;
    const MouseC::MStat s = mouse->pressStat();
    if (!m_dragging
        && (mouse->pos - mouse->pressPos).manhattanLength() >= QApplication::startDragDistance())
        m_dragging = true;
    if (s == MouseC::LeftShift) {
        sel.setSize(QSizeF(ip.x() - sel.x(), ip.y() - sel.y()));
    } else if (s == MouseC::LeftNone && m_dragging) {
        // From the press on: the pointer's first steps within the drag
        // distance move the picture too once it is a drag.
        const QPointF d = imagePoint(m_panFrom) - ip;
        m_panFrom = mouse->pos;
        view.translate(d);
        syncWorld();
        emit newS(view);
    }
    dispB->update();
}

void ImgDisp::onMousePressed()
{
    if (!mouseOn)
        return;
    syncWorld();
    m_dragging = false;
    m_panFrom = mouse->pos;
    const MouseC::MStat s = mouse->pressStat();
    if (s == MouseC::LeftShift) {
        selecting = true;
        selected = false;
        sel = QRectF(imagePoint(mouse->pos), QSizeF(0, 0));
    } else if (s == MouseC::RightShift) {
        selecting = selected = false;
        sel = QRectF(0, 0, 0, 0);
    }
    dispB->update();
}

void ImgDisp::onMouseReleased()
{
    if (!mouseOn)
        return;
    syncWorld();
    const MouseC::MStat s = mouse->pressStat();
    if (s == MouseC::LeftShift && selecting) {
        selecting = false;
        // The end point is where the button came up, moved there or not.
        const QPointF ip = imagePoint(mouse->pos);
        sel.setSize(QSizeF(ip.x() - sel.x(), ip.y() - sel.y()));
        if (sel.width() != 0 && sel.height() != 0) {
            sel = sel.normalized();
            selected = true;
        }
    }
    // A click picks a point; a drag only pans.
    const bool click = !m_dragging
                       && (mouse->releasePos - mouse->pressPos).manhattanLength()
                              < QApplication::startDragDistance();
    m_dragging = false;
    if (click && (s == MouseC::LeftNone || s == MouseC::RightNone))
        emit selectedAPoint(coord->sToWx(mouse->pos.x()), coord->sToWy(mouse->pos.y()), s);
    if (click && s == MouseC::RightNone && rightClickFits && !image.isNull())
        resetScale();
    dispB->update();
}
