/*
 * Draws text rotated by angle degrees about the painter's origin, optionally sizing the font to
 * fill the box. The caller's font and rotation are restored at the end.
 */
#include "display/drawtext.h"

#include <QPainter>

#include <cmath>

DrawText::DrawText(QObject *parent) : QObject(parent) {}

QRectF DrawText::drawRotatedText(QPainter *p, double angle, const QRectF &box, const QFont &font,
                                 int align, int fit, const QString &text, double maxPt, bool fill,
                                 const QColor &fillColor)
{
    QRectF result(0, 0, 0, 0);
    if (!p)
        return result;

    const QRectF b = box.normalized();
    const double cx = b.x(), cy = b.y();
    const double len = b.width(), ht = b.height();
    // Rotating the centre by -angle means that after p->rotate(angle) the text box lands centred
    // on the given point.
    const double a = -angle / 180 * 3.141592653;
    const double ux = cx * std::cos(a) - cy * std::sin(a);
    const double uy = cx * std::sin(a) + cy * std::cos(a);
    const QRectF textBox(ux - len / 2, uy - ht / 2, len, ht);

    const QFont callerFont = p->font();
    p->rotate(angle);

    bool drawable = true;
    if (fit == 1) {
        QFont f(font);
        f.setPointSizeF(10);
        p->setFont(f);
        result = p->boundingRect(QRectF(0, 0, 5000, 5000), align, text);
        // Measured at 10 points, the font scales by the tighter ratio: text 50 long and 12 high in
        // a 95 by 10 box gives 10 * min(1.9, 0.83), about 8.3 points. A zero measure leaves that
        // ratio at 1.
        const double rw = result.width() > 0 ? len / result.width() : 1;
        const double rh = result.height() > 0 ? ht / result.height() : 1;
        double size = 10 * std::min(rw, rh);
        // maxPt only caps the size; a value of 0 or less means no cap.
        if (maxPt > 0 && maxPt < size)
            size = maxPt;
        // An empty box leaves no room for any font size.
        if (size > 0 && std::isfinite(size)) {
            f.setPointSizeF(size);
            p->setFont(f);
        } else {
            drawable = false;
        }
    } else {
        p->setFont(font);
    }

    if (fill)
        p->fillRect(textBox, fillColor);
    if (drawable)
        p->drawText(textBox, align, text);

    p->setFont(callerFont);
    p->rotate(-angle);
    return result;
}
