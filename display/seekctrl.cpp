#include "display/seekctrl.h"

#include <QSignalBlocker>

SeekCtrl::SeekCtrl(QWidget *parent) : QFrame(parent)
{
    setupUi(this);
    // Every change of the slider counts: a drag, a key, a click on the track,
    // a step button or a new maximum.
    connect(Seek, &QSlider::valueChanged, this, &SeekCtrl::sliderMoved);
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

// Each side follows the other silently, so one change reports one index.
void SeekCtrl::sliderMoved(int val)
{
    const QSignalBlocker quiet(Index);
    Index->setValue(val);
    emit newIndex(val);
}

void SeekCtrl::indexChanged(int val)
{
    const QSignalBlocker quiet(Seek);
    Seek->setValue(val);
    emit newIndex(val);
}

// The steps report through sliderMoved, and only when the value changes.
void SeekCtrl::inc()
{
    Seek->setValue(qMin(Seek->value() + m_step, Seek->maximum()));
}

void SeekCtrl::dec()
{
    const int v = Seek->value();
    Seek->setValue(v <= m_step ? 0 : v - m_step);
}
