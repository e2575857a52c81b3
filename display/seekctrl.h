#pragma once

#include "ui_seekctrl.h"

#include <QFrame>

// Index selector for paging through images: slider, spin box and steps of
// 10. Owners read the child widgets through the public form members.
class SeekCtrl : public QFrame, public Ui_SeekCtrl
{
    Q_OBJECT

public:
    explicit SeekCtrl(QWidget *parent = nullptr);

    void setMaximum(int m);
    int index() const;

signals:
    void newIndex(int idx);

private slots:
    void sliderMoved(int val);
    void indexChanged(int val);
    void inc();
    void dec();
};
