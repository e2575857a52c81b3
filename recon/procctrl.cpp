/*
 * Holds the reconstruction parameters the user edits and announces each change by a signal. Slice,
 * CoR, the two recorded CoRs, the axis and the ring removal live in members that are updated and
 * signalled only when the value really changes; the other numbers are read back from NumberField
 * wrappers on the line edits. The constructor builds the form, puts the algorithm box beside the
 * filter, wraps the edits in NumberFields and connects the slots. updateRanges must run again
 * whenever the image size, the axis or the set's image count changes, because every field's range
 * is derived from them, and fillCalcConds copies the whole state out at once.
 */
#include "recon/procctrl.h"

#include "display/numberfield.h"
#include "recon/calcconds.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
// The box layout among `layout` and its children that holds w.
QBoxLayout *boxHolding(QLayout *layout, QWidget *w)
{
    // A null layout ends this branch of the search; itemAt(i)->layout() is null for an item that
    // holds a widget.
    if (!layout)
        return nullptr;
    // Only a box layout can insert at an index, so a grid or form layout that holds w is passed
    // over.
    if (auto *box = qobject_cast<QBoxLayout *>(layout); box && box->indexOf(w) >= 0)
        return box;
    // Depth first: the first nested box layout found holding w is the one returned.
    for (int i = 0; i < layout->count(); ++i)
        if (QBoxLayout *inner = boxHolding(layout->itemAt(i)->layout(), w))
            return inner;
    return nullptr;
}

QString numberText(double v)
{
    // Six significant digits: 1023.456789 shows as "1023.46" and 1234567 as "1.23457e+06".
    return QString::number(v, 'g', 6);
}

// Proper names are shown as they are; only the descriptive labels go through tr.
QString windowLabel(RampFilter w)
{
    switch (w) {
    case RampFilter::Ramp:
        return ProcCtrl::tr("Ramp");
    case RampFilter::SheppLogan:
        return QStringLiteral("Shepp-Logan");
    case RampFilter::Cosine:
        return ProcCtrl::tr("Cosine");
    case RampFilter::Hamming:
        return QStringLiteral("Hamming");
    case RampFilter::Hann:
        return QStringLiteral("Hann");
    case RampFilter::Unpadded:
        return ProcCtrl::tr("Unpadded ramp (earlier results)");
    }
    // Reached only for a value outside the enumeration.
    return QString();
}

QString ringLabel(RingMethod m)
{
    switch (m) {
    case RingMethod::None:
        return ProcCtrl::tr("none");
    case RingMethod::Sorting:
        return ProcCtrl::tr("sorting");
    case RingMethod::WaveletFft:
        return ProcCtrl::tr("wavelet-fft");
    case RingMethod::Profile:
        return ProcCtrl::tr("profile");
    }
    return QString();
}
} // namespace

QString recordedCoRText(int slice, double cor)
{
    if (slice < 0)
        return QString();
    return ProcCtrl::tr("%1 at %2")
        .arg(QString::number(cor, 'g', QLocale::FloatingPointShortest))
        .arg(slice);
}

ProcCtrl::ProcCtrl(QWidget *parent) : QFrame(parent)
{
    setupUi(this);
    // The members take the form's initial texts, which replace their initializers.
    m_sliceNo = SliceNo->text().toInt();
    m_cor = Cor->text().toDouble();
    // Both records start at slice -1, so both labels start empty.
    clearRecordedCoR();

    m_rotAxGroup = new QButtonGroup(this);
    m_rotAxGroup->setExclusive(true);
    m_rotAxGroup->addButton(RotAxH);
    m_rotAxGroup->addButton(RotAxV);
    RotAxH->setChecked(true);
    // Read back from the buttons so the member agrees with what is checked.
    m_rotAxIsV = RotAxV->isChecked();
    // The partial-set fields stay hidden until the check box is toggled (see showPartial).
    UsePartialDataSetParams->setVisible(false);
    // Items in the enumeration's order, each carrying its batch name.
    for (const RampFilter w : kRampFilters)
        RampWindow->addItem(windowLabel(w), rampFilterName(w));
    // The combo's data is the method's name, which ringMethodChosen parses back.
    for (const RingMethod m : kRingMethods)
        Rings->addItem(ringLabel(m), ringMethodName(m));
    // "Algorithm" right after "Filter", in the filter's row.
    m_algorithm = new QComboBox(this);
    m_algorithm->setObjectName(QStringLiteral("Algorithm"));
    m_algorithm->setToolTip(tr("FBP: filtered back-projection; Gridrec: Fourier gridding, many "
                               "times faster, the same slice but for the finest detail"));
    for (const ReconAlgorithm a : kReconAlgorithms)
        m_algorithm->addItem(reconAlgorithmLabel(a), reconAlgorithmName(a));
    auto *algorithmLabelWidget = new QLabel(tr("  Algorithm"), this);
    algorithmLabelWidget->setObjectName(QStringLiteral("AlgorithmLabel"));
    // Without a box layout holding RampWindow, the label and the box are not inserted into any
    // row.
    if (QBoxLayout *row = boxHolding(layout(), RampWindow)) {
        const int at = row->indexOf(RampWindow) + 1;
        row->insertWidget(at, algorithmLabelWidget);
        row->insertWidget(at + 1, m_algorithm);
    }
    // Selects "none", which disables and empties the strength field.
    showRingStrength(RingMethod::None, 0);

    // Ranges before a set is loaded; updateRanges narrows them to the set.
    const double big = 999999;
    // The fields' value() is what the getters below return, not the raw text.
    m_sliceField = new NumberField(SliceNo, NumberField::Integer, 0, big, tr("Current slice"));
    m_corField = new NumberField(Cor, NumberField::Real, 0, big, tr("Center"));
    m_fromField = new NumberField(SliceFrom, NumberField::Integer, 0, big, tr("From"));
    m_toField = new NumberField(SliceTo, NumberField::Integer, 0, big, tr("To"));
    m_stepField = new NumberField(SliceStep, NumberField::Integer, 1, big, tr("Step"));
    m_originField = new NumberField(AngleOriginDeg, NumberField::Real, -360, 360, tr("Angle Orig"));
    m_rangeField = new NumberField(DataSetRangeDeg, NumberField::Real, 1, 720, tr("Range"));
    m_usingField = new NumberField(DataSetUsingImages, NumberField::Integer, 1, big, tr("Imgs"));
    m_startField =
        new NumberField(DataSetStartImageNo, NumberField::Integer, 0, big, tr("Start image"));
    m_ringField = new NumberField(RingStrength, NumberField::Real, 0, big, tr("Ring strength"));
    // With no image size yet, slice and CoR keep the large limit.
    updateRanges();

    // A toggle of the check box shows or hides the partial-set fields through this connection.
    connect(this, &ProcCtrl::usePartialDataSetUpdated, this, &ProcCtrl::showPartial);
    connect(RecCoR, &QPushButton::clicked, this, &ProcCtrl::recordCoR);
    connect(SliceNo, &QLineEdit::editingFinished, this, &ProcCtrl::sliceNoEditingFinished);
    connect(Cor, &QLineEdit::editingFinished, this, &ProcCtrl::corEditingFinished);
    connect(m_rotAxGroup, &QButtonGroup::buttonClicked, this, &ProcCtrl::rotAxSelectionChanged);
    connect(ClearRecCoR, &QPushButton::clicked, this, &ProcCtrl::clearRecordedCoR);
    connect(AutoExecCtCalc, &QCheckBox::toggled, this, &ProcCtrl::autoExecUpdated);
    connect(AngleOriginDeg, &QLineEdit::editingFinished, this, &ProcCtrl::angleOriginUpdated);
    connect(DataSetRangeDeg, &QLineEdit::editingFinished, this, &ProcCtrl::dataSetRangeUpdated);
    connect(DataSetUsingImages, &QLineEdit::editingFinished, this,
            &ProcCtrl::dataSetUsingImagesUpdated);
    connect(DataSetStartImageNo, &QLineEdit::editingFinished, this,
            &ProcCtrl::dataSetStartImageNoUpdated);
    connect(UsePartialDataSet, &QCheckBox::toggled, this, &ProcCtrl::usePartialDataSetUpdated);
    // activated is emitted only for a choice the user makes, so showRingStrength's setCurrentIndex
    // does not call ringMethodChosen back.
    connect(Rings, &QComboBox::activated, this, &ProcCtrl::ringMethodChosen);
    connect(RingStrength, &QLineEdit::editingFinished, this,
            &ProcCtrl::ringStrengthEditingFinished);
}

// The last good values of the fields: a refused text is not in force.
int ProcCtrl::sliceFrom() const
{
    // Truncated to int; the Integer fields hold whole numbers.
    return int(m_fromField->value());
}
int ProcCtrl::sliceTo() const
{
    return int(m_toField->value());
}
int ProcCtrl::sliceStep() const
{
    return int(m_stepField->value());
}
double ProcCtrl::angleOriginDeg() const
{
    return m_originField->value();
}
double ProcCtrl::dataSetRangeDeg() const
{
    return m_rangeField->value();
}
int ProcCtrl::dataSetImages() const
{
    // Read from the label's text, not from a NumberField: a text that is no number gives 0, which
    // updateRanges treats as an unknown count.
    return DataSetImages->text().toInt();
}
int ProcCtrl::dataSetUsingImages() const
{
    return int(m_usingField->value());
}
int ProcCtrl::dataSetStartImageNo() const
{
    return int(m_startField->value());
}

NumberField *ProcCtrl::numberField(const char *name) const
{
    // The name is the line edit's object name; findChild searches all descendants.
    return NumberField::of(findChild<QLineEdit *>(QString::fromLatin1(name)));
}

void ProcCtrl::setImageSize(int width, int height)
{
    // Negative sizes are clamped to 0, which updateRanges reads as no set loaded.
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    updateRanges();
}

void ProcCtrl::updateRanges()
{
    const bool known = m_width > 0 && m_height > 0;
    // With a vertical axis each image row is a slice: for a 2048 x 1000 image, slices are 0..999
    // and the CoR range is 0..2048; with a horizontal axis, slices are 0..2047 and the CoR range
    // is 0..1000.
    const int slices = m_rotAxIsV ? m_height : m_width;
    const int lineLength = m_rotAxIsV ? m_width : m_height;
    const double lastSlice = known ? slices - 1 : 999999;
    for (NumberField *f : {m_sliceField, m_fromField, m_toField})
        f->setRange(0, lastSlice);
    // A step of at least 1, even for a one-slice set whose last slice is 0.
    m_stepField->setRange(1, std::max(lastSlice, 1.0));
    m_corField->setRange(0, known ? lineLength : 999999);
    const int images = dataSetImages();
    // An unknown count (0 or less) leaves the large limit: 720 images allow using 1..720 and
    // starting at 0..719.
    m_usingField->setRange(1, images > 0 ? images : 999999);
    m_startField->setRange(0, images > 0 ? images - 1 : 999999);
    // The strength field follows the current method's range.
    const auto [lo, hi] = ringStrengthRange(m_ring.method);
    m_ringField->setRange(lo, hi);
}

std::pair<double, double> ProcCtrl::ringStrengthRange(RingMethod m) const
{
    const int lineLength = m_rotAxIsV ? m_width : m_height;
    const int images = dataSetImages();
    switch (m) {
    case RingMethod::Sorting: // a median window of pixels along the line
        // For a 2048-pixel line, windows are 1..2048; a line of 3 pixels or fewer, or none yet,
        // keeps the large limit.
        return {1, lineLength > 3 ? lineLength : 999999};
    case RingMethod::WaveletFft: // a width in frequency bins along the projections
        // With 720 images the width may be 0.01..360; with 3 images the limit is max(1.5, 2) = 2.
        return {0.01, images > 1 ? std::max(images / 2.0, 2.0) : 999999};
    case RingMethod::None:
        // Only 0 passes for no ring removal.
        return {0, 0};
    default:
        // Any other method takes any value from 0 up to the large limit.
        return {0, 999999};
    }
}
bool ProcCtrl::usePartialDataSet() const
{
    return UsePartialDataSet->isChecked();
}
int ProcCtrl::threads() const
{
    return Threads->value();
}
bool ProcCtrl::autoExec() const
{
    return AutoExecCtCalc->isChecked();
}

RampFilter ProcCtrl::rampFilter() const
{
    // No ok flag is asked for: data that names no filter reads as Ramp.
    return rampFilterFromName(RampWindow->currentData().toString(), nullptr);
}

void ProcCtrl::setFilterWindow(RampFilter w)
{
    // findData gives -1 for a name not in the box, which leaves nothing selected.
    RampWindow->setCurrentIndex(RampWindow->findData(rampFilterName(w)));
}

ReconAlgorithm ProcCtrl::algorithm() const
{
    return reconAlgorithmFromName(m_algorithm->currentData().toString(), nullptr);
}

void ProcCtrl::setAlgorithm(ReconAlgorithm a)
{
    m_algorithm->setCurrentIndex(m_algorithm->findData(reconAlgorithmName(a)));
}

RingRemoval ProcCtrl::ringRemoval() const
{
    return m_ring;
}

void ProcCtrl::showRingStrength(RingMethod m, double strength)
{
    Rings->setCurrentIndex(Rings->findData(ringMethodName(m)));
    RingStrength->setEnabled(m != RingMethod::None);
    // The field is empty for "none" and otherwise shows the strength rounded by numberText.
    RingStrength->setText(m == RingMethod::None ? QString() : numberText(strength));
}

void ProcCtrl::setRingRemoval(const RingRemoval &r)
{
    RingRemoval next = r;
    // NaN fails "> 0", so NaN, zero, negative and infinite strengths all take the method's
    // default.
    if (!(next.strength > 0) || !std::isfinite(next.strength))
        next.strength = defaultRingStrength(next.method);
    if (next.method == RingMethod::None)
        next.strength = 0;
    if (next.method != RingMethod::None) {
        const auto [lo, hi] = ringStrengthRange(next.method);
        // The field is ranged for the new method before the check, so a strength valid for the old
        // method is judged against the new one's limits.
        m_ringField->setRange(lo, hi);
        if (!m_ringField->check(next.strength)) {
            // A refused strength puts back the display of the method and strength in force, and
            // nothing is emitted.
            showRingStrength(m_ring.method, m_ring.strength);
            return;
        }
    }
    // Shown before the comparison, so an accepted text is normalised (for example "1e1" shows as
    // "10") even when nothing changes.
    showRingStrength(next.method, next.strength);
    if (next.method == m_ring.method && next.strength == m_ring.strength)
        return;
    m_ring = next;
    emit ringRemovalUpdated();
}

void ProcCtrl::ringMethodChosen()
{
    // A new method starts at its own default strength.
    bool ok = false;
    const RingMethod m = ringMethodFromName(Rings->currentData().toString(), &ok);
    // Picking the method already in force keeps its strength; an unknown name is ignored.
    if (ok && m != m_ring.method)
        setRingRemoval({m, defaultRingStrength(m)});
}

void ProcCtrl::ringStrengthEditingFinished()
{
    // A text that is no number reads as 0, which setRingRemoval replaces by the method's default.
    setRingRemoval({m_ring.method, RingStrength->text().toDouble()});
}

void ProcCtrl::setAutoExec(bool f)
{
    AutoExecCtCalc->setChecked(f);
}

void ProcCtrl::showPartial()
{
    UsePartialDataSetParams->setVisible(UsePartialDataSet->isChecked());
}

void ProcCtrl::showRecorded()
{
    RecordedCoR1->setText(recordedCoRText(m_recSlice1, m_recCor1));
    RecordedCoR2->setText(recordedCoRText(m_recSlice2, m_recCor2));
}

void ProcCtrl::recordCoR()
{
    // The records shift: the previous first record becomes the second and the older second is
    // dropped, for example (600, 1023.5), (300, 1020) becomes (current), (600, 1023.5).
    m_recCor2 = m_recCor1;
    m_recSlice2 = m_recSlice1;
    m_recCor1 = m_cor;
    m_recSlice1 = m_sliceNo;
    showRecorded();
}

void ProcCtrl::clearRecordedCoR()
{
    // Slice -1 means no record; recordedCoRText then gives an empty label.
    m_recSlice1 = m_recSlice2 = -1;
    m_recCor1 = m_recCor2 = 0;
    showRecorded();
}

void ProcCtrl::setRecordedCoR1(int slice, double cor)
{
    m_recSlice1 = slice;
    m_recCor1 = cor;
    showRecorded();
}

void ProcCtrl::setRecordedCoR2(int slice, double cor)
{
    m_recSlice2 = slice;
    m_recCor2 = cor;
    showRecorded();
}

void ProcCtrl::sliceNoEditingFinished()
{
    // The field takes whole numbers of the range only ("1e3" too).
    const int v = int(SliceNo->text().trimmed().toDouble());
    if (v == m_sliceNo)
        return;
    m_sliceNo = v;
    emit sliceNoUpdated();
}

void ProcCtrl::corEditingFinished()
{
    const double v = Cor->text().toDouble();
    // NaN never compares equal, so a NaN on either side always counts as a change and is
    // announced.
    if (v == m_cor && !std::isnan(v) && !std::isnan(m_cor))
        return;
    m_cor = v;
    emit corUpdated();
}

void ProcCtrl::rotAxSelectionChanged(QAbstractButton *)
{
    // buttonClicked also fires for a click on the button already checked; that is not a change.
    if (RotAxV->isChecked() == m_rotAxIsV)
        return;
    m_rotAxIsV = RotAxV->isChecked();
    // The ranges are narrowed before the signal, so listeners see the new limits.
    updateRanges();
    emit rotAxUpdated();
}

void ProcCtrl::setCor(double cor)
{
    // The same value, or one the CoR field's range refuses, changes nothing and emits nothing.
    if (cor == m_cor || !m_corField->check(cor))
        return;
    m_cor = cor;
    Cor->setText(numberText(cor));
    emit corUpdated();
}

void ProcCtrl::setSliceNo(int sliceNo)
{
    if (sliceNo == m_sliceNo || !m_sliceField->check(sliceNo))
        return;
    m_sliceNo = sliceNo;
    SliceNo->setText(QString::number(sliceNo));
    emit sliceNoUpdated();
}

// A value outside the field's range is refused with a message, as typing
// it is.
void ProcCtrl::setSliceFrom(int from)
{
    if (m_fromField->check(from))
        SliceFrom->setText(QString::number(from));
}
void ProcCtrl::setSliceTo(int to)
{
    if (m_toField->check(to))
        SliceTo->setText(QString::number(to));
}
void ProcCtrl::setSliceStep(int step)
{
    // "From" and "To" give the direction, so a batch's negative step counts
    // by its size, as it always has.
    const long long size = std::llabs(static_cast<long long>(step));
    if (m_stepField->check(double(size)))
        SliceStep->setText(QString::number(size));
}
void ProcCtrl::setAngleOriginDeg(double deg)
{
    if (m_originField->check(deg))
        AngleOriginDeg->setText(numberText(deg));
}
void ProcCtrl::setDataSetImages(int no)
{
    // The count itself is not checked; updateRanges re-bounds the using and start fields to it.
    DataSetImages->setText(QString::number(no));
    updateRanges();
}
void ProcCtrl::setDataSetRangeDeg(double deg)
{
    if (m_rangeField->check(deg))
        DataSetRangeDeg->setText(numberText(deg));
}
void ProcCtrl::setUsePartialDataSet(bool f)
{
    UsePartialDataSet->setChecked(f);
}
void ProcCtrl::setDataSetUsingImages(int images)
{
    if (m_usingField->check(images))
        DataSetUsingImages->setText(QString::number(images));
}
void ProcCtrl::setDataSetStartImageNo(int no)
{
    if (m_startField->check(no))
        DataSetStartImageNo->setText(QString::number(no));
}

void ProcCtrl::setMaxThreads(int k)
{
    Threads->setMaximum(k);
    // The label shows the limit as, for example, "/8".
    MaxThreads->setText(QStringLiteral("/%1").arg(k));
}

void ProcCtrl::setThreads(int threads)
{
    Threads->setValue(threads);
}

void ProcCtrl::fillCalcConds(CalcConds &c) const
{
    c.rotAxIsV = m_rotAxIsV;
    c.sliceNo = m_sliceNo;
    c.cor = m_cor;
    c.recordedCor1 = m_recCor1;
    c.recordedCor2 = m_recCor2;
    c.recordedSlice1 = m_recSlice1;
    c.recordedSlice2 = m_recSlice2;
    c.angleOrigin = angleOriginDeg();
    c.dataSetImages = dataSetImages();
    c.dataSetRange = dataSetRangeDeg();
    const bool partial = usePartialDataSet();
    c.usePartialDataSet = partial;
    // Without a partial set, every image is used from image 0.
    c.usingImages = partial ? dataSetUsingImages() : c.dataSetImages;
    c.startImageNo = partial ? dataSetStartImageNo() : 0;
    c.autoExec = autoExec();
    c.sliceFrom = sliceFrom();
    c.sliceTo = sliceTo();
    // The step's sign comes from the direction: From 100, To 20, Step 5 gives -5; From equal to To
    // keeps it positive.
    c.sliceStep = std::abs(sliceStep());
    if (c.sliceTo < c.sliceFrom)
        c.sliceStep = -c.sliceStep;
    c.threads = threads();
    c.rampFilter = rampFilter();
    c.algorithm = algorithm();
    c.ringRemoval = m_ring;
}
