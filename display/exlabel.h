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
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
