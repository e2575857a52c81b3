#include "display/seekctrl.h"

SeekCtrl::SeekCtrl(QWidget *parent) : QFrame(parent)
{
    setupUi(this);
    connect(Seek, &QSlider::sliderMoved, this, &SeekCtrl::sliderMoved);
    connect(Index, &QSpinBox::valueChanged, this, &SeekCtrl::indexChanged);
    connect(Inc, &QToolButton::clicked, this, &SeekCtrl::inc);
    connect(Dec, &QToolButton::clicked, this, &SeekCtrl::dec);
}

void SeekCtrl::setMaximum(int m)
{
    Seek->setMaximum(m);
    Index->setMaximum(m);
}

int SeekCtrl::index() const
{
    return Seek->value();
}

void SeekCtrl::sliderMoved(int val)
{
    Index->setValue(val);
    emit newIndex(val);
}

void SeekCtrl::indexChanged(int val)
{
    Seek->setValue(val);
    emit newIndex(val);
}

void SeekCtrl::step(int a)
{
    if (a == Seek->value()) return;
    Seek->setValue(a);
    Index->setValue(a);
    emit newIndex(a);
}

void SeekCtrl::inc()
{
    step(qMin(Seek->value() + 10, Seek->maximum()));
}

void SeekCtrl::dec()
{
    const int v = Seek->value();
    step(v <= 10 ? 0 : v - 10);
}
