#include "display/exlabel.h"

#include <QMouseEvent>
#include <QPainter>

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

bool ExLabel::event(QEvent *event)
{
    // Unlike the surfaces, the label records moves with Alt held too, and
    // every event goes on to QLabel afterwards.
    if (mouse.forward(*this, event))
        update();
    // QLabel passes a double click on as a press (QWidget's default), and the
    // label has always recorded that press as well.
    if (event->type() == QEvent::MouseButtonDblClick && isEnabled())
        mouse.press(static_cast<const QMouseEvent *>(event));
    return QLabel::event(event);
}
