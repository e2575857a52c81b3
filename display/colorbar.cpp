/*
 * Draws a grey ramp with two handles, lo and hi, held as fractions of the bar height, and keeps
 * minV and maxV in step with the Min and Max edits. A press grabs the nearer handle, each pressed
 * move rewrites it and repaints, and a release ends the drag. Both the edits and the moves emit
 * newBar so that owners remap their data. The Min/Max/Fix controls are set up on a separate frame
 * that this object owns.
 */
#include "display/colorbar.h"

#include "display/fieldwidth.h"

#include <QPainter>

#include <cmath>

namespace {

// Edits that are not finite numbers read as 0.
double editValue(const QLineEdit *le)
{
    bool ok = false;
    const double v = le->text().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

QString numberText(double v)
{
    // Six significant digits in 'g' form, the text fitFieldWidth sizes both edits for.
    return QString::number(v, 'g', 6);
}

} // namespace

ColorBar::ColorBar(QWidget *parent) : DispB(parent), m_uiFrame(std::make_unique<QFrame>())
{
    ui.setupUi(m_uiFrame.get());
    fitFieldWidth(ui.CMinLE, FieldText::Number);
    fitFieldWidth(ui.CMaxLE, FieldText::Number);
    connect(this, &DispB::drawImage1, this, &ColorBar::draw1);
    connect(this, &DispB::mouseMoved0, this, &ColorBar::onMouseMoved);
    connect(this, &DispB::mousePressed0, this, &ColorBar::onMousePressed);
    connect(this, &DispB::mouseReleased0, this, &ColorBar::onMouseReleased);
    connect(ui.CMinLE, &QLineEdit::editingFinished, this, &ColorBar::minVEdited);
    connect(ui.CMaxLE, &QLineEdit::editingFinished, this, &ColorBar::maxVEdited);
}

ColorBar::~ColorBar() = default;

void ColorBar::setMin(double v)
{
    minV = v;
    ui.CMinLE->setText(numberText(v));
}

void ColorBar::setMax(double v)
{
    maxV = v;
    ui.CMaxLE->setText(numberText(v));
}

bool ColorBar::isFixed() const
{
    return ui.CFix->isChecked();
}

void ColorBar::setFixColorScale(bool f)
{
    ui.CFix->setChecked(f);
}

void ColorBar::minVEdited()
{
    minV = editValue(ui.CMinLE);
    emit newBar();
}

void ColorBar::maxVEdited()
{
    maxV = editValue(ui.CMaxLE);
    emit newBar();
}

void ColorBar::draw1(QPainter *p)
{
    const int W = width(), H = height();
    if (W <= 0 || H <= 0)
        return;
    GreyLevel ramp; // the bar shows fractions 0..1 of the data range
    ramp.lo = lo;
    ramp.hi = hi;
    for (int i = 0; i < H; ++i) {
        // Row i counted from the bottom takes the grey level of fraction i/H, so the bottom row
        // shows fraction 0.
        const int g = ramp.level(double(i) / H);
        p->setPen(QColor(g, g, g));
        p->drawLine(0, H - 1 - i, W, H - 1 - i);
    }

    // Handles may be dragged outside the bar; keep the line positions finite.
    const auto lineY = [H](double f) {
        // Fraction f lies (1-f)*H pixels from the top: f = 0.25 on a 200-pixel bar gives y = 150.
        const double y = std::trunc((1 - f) * H);
        return int(std::clamp(y, -1e6, 1e6));
    };
    p->setPen(QColor(0, 192, 255));
    p->drawLine(0, lineY(hi), W, lineY(hi));
    p->drawLine(0, lineY(lo), W, lineY(lo));

    p->setPen(QColor(0, 255, 192));
    const QFont font;
    const int w2 = W / 2, h2 = H / 2;
    drawText.drawRotatedText(p, 90, QRectF(w2, 50, 95, W), font, Qt::AlignLeft | Qt::AlignVCenter,
                             1, numberText(maxV), 10, false, QColor());
    drawText.drawRotatedText(p, 90, QRectF(w2, H - 50, 95, W), font,
                             Qt::AlignRight | Qt::AlignVCenter, 1, numberText(minV), 10, false,
                             QColor());
    if (dragging && grabbed)
        drawText.drawRotatedText(p, 90, QRectF(w2, h2, 95, W), font,
                                 Qt::AlignRight | Qt::AlignVCenter, 1,
                                 numberText((maxV - minV) * *grabbed + minV), 10, false, QColor());
}

void ColorBar::onMousePressed()
{
    const int H = height();
    if (H <= 0)
        return;
    // Pointer height as a fraction from the bottom, on the same scale as lo and hi.
    const double b = double(H - mouse.pos.y()) / H;
    const double dLo = std::fabs(lo - b), dHi = std::fabs(hi - b);
    // The nearer handle is grabbed; an exact tie, such as lo == hi, grabs neither, so that press
    // starts no drag.
    if (dLo > dHi)
        grabbed = &hi;
    else if (dLo < dHi)
        grabbed = &lo;
    else
        grabbed = nullptr;
    dragging = grabbed != nullptr;
}

void ColorBar::onMouseMoved()
{
    if (!mouse.pressed)
        return;
    const int H = height();
    if (dragging && grabbed && H > 0)
        *grabbed = double(H - mouse.pos.y()) / H;
    update();
    // Emitted on every move with a button down, whether or not a handle is being dragged.
    emit newBar();
}

void ColorBar::onMouseReleased()
{
    dragging = false;
}
