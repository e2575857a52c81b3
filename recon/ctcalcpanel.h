#pragma once

#include "ui_ctcalc.h"

#include <QDateTime>
#include <QFrame>
#include <QRectF>

// What the single-engine panel and the engine panels share on the form
// "CtCalc": the display and calculation regions, the value readout, the
// colour bar and the times. GUI thread only.
class CtCalcPanel : public QFrame, public Ui_CtCalc
{
    Q_OBJECT

public:
    explicit CtCalcPanel(QWidget *parent = nullptr);

    QDateTime startTime;
    QDateTime endTime;
    bool crSet = false;
    // The detector line length of the set: a calculation region lies
    // within 0 .. n; 0 while no set is loaded.
    void setLineLength(int n);

signals:
    void dRUpdated(double rx0, double rz0, double rx1, double rz1);
    void cRUpdated(double rx0, double rz0, double rx1, double rz1);

private slots:
    void noticedNewPos(double x, double z);
    void noticedNewS(QRectF s);
    void setCRegion();
    // The user typed into a calculation-region field.
    void calcRegionEdited();

public slots:
    // setDR and setCR refuse a region that is not finite; either reports a
    // change through dRUpdated / cRUpdated, which the window relays to the
    // other panels.
    void showStartTime();
    void showEndTime();
    void showSpentT();
    void showSliceNo(int no);
    void setCR(double rx0, double rz0, double rx1, double rz1);
    void setDR(double rx0, double rz0, double rx1, double rz1);
    void setFixColorScale(bool f);
    void setCBarMinMaxForced(double min, double max);

protected:
    // The calculation region in force: what the fields last took.
    struct Region
    {
        double x0, z0, x1, z1;
    };
    Region calcRegionFields() const;

    // The n x n result the readout shows, rows first; null when there is none.
    virtual const double *readoutValues(int &n) const = 0;
    // Hooks for a panel whose engine keeps its own copy of region and bar.
    virtual void calcRegionChanged() {}
    virtual void barChanged() {}
};
