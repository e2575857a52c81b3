#pragma once

#include "recon/rampfilter.h"
#include "recon/reconmethod.h"
#include "recon/ringremoval.h"
#include "ui_procctrl.h"

#include <QFrame>

#include <utility>

class NumberField;
class QAbstractButton;
class QButtonGroup;
struct CalcConds;

// The reconstruction parameters the user edits; announces every change.
class ProcCtrl : public QFrame, private Ui_ProcCtrl
{
    Q_OBJECT

public:
    explicit ProcCtrl(QWidget *parent = nullptr);

    bool rotAxIsV() const { return m_rotAxIsV; }
    int sliceNo() const { return m_sliceNo; }
    double cor() const { return m_cor; }
    double recCor1() const { return m_recCor1; }
    int recSlice1() const { return m_recSlice1; }
    double recCor2() const { return m_recCor2; }
    int recSlice2() const { return m_recSlice2; }

    int sliceFrom() const;
    int sliceTo() const;
    int sliceStep() const;
    double angleOriginDeg() const;
    double dataSetRangeDeg() const;
    int dataSetImages() const;
    int dataSetUsingImages() const;
    int dataSetStartImageNo() const;
    bool usePartialDataSet() const;
    int threads() const;
    // The window on the reconstruction's ramp filter.
    RampFilter rampFilter() const;
    // The "Algorithm" choice beside the filter.
    ReconAlgorithm algorithm() const;
    // The stripe filter on the sinograms and its strength (the method's
    // default when the field holds none).
    RingRemoval ringRemoval() const;

    void setRecordedCoR1(int slice, double cor);
    void setRecordedCoR2(int slice, double cor);
    void setMaxThreads(int k);
    void setThreads(int threads);
    void setFilterWindow(RampFilter w);
    void setAlgorithm(ReconAlgorithm a);
    // A strength <= 0 shows the method's default; announces a change.
    void setRingRemoval(const RingRemoval &r);
    void fillCalcConds(CalcConds &conds) const;
    // The images of the set: the fields take slices of them and CoRs on
    // their detector lines only; 0 x 0 while none is loaded.
    void setImageSize(int width, int height);
    // The field of a line edit of this panel that takes numbers, or null.
    NumberField *numberField(const char *name) const;

    bool autoExec() const;
    void setAutoExec(bool f);

signals:
    void usePartialDataSetUpdated();
    void autoUpdateUpdated();
    void autoExecUpdated();
    void rotAxUpdated();
    void sliceNoUpdated();
    void corUpdated();
    void angleOriginUpdated();
    void dataSetRangeUpdated();
    void dataSetUsingImagesUpdated();
    void dataSetStartImageNoUpdated();
    void askGenImage();
    void ringRemovalUpdated();

private slots:
    void showPartial();
    void recordCoR();
    void sliceNoEditingFinished();
    void corEditingFinished();
    void rotAxSelectionChanged(QAbstractButton *button);
    void clearRecordedCoR();
    void ringMethodChosen();
    void ringStrengthEditingFinished();

public slots:
    void setCor(double cor);
    void setSliceNo(int sliceNo);
    void setSliceFrom(int from);
    void setSliceTo(int to);
    void setSliceStep(int step);
    void setAngleOriginDeg(double deg);
    void setDataSetImages(int no);
    void setDataSetRangeDeg(double deg);
    void setUsePartialDataSet(bool f);
    void setDataSetUsingImages(int images);
    void setDataSetStartImageNo(int no);

private:
    // The ranges of the fields for the set's size, axis and images.
    void updateRanges();
    // The strengths `m` can use on the set's lines and projections.
    std::pair<double, double> ringStrengthRange(RingMethod m) const;
    void showRecorded();
    void showRingStrength(RingMethod m, double strength);

    QButtonGroup *m_rotAxGroup = nullptr;
    bool m_rotAxIsV = false;
    int m_sliceNo = 1000;
    double m_cor = 1000;
    double m_recCor1 = 0;
    int m_recSlice1 = -1;
    double m_recCor2 = 0;
    int m_recSlice2 = -1;
    RingRemoval m_ring;
    QComboBox *m_algorithm = nullptr;
    int m_width = 0;
    int m_height = 0;
    NumberField *m_sliceField = nullptr;
    NumberField *m_corField = nullptr;
    NumberField *m_fromField = nullptr;
    NumberField *m_toField = nullptr;
    NumberField *m_stepField = nullptr;
    NumberField *m_originField = nullptr;
    NumberField *m_rangeField = nullptr;
    NumberField *m_usingField = nullptr;
    NumberField *m_startField = nullptr;
    NumberField *m_ringField = nullptr;
};

// "1023.5 at 600"; empty when no slice was recorded.
QString recordedCoRText(int slice, double cor);
