/*
 * Holds the form behaviour that every calculation panel shares. Region fields are checked by
 * NumberField. setCR and setDR take only finite values, update the fields and emit cRUpdated or
 * dRUpdated only when a value changed, which stops the window's relay between panels from echoing.
 * The readout maps a cursor position to a value of the n x n result given by the subclass's
 * readoutValues. Subclass hooks hear of region and bar changes.
 */
#include "recon/ctcalcpanel.h"

#include "display/colorbar.h"
#include "display/fieldwidth.h"
#include "display/numberfield.h"

#include <QDebug>

#include <cmath>

namespace {
QString numberText(double v)
{
    // Six significant digits: 2047 stays "2047", 0.1234567 becomes "0.123457".
    return QString::number(v, 'g', 6);
}

const char *const kTimeFormat = "hh:mm:ss.zzz";
} // namespace

CtCalcPanel::CtCalcPanel(QWidget *parent) : QFrame(parent)
{
    setupUi(this);
    fitFieldWidth(StartT, FieldText::Time);
    fitFieldWidth(EndT, FieldText::Time);
    fitFieldWidth(SpentT, FieldText::Number);
    connect(SetCRegion, &QPushButton::clicked, this, &CtCalcPanel::setCRegion);
    connect(DispCt, &ImgDisp::newS, this, &CtCalcPanel::noticedNewS);
    connect(DispCt, &ImgDispWPV::newPosInvY, this, &CtCalcPanel::noticedNewPos);
    const char *names[] = {"x0", "z0", "x1", "z1"};
    int i = 0;
    for (QLineEdit *e : {Crx0, Crz0, Crx1, Crz1}) {
        // Each field takes reals in 0 .. 999999 until setLineLength narrows the range to the
        // detector line.
        new NumberField(e, NumberField::Real, 0, 999999,
                        tr("Calculation region %1").arg(QLatin1String(names[i++])));
        connect(e, &QLineEdit::editingFinished, this, &CtCalcPanel::calcRegionEdited);
    }
    // Displays may be panned beyond the slice: any finite number.
    for (QLineEdit *e : {Drx0, Drz0, Drx1, Drz1})
        new NumberField(e, NumberField::Real, -1e9, 1e9, tr("Display region"));
    // The first calculation replaces this default by the whole result.
    setCR(0, 0, 2047, 2047);
    // setCR marks the region as set whenever it changes the fields, so the default is unmarked
    // again here.
    crSet = false;
}

CtCalcPanel::Region CtCalcPanel::calcRegionFields() const
{
    return {NumberField::of(Crx0)->value(), NumberField::of(Crz0)->value(),
            NumberField::of(Crx1)->value(), NumberField::of(Crz1)->value()};
}

void CtCalcPanel::setLineLength(int n)
{
    // n of 0 or less restores the wide default range.
    for (QLineEdit *e : {Crx0, Crz0, Crx1, Crz1})
        NumberField::of(e)->setRange(0, n > 0 ? n : 999999);
}

// Truncates the cursor position to a pixel: x 3.7 and z 2.2 read values[2*n + 3]. The bounds are
// tested as !(..), so NaN coordinates are refused as well.
void CtCalcPanel::noticedNewPos(double x, double z)
{
    int n = 0;
    const double *values = readoutValues(n);
    const double ix = std::trunc(x), iz = std::trunc(z);
    if (!values || n <= 0 || !(ix >= 0 && ix < n) || !(iz >= 0 && iz < n))
        return;
    DispCt->setVal(values[size_t(iz) * size_t(n) + size_t(ix)]);
}

void CtCalcPanel::noticedNewS(QRectF s)
{
    setDR(s.x(), s.y(), s.x() + s.width(), s.y() + s.height());
}

void CtCalcPanel::setCRegion()
{
    // Widens the display region to whole pixels: 10.4 .. 20.2 becomes 10 .. 21.
    setCR(std::floor(Drx0->text().toDouble()), std::floor(Drz0->text().toDouble()),
          std::ceil(Drx1->text().toDouble()), std::ceil(Drz1->text().toDouble()));
}

void CtCalcPanel::calcRegionEdited()
{
    // Typed text is the region now, changed or not: every engine of the
    // next run is to use what the user sees here.
    const Region r = calcRegionFields();
    crSet = true;
    calcRegionChanged();
    emit cRUpdated(r.x0, r.z0, r.x1, r.z1);
}

void CtCalcPanel::showStartTime()
{
    startTime = QDateTime::currentDateTime();
    StartT->setText(startTime.toString(kTimeFormat));
}

void CtCalcPanel::showEndTime()
{
    endTime = QDateTime::currentDateTime();
    EndT->setText(endTime.toString(kTimeFormat));
}

void CtCalcPanel::showSpentT()
{
    // Needs both showStartTime and showEndTime first; milliseconds become seconds.
    SpentT->setText(numberText(startTime.msecsTo(endTime) / 1000.0));
}

void CtCalcPanel::showSliceNo(int no)
{
    ShowSliceNo->setText(QString::number(no));
}

namespace {
bool finiteRegion(const char *what, double rx0, double rz0, double rx1, double rz1)
{
    // A region with any infinite or NaN corner is logged and refused.
    if (std::isfinite(rx0) && std::isfinite(rz0) && std::isfinite(rx1) && std::isfinite(rz1))
        return true;
    qWarning().noquote() << QStringLiteral("A %1 region must be four finite numbers, refused:")
                                .arg(QLatin1String(what))
                         << rx0 << rz0 << rx1 << rz1;
    return false;
}
} // namespace

void CtCalcPanel::setCR(double rx0, double rz0, double rx1, double rz1)
{
    if (!finiteRegion("calculation", rx0, rz0, rx1, rz1))
        return;
    // Within the slice, or every file saved of it would fail.
    const double values[4] = {rx0, rz0, rx1, rz1};
    QLineEdit *const fields[4] = {Crx0, Crz0, Crx1, Crz1};
    // Any corner outside its field's range refuses the whole region, leaving the fields as they
    // were.
    for (int i = 0; i < 4; ++i)
        if (!NumberField::of(fields[i])->check(values[i]))
            return;
    // Read before the fields are overwritten, so an unchanged region returns below with no signal
    // and no hook.
    const Region old = calcRegionFields();
    Crx0->setText(numberText(rx0));
    Crz0->setText(numberText(rz0));
    Crx1->setText(numberText(rx1));
    Crz1->setText(numberText(rz1));
    if (old.x0 == rx0 && old.z0 == rz0 && old.x1 == rx1 && old.z1 == rz1)
        return;
    crSet = true;
    emit cRUpdated(rx0, rz0, rx1, rz1);
    calcRegionChanged();
}

void CtCalcPanel::setDR(double rx0, double rz0, double rx1, double rz1)
{
    if (!finiteRegion("display", rx0, rz0, rx1, rz1))
        return;
    // The display region has no range check; only a change moves the view.
    const double old[4] = {Drx0->text().toDouble(), Drz0->text().toDouble(),
                           Drx1->text().toDouble(), Drz1->text().toDouble()};
    Drx0->setText(numberText(rx0));
    Drz0->setText(numberText(rz0));
    Drx1->setText(numberText(rx1));
    Drz1->setText(numberText(rz1));
    if (old[0] == rx0 && old[1] == rz0 && old[2] == rx1 && old[3] == rz1)
        return;
    // The view is a rectangle of width x1 - x0 and height z1 - z0.
    DispCt->view = QRectF(rx0, rz0, rx1 - rx0, rz1 - rz0);
    DispCt->scaleSet = true;
    DispCt->update();
    emit dRUpdated(rx0, rz0, rx1, rz1);
}

void CtCalcPanel::setFixColorScale(bool f)
{
    DispCt->CBar->setFixColorScale(f);
    // The hook runs after the colour bar has changed, so a panel with an engine publishes the new
    // state.
    barChanged();
}

void CtCalcPanel::setCBarMinMaxForced(double min, double max)
{
    DispCt->CBar->setMin(min);
    DispCt->CBar->setMax(max);
    DispCt->CBar->update();
    barChanged();
}
