#pragma once

#include "common/greylevel.h"
#include "recon/ctcalc2.h"
#include "recon/ctcalcpanel.h"

#include <QImage>
#include <QString>

class CalcController;

// The panel of one engine: its picture, times, slice number, display and
// calculation regions. Lives in the GUI thread.
class CtCalc2Ui : public CtCalcPanel
{
    Q_OBJECT

public:
    explicit CtCalc2Ui(QWidget *parent = nullptr);

    // Links the panel and its engine both ways: what the engine reports is
    // shown here, the region and colour bar set here reach the engine.
    void setEngine(CtCalc2 *e);
    // The run controller that tells whether the engine still reports for
    // an ended run; what such a slice made is not shown.
    void setController(const CalcController *c) { m_controller = c; }
    // The engine's finished picture and the result it shows. The panel keeps
    // the result for the readout, so reading it never meets the engine
    // rebuilding the next slice.
    void takeResult(const QImage &picture, CtResult result, int size);
    int resultSize() const { return m_resultN; }

    CtCalc2 *engine = nullptr;

signals:
    // To the engine: the calculation region and whether it was ever set,
    // and the colour bar with its "Fix" state.
    void calcRegionForEngine(double x0, double z0, double x1, double z1, bool set);
    void barForEngine(GreyLevel bar, bool fixed);

private slots:
    void engineStarted(int slice);
    void engineEnded();
    void engineRegion(double x0, double z0, double x1, double z1);
    void engineBar(double min, double max);

public slots:
    void newImage();
    void saveImage(QString fname);

protected:
    const double *readoutValues(int &n) const override;
    void calcRegionChanged() override { publishRegion(); }
    void barChanged() override { publishBar(); }

private:
    bool engineIsStale() const;
    void publishRegion();
    void publishBar();

    const CalcController *m_controller = nullptr;
    CtResult m_result;
    int m_resultN = 0;
};
