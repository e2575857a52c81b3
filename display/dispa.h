#pragma once

#include "display/chcoord.h"
#include "display/mousec.h"

#include <QColor>
#include <QFrame>

#include <QPainter>

// A black drawing surface: owners paint on it through three ordered layers
// and read the mouse through `mouse`; `coord` follows the mouse (pan, zoom).
class DispA : public QFrame
{
    Q_OBJECT

public:
    explicit DispA(QWidget *parent = nullptr);

    MouseC mouse;
    ChCoord coord;
    QColor background = QColor(0, 0, 0, 255);

signals:
    void drawImage0(QPainter *p);
    void drawImage1(QPainter *p);
    void drawImage2(QPainter *p);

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
