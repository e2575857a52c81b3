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
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
