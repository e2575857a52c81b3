#include "mainwindow/body.h"

#include "common/configstore.h"
#include "dataselect/energyrules.h"
#include "display/rawdisp.h"
#include "imagedata/imgdata.h"
#include "imagedata/imgdatas.h"
#include "recon/calccontroller.h"
#include "recon/ctcalc2.h"
#include "recon/datasaver.h"
#include "recon/ctcalc2ui.h"
#include "recon/sinogram.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDebug>
#include <QFileDialog>

#include <algorithm>
#include <cmath>

namespace {
const QString kIdle = QStringLiteral("background-color: rgb(213, 245, 255);");

QString numberText(double v)
{
    return QString::number(v, 'g', 6);
}

// Frames in an ITEX file, 0 when it is no ITEX file or its header is unreadable.
int itexFrames(const QString &path)
{
    if (!isItexFile(path))
        return 0;
    ImgDataITEX probe;
    int w = 0, h = 0;
    if (!probe.readProps(path, w, h))
        return 0;
    return std::max(probe.frameCount, 0);
}
} // namespace

Body::Body(QWidget *parent, int engines) : QFrame(parent)
{
    // 1. Dialog, pens, queues, first-load flags, conditions, time stamps.
    m_setupDialog = std::make_unique<QFileDialog>();
    m_startTime = m_endTime = QDateTime::currentDateTime();

    // 2. Views and the image set.
    m_rawDisp = new RawDisp;
    m_sinogram = new Sinogram;
    m_imgDatas = new ImgDatas;

    // 3. The widget tree.
    setupUi(this);

    // 4. Frames, colours, selectors, pens.
    ImgsPopDocBase->setContent(ImgsTab, tr("qoRm2 Images"));
    CalcCT->setStyleSheet(kIdle);
    SeqCalc->setStyleSheet(kIdle);
    Cont2DA->setStyleSheet(kIdle);
    for (SelectAFile *s : {SelectImageSaveDir, SelectDataSaveDir}) {
        s->setMode(1);
        s->setNameAndTagVisible(true);
    }
    SelI0Files->setListOnly(true);
    SelI0Files->setSelectButtonText(tr("Sel. I0 File Set"));
    m_crossPen = QPen(QColor(255, 255, 0));
    m_slicePen = QPen(QColor(255, 232, 232));
    m_sliceRangePen = QPen(QColor(255, 200, 200));
    m_corPen = QPen(QColor(255, 232, 232));
    m_corPen.setDashPattern({10, 3, 4, 3});
    m_selectingPen = QPen(QColor(255, 0, 0));
    m_selectedPen = QPen(QColor(232, 255, 0));

    // 5. The image set stays in the GUI thread, which alone changes it; the
    // views and, during a run, the engines read it.
    m_imgDatas->setRefSlots(I0ImgSel->heldImageSlot(), BGImgSel->heldImageSlot());
    I0ImgSel->setGuard(m_imgDatas);
    BGImgSel->setGuard(m_imgDatas);
    m_rawDisp->imgDatas = m_imgDatas;
    m_sinogram->setImgDatas(m_imgDatas);
    m_sinogram->setProcCtrl(procCtrl);
    m_sinogram->genSgmImage();

    // 6. The loading chain: one step per turn of the event loop.
    connect(this, &Body::askLoadNextDataFile, this, &Body::loadNextDataFile, Qt::QueuedConnection);
    connect(this, &Body::askLoadNextMultiData, this, &Body::loadNextMultiData,
            Qt::QueuedConnection);
    connect(this, &Body::noticeFinishedLoadDataFiles, this, &Body::finishedLoadDataFiles,
            Qt::QueuedConnection);

    // 9. Views into their tabs.
    addImageTab(m_rawDisp, tr("Raw Image"), tr("Measured Raw Image"));
    addImageTab(m_sinogram, tr("Sinogram"), tr("Check Sinogram"));
    const int engineTabIndex = ImgsTab->count();
    addImageTab(I0ImgSel->display(), tr("I0 Image"), tr("I0 Image"));
    addImageTab(BGImgSel->display(), tr("BG Image"), tr("BG Image"));

    // 10. Engines, one per hardware thread, each in its own thread. Only the
    // first gets a tab unless every one is asked for.
    m_calc = new CalcController(m_imgDatas, engines, this);
    const bool allEngineTabs =
        configStore().valueOfNoCase(QStringLiteral("show_all_ct2_images"), QStringLiteral("0")).toInt()
        == 1;
    for (int k = 1; k <= m_calc->engineCount(); ++k) {
        auto *panel = new CtCalc2Ui;
        panel->setEngine(m_calc->engines().at(k - 1));
        if (allEngineTabs) {
            addImageTab(panel, tr("CT2 %1").arg(k), tr("CT Calc2 %1").arg(k));
        } else if (k == 1) {
            addImageTab(panel, tr("CT2"), tr("CT Calc2 %1").arg(k), engineTabIndex);
        } else {
            // Exists for its engine, but is not shown.
            panel->setParent(this);
            panel->hide();
        }
        m_enginePanels << panel;
    }

    // 11. 80 % of the engines are used by default.
    connect(m_calc->saver(), &DataSaver::saveFailed, this, &Body::resultNotSaved);
    SaveMessage->hide();
    procCtrl->setMaxThreads(m_calc->engineCount());
    procCtrl->setThreads(int(0.8 * m_calc->engineCount()));

    // 12. Engine kind.
    m_ctSelGroup = new QButtonGroup(this);
    m_ctSelGroup->setExclusive(true);
    m_ctSelGroup->addButton(SelectCt1);
    m_ctSelGroup->addButton(SelectCt2);
    SelectCt1->setChecked(true);
    connect(m_ctSelGroup, &QButtonGroup::buttonClicked, this, &Body::changedCtSel);
    connect(procCtrl, &ProcCtrl::autoExecUpdated, this, &Body::changedAutoExec);

    // 13. File selection.
    connect(CTFiles, &SelectDataFiles::filesSelected, this, &Body::dataFilesSelected);
    connect(SelI0Files, &SelectDataFiles::filesSelected, this, &Body::i0FilesSelected);

    // 14. The raw-image view.
    connect(m_rawDisp, &ImgDispWPV::newPosInvY, this, &Body::newPosOnRawImg);
    connect(m_rawDisp, &ImgDispWCBar::newBar, this, &Body::updateRawImage);
    connect(seekCtrl, &SeekCtrl::newIndex, this, &Body::updateRawImage);
    connect(m_imgDatas, &ImgDatas::imageUpdated, m_rawDisp, qOverload<>(&QWidget::update));
    for (auto signal : {&ProcCtrl::rotAxUpdated, &ProcCtrl::sliceNoUpdated, &ProcCtrl::corUpdated})
        connect(procCtrl, signal, m_rawDisp, qOverload<>(&QWidget::update));

    // 16. Additional information frames and the I0 panels.
    connect(ShowAdditionalInfo, &QCheckBox::toggled, this, &Body::setShowAdditionalInfo);
    connect(ShowAdditionalAdditionalInfo, &QCheckBox::toggled, this,
            &Body::setShowAdditionalAdditionalInfo);
    setShowAdditionalInfo(ShowAdditionalInfo->isChecked());
    setShowAdditionalAdditionalInfo(ShowAdditionalAdditionalInfo->isChecked());
    I0ofRawImage_->setTitle(tr("I0 of Raw Image"));
    I0ofI0Image_->setTitle(tr("I0 of I0 Image"));

    // 17. The setup dialog.
    m_setupDialogForSaving = true;
    m_setupDialog->setNameFilters({QStringLiteral("*.cfg"), QStringLiteral("*.*")});
}

Body::~Body()
{
    // Engines read the image set until their threads have ended.
    delete m_calc;
    m_calc = nullptr;
    delete m_imgDatas;
    m_imgDatas = nullptr;
    m_rawDisp->imgDatas = nullptr;
}

QList<QThread *> Body::workerThreads() const
{
    return m_calc->threads();
}

int Body::engineCount() const
{
    return m_calc->engineCount();
}

QList<CtCalc2 *> Body::engines() const
{
    return m_calc->engines();
}

void Body::addImageTab(QWidget *content, const QString &tabText, const QString &popTitle, int index)
{
    auto *frame = new PopDockBase;
    frame->setContent(content, popTitle);
    ImgsTab->insertTab(index < 0 ? ImgsTab->count() : index, frame, tabText);
}

void Body::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // The images get a window of their own once the main window is up; with
    // no main window there is none either.
    if (!m_imagesPoppedOnce) {
        m_imagesPoppedOnce = true;
        ImgsPopDocBase->setPopped(true);
    }
}

void Body::closeEvent(QCloseEvent *event)
{
    emit finishing();
    event->accept();
}

void Body::batchLoad(QString fname)
{
    emit callBatchLoad(fname);
}

void Body::batchExec()
{
    emit callBatchExec();
}

void Body::setShowAdditionalInfo(bool f)
{
    AdditionalInfo->setVisible(f);
    ShowAdditionalAdditionalInfo->setVisible(f);
}

void Body::setShowAdditionalAdditionalInfo(bool f)
{
    AdditionalAdditionalInfo->setVisible(f);
}

void Body::changedCtSel(QAbstractButton *)
{
    // Automatic multi-slice execution runs only on the engines.
    if (SelectCt1->isChecked())
        procCtrl->setAutoExec(false);
}

void Body::changedAutoExec()
{
    if (procCtrl->autoExec())
        SelectCt2->setChecked(true);
}

void Body::setFixColorScale(bool f)
{
    FixColorScale->setChecked(f);
}

void Body::setColorMin(double v)
{
    ColorMin->setText(numberText(v));
}

void Body::setColorMax(double v)
{
    ColorMax->setText(numberText(v));
}

double Body::colorMin() const
{
    return ColorMin->text().toDouble();
}

double Body::colorMax() const
{
    return ColorMax->text().toDouble();
}

void Body::setAutoSaveImage(bool f)
{
    AutoSaveImage->setChecked(f);
}

void Body::setAutoSaveData(bool f)
{
    AutoSaveData->setChecked(f);
}

void Body::setupSaveConds()
{
    SaveConds c;
    c.saveImage = AutoSaveImage->isChecked();
    c.imagePath = SelectImageSaveDir->path();
    c.imageName = SelectImageSaveDir->name();
    c.imageTag = SelectImageSaveDir->tag();
    c.saveData = AutoSaveData->isChecked();
    c.dataPath = SelectDataSaveDir->path();
    c.dataName = SelectDataSaveDir->name();
    c.dataTag = SelectDataSaveDir->tag();
    c.subDirs = SaveInSubFolders->isChecked();
    c.ofEnergy = SubOfEnergy->isChecked();
    c.ofSlice = SubOfSlice->isChecked();
    m_calc->setSaveConds(c);
    // What the data files write: values outside the limits become 0, then
    // the offset is added.
    CalcConds &conds = m_calc->conds();
    conds.upperLimit = DataUpperLimit->text().toDouble();
    conds.lowerLimit = DataLowerLimit->text().toDouble();
    conds.offset = DataOffset->text().toDouble();
    m_unsaved = 0;
    SaveMessage->clear();
    SaveMessage->hide();
}

void Body::resultNotSaved(QString message)
{
    ++m_unsaved;
    SaveMessage->setText(tr("%n result file(s) not saved; last: %1", nullptr, m_unsaved)
                             .arg(message));
    SaveMessage->show();
}

int Body::sliceCount() const
{
    return procCtrl->rotAxIsV() ? m_imgDatas->height : m_imgDatas->width;
}

int Body::sliceWidth() const
{
    return procCtrl->rotAxIsV() ? m_imgDatas->width : m_imgDatas->height;
}

void Body::dataFilesSelected(QStringList files, bool clear)
{
    // The engines of a run read the set; it changes only between runs.
    if (m_imgDatas->isHeld()) {
        qDebug() << "A calculation is running, the selected files are not loaded";
        return;
    }
    if (clear) {
        m_imgDatas->clearImgs();
        seekCtrl->setMaximum(0);
        seekCtrl->Seek->setValue(0);
        seekCtrl->Index->setValue(0);
        m_rawDisp->scaleSet = false;
        // The rest of a multi-frame file being listed belongs to the old set.
        m_currentFrames = 0;
    }
    m_pendingFiles = files;
    qDebug() << "data file selected";
    if (m_loading)
        return;
    m_loading = true;
    emit askLoadNextDataFile();
}

void Body::loadNextDataFile()
{
    if (m_pendingFiles.isEmpty()) {
        m_loading = false;
        emit noticeFinishedLoadDataFiles();
        return;
    }
    m_currentFile = m_pendingFiles.takeFirst();
    m_currentFrames = itexFrames(m_currentFile);
    if (m_currentFrames > 1) {
        emit askLoadNextMultiData(0);
        return;
    }
    if (m_imgDatas->add(m_currentFile, 0))
        CTFiles->addFileName(m_currentFile);
    emit askLoadNextDataFile();
}

void Body::loadNextMultiData(int idx)
{
    if (idx < 0 || idx >= m_currentFrames) {
        emit askLoadNextDataFile();
        return;
    }
    if (m_imgDatas->add(m_currentFile, idx))
        CTFiles->addFileName(QStringLiteral("%1(%2)").arg(m_currentFile).arg(idx));
    emit askLoadNextMultiData(idx + 1);
}

void Body::finishedLoadDataFiles()
{
    // A newer selection is being loaded; its own end will be announced.
    if (m_loading)
        return;
    const bool keep = CTFiles->keepConditions();
    const bool vertical = procCtrl->rotAxIsV();
    if (m_resetLastSlice || !keep) {
        procCtrl->setSliceTo(sliceCount() - 1);
        m_resetLastSlice = false;
    }
    if (m_resetSlice || !keep) {
        procCtrl->setSliceNo(vertical ? int(m_imgDatas->height * 0.5) : m_imgDatas->width / 2);
        m_resetSlice = false;
    }
    if (m_resetCor || !keep) {
        procCtrl->setCor(vertical ? m_imgDatas->width * 0.5 : double(m_imgDatas->height / 2));
        m_resetCor = false;
    }
    const int images = m_imgDatas->count();
    procCtrl->setDataSetImages(images);
    seekCtrl->setMaximum(std::max(images - 1, 0));
    updateRawImage();
    m_sinogram->genSgmImage();
    if (m_resetRegion || !keep) {
        const double w = sliceWidth() - 1;
        for (CtCalc2Ui *panel : m_enginePanels) {
            panel->setDR(0, 0, w, w);
            panel->setCR(0, 0, w, w);
        }
        m_resetRegion = false;
    }
    emit finishedLoadingCTFiles();
}

void Body::updateRawImage()
{
    if (m_imgDatas->showImage(seekCtrl->index(), m_rawDisp->image, m_rawDisp->CBar))
        m_rawDisp->newImage();
    m_rawDisp->update();
}

void Body::newPosOnRawImg(double x, double y)
{
    double value = 0;
    const int i = seekCtrl->index();
    if (i >= 0 && i < m_imgDatas->count() && std::isfinite(x) && std::isfinite(y)) {
        ImgData *img = m_imgDatas->image(i);
        const double ix = std::trunc(x), iy = std::trunc(y);
        if (ix >= 0 && ix < img->width && iy >= 0 && iy < img->height)
            value = img->readRow(int(iy), img->rowBuffer.data())[int(ix)];
    }
    m_rawDisp->setVal(value);
}

void Body::i0FilesSelected(QStringList files, bool)
{
    m_i0Energies.clear();
    for (const QString &f : files) {
        m_i0Energies << energyOfName(f);
        SelI0Files->addFileName(f);
    }
}

void Body::setI0FileForEnergy(double energy)
{
    const int i = nearestEnergyIndex(m_i0Energies, energy);
    I0ImgSel->fileSelected0(SelI0Files->fileName(i));
}
