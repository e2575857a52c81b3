#include "display/exlabel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

ExLabel::ExLabel(QWidget *parent) : QLabel(parent)
{
    setMouseTracking(true);
}

void ExLabel::setText(QString txt)
{
    QLabel::setText(txt);
}

void ExLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    QPainter p(this);
    coord.setScreen(0, height(), width(), 0);
    emit draw(&p);
}

void ExLabel::mouseMoveEvent(QMouseEvent *event)
{
    mouse.move(event);
    update();
    QLabel::mouseMoveEvent(event);
}

void ExLabel::mousePressEvent(QMouseEvent *event)
{
    mouse.press(event);
    update();
    QLabel::mousePressEvent(event);
}

void ExLabel::mouseReleaseEvent(QMouseEvent *event)
{
    mouse.release(event);
    update();
    QLabel::mouseReleaseEvent(event);
}

void ExLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    mouse.dClick(event);
    update();
    QLabel::mouseDoubleClickEvent(event);
}

void ExLabel::wheelEvent(QWheelEvent *event)
{
    mouse.wheel(event);
    update();
    QWidget::wheelEvent(event);
}

void ExLabel::enterEvent(QEnterEvent *event)
{
    mouse.enter();
    update();
    QWidget::enterEvent(event);
}

void ExLabel::leaveEvent(QEvent *event)
{
    mouse.leave();
    update();
    QWidget::leaveEvent(event);
}
