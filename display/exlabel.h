#pragma once

#include "display/chcoord.h"
#include "display/mousec.h"

#include <QLabel>

#include <QPainter>

// A label that records the mouse like a drawing surface and lets its owner
// paint on top of the label's own painting.
class ExLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ExLabel(QWidget *parent = nullptr);

    MouseC mouse;
    ChCoord coord; // no mouse source

signals:
    void draw(QPainter *p);

public slots:
    void setText(QString txt);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
};
