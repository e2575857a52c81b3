#include "display/dispa.h"

#include <QEvent>
#include <QPainter>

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

bool DispA::event(QEvent *event)
{
    // Alt held at the previous event freezes the pointer for the owners.
    const bool frozen = event->type() == QEvent::MouseMove && (mouse.modifiers & Qt::AltModifier);
    if (!frozen && mouse.forward(*this, event))
        update();
    // Pointer input ends here, accepted, rather than in QWidget's handlers,
    // which would pass it on to the parent; enter and leave go on as usual.
    if (MouseC::isPointerInput(event) && isEnabled())
        return true;
    return QFrame::event(event);
}
