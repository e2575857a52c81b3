#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QRectF>
#include <QString>

class QPainter;

// Draws a string rotated inside a box, shrinking the font to fit.
class DrawText : public QObject
{
    Q_OBJECT

public:
    explicit DrawText(QObject *parent = nullptr);

    // box: centre x, centre y, length along the text, height across it.
    // Returns the text's bounding rectangle at 10 points when fit is 1,
    // otherwise an all-zero rectangle.
    QRectF drawRotatedText(QPainter *p, double angle, const QRectF &box, const QFont &font,
                           int align, int fit, const QString &text, double maxPt, bool fill,
                           const QColor &fillColor);
};
