/*
 * Control panel of the 3D slice view. It lets the user pick slice files and hands them to a
 * SliceDatas object that it owns and runs in a worker thread. It then shows the taken file names,
 * the value range and the histogram with two threshold markers. Each threshold is kept in two
 * paired fields, a value and a per cent of the data range; writing one converts and writes its
 * partner. Every change asks for a repaint through paintPImg, and the GUI thread reads `datas`
 * only under its shared readLock or after loadFilesFinished.
 */
#include "view3d/slicesctrl.h"

#include "common/configstore.h"
#include "dataselect/filedialogs.h"
#include "dataselect/recentfolders.h"
#include "display/chcoord.h"
#include "display/mousec.h"
#include "display/numberfield.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QPainter>
#include <QPixmap>

#include <cmath>
#include <mutex>
#include <shared_mutex>

namespace {

// A 15 x 27 pixmap of one plain colour, shown beside a colour button.
QPixmap swatch(const QColor &c)
{
    QPixmap p(15, 27);
    p.fill(c);
    return p;
}

} // namespace

SlicesCtrl::SlicesCtrl(const QString &dir, QWidget *parent) : QFrame(parent)
{
    setupUi(this);
    showB_->setChecked(true);
    showB2_->setChecked(true);
    // Both boxes are checked first, so the panel opens shown.
    showHide(true);
    dataDir = dir;
    histMouse = &dispH_->mouse;
    histCoord = &dispH_->coord;
    grab = -1;
    nativeDialog =
        configStore().valueOfNoCase(QStringLiteral("native_dialog"), QStringLiteral("0")).toInt()
        == 1;
    setVColor(QColor(0, 127, 127));
    setSColor(QColor(127, 0, 0));
    // Moved before the thread starts, so every slot of `datas` runs in the worker thread. Its
    // signals therefore reach this object's slots queued, in the GUI thread.
    datas.moveToThread(&thread);
    thread.start();

    connect(showB_, &QCheckBox::toggled, this, &SlicesCtrl::showHide);
    connect(showB2_, &QCheckBox::toggled, this, &SlicesCtrl::showHide);
    connect(selectB_, &QPushButton::clicked, this, &SlicesCtrl::selectFiles);
    connect(&datas, &SliceDatas::loadedNewFile, this, &SlicesCtrl::noticedLoadedNewFile);
    connect(&datas, &SliceDatas::loadFilesFinished, this, &SlicesCtrl::noticedLoadFilesFinished);
    connect(&datas, &SliceDatas::cleared, this, &SlicesCtrl::datasCleared);
    new NumberField(minTh_, NumberField::Real, -1e30, 1e30, tr("Min threshold"));
    new NumberField(maxTh_, NumberField::Real, -1e30, 1e30, tr("Max threshold"));
    new NumberField(minThPC_, NumberField::Real, 0, 100, tr("Min threshold [%]"));
    new NumberField(maxThPC_, NumberField::Real, 0, 100, tr("Max threshold [%]"));
    connect(minTh_, &QLineEdit::editingFinished, this, &SlicesCtrl::updatedMinTh);
    connect(maxTh_, &QLineEdit::editingFinished, this, &SlicesCtrl::updatedMaxTh);
    connect(minThPC_, &QLineEdit::editingFinished, this, &SlicesCtrl::updatedMinThPC);
    connect(maxThPC_, &QLineEdit::editingFinished, this, &SlicesCtrl::updatedMaxThPC);
    connect(dispH_, &ExLabel::draw, this, &SlicesCtrl::drawHist);
    connect(histMouse, &MouseC::mPressed, this, &SlicesCtrl::mousePressedOnDispH);
    connect(histMouse, &MouseC::mMoved, this, &SlicesCtrl::mouseMovedOnDispH);
    connect(histMouse, &MouseC::mReleased, this, &SlicesCtrl::mouseReleasedOnDispH);
    for (QCheckBox *b : {showVolume_, showCSection_, showFrame_})
        connect(b, &QCheckBox::toggled, this, &SlicesCtrl::paintPImg);
    connect(cSlider_, &QSlider::valueChanged, this, &SlicesCtrl::changedSliderStat);
    connect(csFixDir_, &QCheckBox::toggled, this, &SlicesCtrl::changedSliderStat);
    connect(selVColor_, &QPushButton::clicked, this, &SlicesCtrl::selectVColor);
    connect(selSColor_, &QPushButton::clicked, this, &SlicesCtrl::selectSColor);
    // Connected before paintPImg: Qt calls slots in the order they were connected, so the repaint
    // already sees the clamped alpha.
    connect(alpha_, &QLineEdit::editingFinished, this, &SlicesCtrl::fixupAlpha);
    connect(alpha_, &QLineEdit::editingFinished, this, &SlicesCtrl::paintPImg);
}

SlicesCtrl::~SlicesCtrl()
{
    // A load in progress ends first; `datas` goes after the thread.
    thread.quit();
    thread.wait();
    delete m_fileDialog;
}

void SlicesCtrl::setVColor(const QColor &c)
{
    vColor = c;
    dispVColor_->setPixmap(swatch(c));
}

void SlicesCtrl::setSColor(const QColor &c)
{
    sColor = c;
    dispSColor_->setPixmap(swatch(c));
}

void SlicesCtrl::setAlpha(int n)
{
    alpha_->setText(QString::number(n));
    fixupAlpha();
}

void SlicesCtrl::setSetNumber(int n)
{
    showB_->setText(tr("Show Setup %1").arg(n));
    showB2_->setText(tr("Show Setup %1").arg(n));
}

void SlicesCtrl::fixupAlpha()
{
    // Clamps the text to 0..255. For example "300" becomes "255", while "-4", "abc" or a number
    // too large for qlonglong becomes "0".
    bool ok = false;
    const qlonglong a = alpha_->text().trimmed().toLongLong(&ok);
    if (!ok || a < 0)
        alpha_->setText(QStringLiteral("0"));
    else if (a > 255)
        alpha_->setText(QStringLiteral("255"));
}

void SlicesCtrl::writeField(QLineEdit *edit, double v)
{
    // Six significant digits, with the cursor at the start so the leading digits stay visible.
    // Every write repaints both the view and the histogram.
    edit->setText(QString::number(v, 'g', 6));
    edit->setCursorPosition(0);
    emit paintPImg();
    dispH_->update();
}

void SlicesCtrl::setMinTh(double v, bool partnerSet)
{
    // partnerSet stops the pairing after one step. setMinTh(v, false) writes v, then calls
    // setMinThPC(pcFromV(v), true), which writes only the per cent field.
    writeField(minTh_, v);
    if (!partnerSet)
        setMinThPC(pcFromV(v), true);
}

void SlicesCtrl::setMaxTh(double v, bool partnerSet)
{
    writeField(maxTh_, v);
    if (!partnerSet)
        setMaxThPC(pcFromV(v), true);
}

void SlicesCtrl::setMinThPC(double pc, bool partnerSet)
{
    writeField(minThPC_, pc);
    if (!partnerSet)
        setMinTh(vFromPc(pc), true);
}

void SlicesCtrl::setMaxThPC(double pc, bool partnerSet)
{
    writeField(maxThPC_, pc);
    if (!partnerSet)
        setMaxTh(vFromPc(pc), true);
}

double SlicesCtrl::minPC() const
{
    return NumberField::of(minThPC_)->value();
}

double SlicesCtrl::maxPC() const
{
    return NumberField::of(maxThPC_)->value();
}

void SlicesCtrl::updatedMinTh()
{
    // The user typed a value, so only its per cent partner is rewritten. The typed field is left
    // as entered.
    setMinThPC(pcFromV(NumberField::of(minTh_)->value()), true);
}

void SlicesCtrl::updatedMaxTh()
{
    setMaxThPC(pcFromV(NumberField::of(maxTh_)->value()), true);
}

void SlicesCtrl::updatedMinThPC()
{
    setMinTh(vFromPc(minPC()), true);
}

void SlicesCtrl::updatedMaxThPC()
{
    setMaxTh(vFromPc(maxPC()), true);
}

void SlicesCtrl::showHide(bool f)
{
    showB_->setChecked(f);
    showB2_->setChecked(f);
    // showB_ shows only while the panel is hidden, so that it can open the panel again.
    showB_->setVisible(!showB_->isChecked());
    slicesCtrlFrame_->setVisible(showB_->isChecked());
}

void SlicesCtrl::selectFiles()
{
    // The dialog is built once and reused, keeping its folder and filter between selections.
    if (!m_fileDialog) {
        m_fileDialog = newFileDialog(this, dataDir);
        RecentFolders::follow(m_fileDialog, QStringLiteral("SliceSets"), dataDir);
        m_fileDialog->setFileMode(QFileDialog::ExistingFiles);
        m_fileDialog->setAcceptMode(QFileDialog::AcceptOpen);
        m_fileDialog->setNameFilters({tr("Slice Files (*.dat *.tif *.tiff *.png)"),
                                      tr("TIFF Slices (*.tif *.tiff)"),
                                      tr("Data Files (*.dat *.png)"), tr("Any Files (* *.*)")});
        m_fileDialog->setWindowTitle(tr("Select Data Files"));
        m_fileDialog->setOption(QFileDialog::DontUseNativeDialog, !nativeDialog);
        // Connected first, so dataDir follows the chosen folder before the set starts loading.
        connect(m_fileDialog, &QFileDialog::filesSelected, this,
                [this] { dataDir = m_fileDialog->directory().absolutePath(); });
        // Loaded in the set's thread.
        connect(m_fileDialog, &QFileDialog::filesSelected, &datas, &SliceDatas::filesSelected);
    }
    showFileDialog(m_fileDialog, this);
}

void SlicesCtrl::selectVColor()
{
    // Each click opens a new dialog starting from the current colour. The previous dialog is
    // deleted later.
    if (m_vColorDialog)
        m_vColorDialog->deleteLater();
    m_vColorDialog = new QColorDialog(vColor, this);
    m_vColorDialog->setWindowTitle(tr("Select Volume Color"));
    connect(m_vColorDialog, &QColorDialog::colorSelected, this, [this](const QColor &c) {
        setVColor(c);
        emit paintPImg();
    });
    m_vColorDialog->show();
}

void SlicesCtrl::selectSColor()
{
    if (m_sColorDialog)
        m_sColorDialog->deleteLater();
    m_sColorDialog = new QColorDialog(sColor, this);
    m_sColorDialog->setWindowTitle(tr("Select Section Color"));
    connect(m_sColorDialog, &QColorDialog::colorSelected, this, [this](const QColor &c) {
        setSColor(c);
        emit paintPImg();
    });
    m_sColorDialog->show();
}

void SlicesCtrl::noticedLoadedNewFile(QString fname)
{
    nameList_->addItem(fname);
}

void SlicesCtrl::datasCleared()
{
    nameList_->clear();
}

void SlicesCtrl::noticedLoadFilesFinished()
{
    // This slot runs after the worker emitted loadFilesFinished, so the range it reads has been
    // written for this set.
    rMinV_->setText(QString::number(datas.dMin, 'g', 6));
    rMaxV_->setText(QString::number(datas.dMax, 'g', 6));
    // With no file taken the range is empty (largest double to its
    // negative): thresholds computed from it would be infinite or NaN and
    // spoil the per cent kept for the next set, so they stay as they are.
    if (datas.loaded) {
        // The per cent values are kept, and the thresholds are recomputed on the new range with
        // both fields written.
        setMinTh(vFromPc(minPC()), false);
        setMaxTh(vFromPc(maxPC()), false);
    }
    dispH_->update();
    emit paintPImg();
}

void SlicesCtrl::drawHist(QPainter *p)
{
    p->fillRect(0, 0, dispH_->width(), dispH_->height(), Qt::white);
    // The lock is held for as long as histImage is drawn, so that clear() in the worker cannot
    // free it meanwhile.
    std::shared_lock<std::shared_mutex> lock(datas.readLock);
    if (!datas.histReady)
        return;
    histCoord->setWorld(0, 0, 101, 1);
    // The source leaves out the last column and row of histImage, the black border that
    // makeHistogram never fills.
    p->drawImage(QRect(0, 0, dispH_->width(), dispH_->height()), datas.histImage,
                 QRect(0, 0, datas.nBins - 1, datas.histH - 1));
    p->setPen(QColor(255, 0, 0));
    for (double pc : {minPC(), maxPC()}) {
        const double x = histCoord->wToSx(pc);
        p->drawLine(QPointF(x, 0), QPointF(x, dispH_->height()));
    }
}

// The pointer's x on the histogram, in per cent of the data range.
double SlicesCtrl::histX()
{
    // Screen y runs downward, so the world is flipped. It uses the same world as drawHist, so the
    // pointer and the markers agree.
    histCoord->setScreen(0, dispH_->height(), dispH_->width(), 0);
    histCoord->setWorld(0, 0, 101, 1);
    return histCoord->sToWx(histMouse->pos.x());
}

void SlicesCtrl::mousePressedOnDispH()
{
    const double x = histX();
    if (histMouse->pressStat() != MouseC::LeftNone)
        return;
    // Takes the nearer marker, and a tie goes to the maximum. For example, with min 20 and max 80,
    // a press at 50 is 30 from each and takes the max.
    grab = std::fabs(maxPC() - x) <= std::fabs(minPC() - x) ? 1 : 0;
}

void SlicesCtrl::mouseMovedOnDispH()
{
    const double x = histX();
    if (!histMouse->leftPressed)
        return;
    // The per cent follows the pointer and its value partner is written too. With grab -1 no
    // marker moves.
    if (grab == 0)
        setMinThPC(x, false);
    else if (grab == 1)
        setMaxThPC(x, false);
    emit paintPImg();
}

void SlicesCtrl::mouseReleasedOnDispH()
{
    // Until the next press, moves do not change either threshold.
    grab = -1;
}

void SlicesCtrl::initNz(Vec3 v)
{
    nz = v;
}

void SlicesCtrl::newNz(Vec3 v)
{
    // While the fixed-direction box is checked, new directions are ignored. initNz sets the
    // direction in any case.
    if (!csFixDir_->isChecked())
        nz = v;
}
