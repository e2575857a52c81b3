/*
 * Paints white, sets coord's screen to the whole widget, then emits the three paint layers in
 * order. Each mouse event is recorded in mouse before the matching signal, so slots read the
 * current state; wheel events only store a step and a factor.
 */
#include "display/dispb.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

DispB::DispB(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    setMouseTracking(true);
}

void DispB::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(0, 0, width(), height(), Qt::white);
    // The bottom edge is screen y0 and the top is y1, so world y grows upward.
    coord.setScreen(0, height(), width(), 0);
    emit drawImage0(&p);
    emit drawImage1(&p);
    emit drawImage2(&p);
}

void DispB::mouseMoveEvent(QMouseEvent *event)
{
    // Dropped before recording, so a move with Alt held leaves the pointer where it was for the
    // owners.
    if (event->modifiers() & Qt::AltModifier)
        return;
    mouse.forward(*this, event);
    emit mouseMoved0();
    update();
}

void DispB::mousePressEvent(QMouseEvent *event)
{
    mouse.forward(*this, event);
    emit mousePressed0();
}

void DispB::mouseReleaseEvent(QMouseEvent *event)
{
    mouse.forward(*this, event);
    emit mouseReleased0();
}

void DispB::mouseDoubleClickEvent(QMouseEvent *event)
{
    mouse.forward(*this, event);
    emit mouseDoubleClicked0();
}

void DispB::wheelEvent(QWheelEvent *event)
{
    // angleDelta is in eighths of a degree, so one 15-degree notch (delta 120) gives a step of 1.
    wheelStep = event->angleDelta().y() * 0.125 / 15;
    wheelFactor = wheelStep >= 0 ? 1 / 1.1 : 1.1;
    emit wheelMoved0();
}
