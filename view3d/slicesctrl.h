#pragma once

#include "ui_slicesctrl.h"
#include "view3d/slicedatas.h"
#include "view3d/vec3.h"

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QThread>

class ChCoord;
class MouseC;
#include <QColorDialog>
#include <QFileDialog>

// The controls of one slice set of the 3D view: its files, the histogram
// of its values with two threshold markers, thresholds as values and per
// cent of the data range, colours, opacity, cut plane and show switches.
// Owns the set and the thread that loads it; the view reads the state
// through the accessors when it draws. GUI thread, but for `datas`.
class SlicesCtrl : public QFrame, public Ui_SlicesCtrl
{
    Q_OBJECT

public:
    explicit SlicesCtrl(const QString &dir, QWidget *parent = nullptr);
    ~SlicesCtrl() override;

    void setVColor(const QColor &c);
    void setSColor(const QColor &c);
    void setAlpha(int n);
    void setSetNumber(int n);

    // The form's values (text that is not a number reads as 0).
    double rMin() const { return rMinV_->text().toDouble(); }
    double rMax() const { return rMaxV_->text().toDouble(); }
    // What the per-cent fields last took.
    double minPC() const;
    double maxPC() const;
    int alpha() const { return alpha_->text().toInt(); }
    bool showVolume() const { return showVolume_->isChecked(); }
    bool showCSection() const { return showCSection_->isChecked(); }
    bool showFrame() const { return showFrame_->isChecked(); }
    int sliderValue() const { return cSlider_->value(); }
    bool fixDir() const { return csFixDir_->isChecked(); }
    QFileDialog *fileDialog() const { return m_fileDialog; }

    QString dataDir;
    bool nativeDialog = false;
    SliceDatas datas; // lives in `thread`
    QThread thread;
    Vec3 nz{0, 0, 1};
    QColor vColor{0, 127, 127};
    QColor sColor{127, 0, 0};
    MouseC *histMouse = nullptr;
    ChCoord *histCoord = nullptr;
    int grab = -1;

signals:
    void changedSliderStat();
    void paintPImg();
    void bClicked();

public slots:
    void fixupAlpha();
    void updatedMinThPC();
    void updatedMaxThPC();
    void updatedMinTh();
    void updatedMaxTh();
    void showHide(bool f);
    void selectFiles();
    void selectVColor();
    void selectSColor();
    void noticedLoadedNewFile(QString fname);
    void noticedLoadFilesFinished();
    void datasCleared();
    void drawHist(QPainter *p);
    void initNz(Vec3 v);
    void newNz(Vec3 v);

private slots:
    void mousePressedOnDispH();
    void mouseMovedOnDispH();
    void mouseReleasedOnDispH();

private:
    double vFromPc(double pc) const { return (rMax() - rMin()) * pc / 100 + rMin(); }
    double pcFromV(double v) const { return (v - rMin()) / (rMax() - rMin()) * 100; }
    // Writes a threshold field; unless the partner (value or per cent of
    // the same end) is set already, writes it too from the new value.
    void setMinTh(double v, bool partnerSet);
    void setMaxTh(double v, bool partnerSet);
    void setMinThPC(double pc, bool partnerSet);
    void setMaxThPC(double pc, bool partnerSet);
    void writeField(QLineEdit *edit, double v);
    double histX();

    QPointer<QFileDialog> m_fileDialog;
    QPointer<QColorDialog> m_vColorDialog;
    QPointer<QColorDialog> m_sColorDialog;
};
