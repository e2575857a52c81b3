#pragma once

#include "ui_seekctrl.h"

#include <QFrame>

// Index selector for paging through images: slider, spin box and step
// buttons (10 at a time unless set otherwise). Owners read the child widgets
// through the public form members.
class SeekCtrl : public QFrame, public Ui_SeekCtrl
{
    Q_OBJECT

public:
    explicit SeekCtrl(QWidget *parent = nullptr);

    void setMaximum(int m);
    int index() const;
    // What the step buttons add or take away.
    void setStep(int step) { m_step = step > 0 ? step : 1; }

signals:
    void newIndex(int idx);

private slots:
    void sliderMoved(int val);
    void indexChanged(int val);
    void inc();
    void dec();

private:
    int m_step = 10;
};
