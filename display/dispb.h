#pragma once

#include "display/chcoord.h"
#include "display/mousec.h"

#include <QFrame>

#include <QPainter>

// A white drawing surface with per-event mouse signals; its owners do the
// zooming themselves from `wheelFactor` and the recorded pointer position.
class DispB : public QFrame
{
    Q_OBJECT

public:
    explicit DispB(QWidget *parent = nullptr);

    MouseC mouse;
    ChCoord coord;          // no mouse source: owners map, the surface does not pan
    double wheelStep = 0;   // notches of the latest wheel event, not truncated
    double wheelFactor = 1; // 1/1.1 forward (zoom in), 1.1 backward

signals:
    void drawImage0(QPainter *p);
    void drawImage1(QPainter *p);
    void drawImage2(QPainter *p);
    void mouseMoved0();
    void mousePressed0();
    void mouseReleased0();
    void mouseDoubleClicked0();
    void wheelMoved0();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
};
