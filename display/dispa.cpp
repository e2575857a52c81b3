#include "display/dispa.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

DispA::DispA(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    setMouseTracking(true);
    coord.setMouse(&mouse);
}

void DispA::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(0, 0, width(), height(), background);
    coord.setScreen(0, height() - 1, width() - 1, 0);
    emit drawImage0(&p);
    emit drawImage1(&p);
    emit drawImage2(&p);
}

void DispA::mouseMoveEvent(QMouseEvent *event)
{
    // Alt held at the previous event freezes the pointer for the owners.
    if (mouse.modifiers & Qt::AltModifier) return;
    mouse.move(event);
    update();
}

void DispA::mousePressEvent(QMouseEvent *event)
{
    mouse.press(event);
    update();
}

void DispA::mouseReleaseEvent(QMouseEvent *event)
{
    mouse.release(event);
    update();
}

void DispA::mouseDoubleClickEvent(QMouseEvent *event)
{
    mouse.dClick(event);
    update();
}

void DispA::wheelEvent(QWheelEvent *event)
{
    mouse.wheel(event);
    update();
}

void DispA::enterEvent(QEnterEvent *)
{
    mouse.enter();
    update();
}

void DispA::leaveEvent(QEvent *)
{
    mouse.leave();
    update();
}
