#pragma once

#include "common/greylevel.h"
#include "display/dispb.h"
#include "display/drawtext.h"
#include "ui_cbarui.h"

#include <memory>

#include <QPainter>

// The vertical grey scale: maps data values to grey levels (`level`, from
// GreyLevel) and lets the user drag its two handles or type Min/Max.
class ColorBar : public DispB, public GreyLevel
{
    Q_OBJECT

public:
    explicit ColorBar(QWidget *parent = nullptr);
    ~ColorBar() override;

    void setMin(double v);
    void setMax(double v);
    bool isFixed() const;

    bool dragging = false;
    double *grabbed = nullptr; // &lo or &hi while dragging
    DrawText drawText;
    // The Min/Max/Fix controls live on a parentless frame so that a display
    // can take "CBarUIBase" into its own layout.
    Ui_CBarUI ui;

signals:
    void newBar();

private slots:
    void draw1(QPainter *p);
    void onMouseMoved();
    void onMousePressed();
    void onMouseReleased();
    void minVEdited();
    void maxVEdited();

public slots:
    void setFixColorScale(bool f);

private:
    std::unique_ptr<QFrame> m_uiFrame;
};
