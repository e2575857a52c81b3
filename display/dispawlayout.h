#pragma once

#include "ui_dispawlayout.h"

#include <QFrame>

#include <QPainter>

// A frame holding one DispB ("dispB") and re-emitting its signals, so owners
// connect here and reach the surface's mapping and mouse through dispB.
class DispAWLayout : public QFrame, public Ui_DispAWLayout
{
    Q_OBJECT

public:
    explicit DispAWLayout(QWidget *parent = nullptr);

signals:
    void drawImage0(QPainter *p);
    void drawImage1(QPainter *p);
    void drawImage2(QPainter *p);
    void mouseMoved0();
    void mousePressed0();
    void mouseReleased0();
    void mouseDoubleClicked0();
    void wheelMoved0();
};
