#include "mainwindow/body.h"

#include "automation/batch.h"
#include "automation/commandtable.h"
#include "automation/keywords.h"
#include "automation/xafsbatch.h"
#include "common/configstore.h"
#include "common/dataroot.h"
#include "common/messagelog.h"
#include "common/sessionreport.h"
#include "common/texthelpers.h"
#include "dataselect/energyrules.h"
#include "display/chcoord.h"
#include "display/fieldwidth.h"
#include "display/numberfield.h"
#include "display/rawdisp.h"
#include "imagedata/imageloader.h"
#include "imagedata/imgdata.h"
#include "imagedata/imgdatas.h"
#include "mainwindow/messagewindow.h"
#include "mainwindow/windowplaces.h"
#include "recon/calccontroller.h"
#include "recon/corpreviewwindow.h"
#include "recon/ctcalc.h"
#include "recon/ctcalc2.h"
#include "recon/ctcalc2ui.h"
#include "recon/ctdisp.h"
#include "recon/datasaver.h"
#include "recon/loaddefaults.h"
#include "recon/sinogram.h"
#include "view3d/ctview.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QScopedValueRollback>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {
const QString kIdle = QStringLiteral("background-color: rgb(213, 245, 255);");
const QString kBusy = QStringLiteral("background-color: rgb(255, 255, 128);");
const char *const kTimeFormat = "hh:mm:ss.zzz";

QString numberText(double v)
{
    return QString::number(v, 'g', 6);
}
} // namespace

Body::Body(QWidget *parent, int engines) : QFrame(parent)
{
    // The setup dialog is made when first shown.
    m_startTime = m_endTime = QDateTime::currentDateTime();
    makeViews();
    setupUi(this);
    styleWidgets();
    connectImageSet();
    // The loading chain: one step per turn of the event loop.
    connectLoader();
    addTabsAndEngines(engines);
    connectEngines();
    setupEngineKind();
    connectFileSelection();
    connectRawView();
    connectCalculation();
    setupInfoFrames();
    setupBatch();
    connectSetupDialog();
    buildMenus();
    connectUndo();
    connectStatusLine();
    runConfigurationLines();
    // The viewer link last, as the window is complete.
    setupSpeklaLink();
}

// The views and the image set, made before the widget tree that holds them.
void Body::makeViews()
{
    m_rawDisp = new RawDisp;
    m_sinogram = new Sinogram;
    m_ctCalc = new CtCalc;
    m_ctDisp = new CtDisp;
    m_ctView = new CtView(dataRoot());
    m_imgDatas = new ImgDatas;
}

// Frames, colours, selectors, pens.
void Body::styleWidgets()
{
    ImgsPopDocBase->setContent(ImgsTab, tr("qoRm2 Images"));
    CalcCT->setStyleSheet(kIdle);
    SeqCalc->setStyleSheet(kIdle);
    Cont2DA->setStyleSheet(kIdle);
    fitFieldWidth(CalcStartT, FieldText::Time);
    fitFieldWidth(CalcEndT, FieldText::Time);
    fitFieldWidth(CalcSpentT, FieldText::Number);
    {
        // Room for the per cent and the time left of a long run.
        const int w =
            ProgPerCent->fontMetrics().horizontalAdvance(
                tr("%1 %, %2 left").arg(QStringLiteral("100.0"), QStringLiteral("00:00:00")))
            + 16;
        // Widened into the row's spare room only: the window stays as narrow.
        ProgPerCent->setMaximumWidth(w);
    }
    // Data values: limits, offset and colour scale.
    const std::pair<QLineEdit *, QString> values[] = {{DataOffset, tr("Offset")},
                                                      {DataUpperLimit, tr("Upper Limit")},
                                                      {DataLowerLimit, tr("Lower Limit")},
                                                      {ColorMin, tr("Min")},
                                                      {ColorMax, tr("Max")}};
    for (const auto &[field, what] : values)
        new NumberField(field, NumberField::Real, -1e9, 1e9, what);
    for (SelectAFile *s : {SelectImageSaveDir, SelectDataSaveDir, SelectTiffSaveDir}) {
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
}

// The image set stays in the GUI thread, which alone changes it; the
// views and, during a run, the engines read it.
void Body::connectImageSet()
{
    m_imgDatas->setRefSlots(I0ImgSel->heldImageSlot(), BGImgSel->heldImageSlot());
    I0ImgSel->setGuard(m_imgDatas);
    BGImgSel->setGuard(m_imgDatas);
    I0ImgSel->setRole(ImageRole::Flat);
    BGImgSel->setRole(ImageRole::Dark);
    m_rawDisp->imgDatas = m_imgDatas;
    // Before the sinogram's own connection, so that the sinogram of the new
    // axis is made for the values that follow it.
    connect(procCtrl, &ProcCtrl::rotAxUpdated, this, &Body::rotAxChanged);
    m_sinogram->setImgDatas(m_imgDatas);
    m_sinogram->setProcCtrl(procCtrl);
    m_sinogram->genSgmImage();
    m_ctCalc->setSinogram(m_sinogram);
}

// Views into their tabs; the engines, one per hardware thread unless
// `engines` says otherwise, each in its own thread.
void Body::addTabsAndEngines(int engines)
{
    addImageTab(m_rawDisp, tr("Raw Image"), tr("Measured Raw Image"));
    addImageTab(m_sinogram, tr("Sinogram"), tr("Check Sinogram"));
    addImageTab(m_ctCalc, tr("CT Reconstructed Image"), tr("CT Reconstruction"));
    const int engineTabIndex = ImgsTab->count();
    addImageTab(I0ImgSel->display(), tr("I0 Image"), tr("I0 Image"));
    addImageTab(BGImgSel->display(), tr("BG Image"), tr("BG Image"));
    addImageTab(m_ctDisp, tr("CT Images"), tr("CT images"));
    addImageTab(m_ctView, tr("3D View"), tr("Reconstructed Body View"));

    // Only the first engine gets a tab unless every one is asked for.
    m_calc = new CalcController(m_imgDatas, engines, this);
    const bool allEngineTabs =
        configStore()
            .valueOfNoCase(QStringLiteral("show_all_ct2_images"), QStringLiteral("0"))
            .toInt()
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
}

// The controller, the engines and their panels; 80 % of the engines are
// used by default.
void Body::connectEngines()
{
    m_ctCalc->setConds(&m_calc->conds());
    connect(m_calc->saver(), &DataSaver::saveFailed, this, &Body::resultNotSaved);
    connect(m_calc, &CalcController::singleEngineRequested, m_ctCalc, &CtCalc::calcCt);
    connect(m_calc, &CalcController::singleEngineStopRequested, m_ctCalc, &CtCalc::stopRun);
    // The engines get their slices from the controller; the window relays.
    connect(m_calc, &CalcController::startCt, this, &Body::startCt);
    connect(m_calc, &CalcController::runStopped, this, &Body::runStopped);
    connect(m_calc, &CalcController::progressUpdated, this, &Body::progressUpdated);
    connect(m_calc, &CalcController::calcFinished, this, &Body::calcFinished);
    connect(m_calc, &CalcController::batchCalcFinished, this, &Body::batchCalcFinished);
    connect(m_calc, &CalcController::setReleased, this, [this] {
        QStringList files;
        bool clear = false;
        if (m_loader->takeDeferred(&files, &clear))
            dataFilesSelected(files, clear);
    });
    connect(m_sinogram, &Sinogram::previewRequested, this, &Body::startCorPreview);
    for (int k = 0; k < m_calc->engineCount(); ++k) {
        connect(m_calc->engines().at(k), &CtCalc2::ctImage, this, &Body::ctImage);
        m_enginePanels.at(k)->setController(m_calc);
        connect(m_enginePanels.at(k), &CtCalc2Ui::cRUpdated, this, &Body::cRUpdated);
        connect(m_enginePanels.at(k), &CtCalc2Ui::dRUpdated, this, &Body::dRUpdated);
        connect(m_calc->engines().at(k), &CtCalc2::sliceStarted, this, &Body::engineSliceStarted);
    }
    SaveMessage->hide();
    procCtrl->setMaxThreads(m_calc->engineCount());
    procCtrl->setThreads(int(0.8 * m_calc->engineCount()));
}

// The engine kind: CT1 or CT2.
void Body::setupEngineKind()
{
    m_ctSelGroup = new QButtonGroup(this);
    m_ctSelGroup->setExclusive(true);
    m_ctSelGroup->addButton(SelectCt1);
    m_ctSelGroup->addButton(SelectCt2);
    SelectCt1->setChecked(true);
    connect(m_ctSelGroup, &QButtonGroup::buttonClicked, this, &Body::changedCtSel);
    connect(procCtrl, &ProcCtrl::autoExecUpdated, this, &Body::changedAutoExec);
}

// File selection.
void Body::connectFileSelection()
{
    connect(CTFiles, &SelectDataFiles::filesSelected, this, &Body::dataFilesSelected);
    // An emptied list empties the set, so the next files start a new one.
    connect(CTFiles, &SelectDataFiles::filesCleared, this, [this] {
        if (!m_imgDatas->isHeld() && !m_loader->isLoading())
            m_imgDatas->clear();
    });
    connect(SelI0Files, &SelectDataFiles::filesSelected, this, &Body::i0FilesSelected);
    connectDataSets();
}

// The raw-image view.
void Body::connectRawView()
{
    connect(m_rawDisp, &ImgDispWPV::newPosInvY, this, &Body::newPosOnRawImg);
    connect(m_rawDisp, &ImgDispWCBar::newBar, this, &Body::updateRawImage);
    connect(m_rawDisp, &DispAWLayout::drawImage2, this, &Body::draw);
    connect(m_rawDisp, &ImgDisp::selectedAPoint, this, &Body::selectedAPointInRawImg);
    connect(seekCtrl, &SeekCtrl::newIndex, this, &Body::updateRawImage);
    connect(m_imgDatas, &ImgDatas::imageUpdated, m_rawDisp, qOverload<>(&QWidget::update));
    for (auto signal : {&ProcCtrl::rotAxUpdated, &ProcCtrl::sliceNoUpdated, &ProcCtrl::corUpdated})
        connect(procCtrl, signal, m_rawDisp, qOverload<>(&QWidget::update));
}

// Calculation.
void Body::connectCalculation()
{
    connect(CalcCT, &QPushButton::clicked, this, &Body::toggleCalcCt);
    connect(m_ctCalc, &CtCalc::askToStartCalc, this, &Body::toggleCalcCt);
    connect(m_ctCalc, &CtCalcPanel::cRUpdated, this, &Body::cRUpdated);
    connect(m_ctCalc, &CtCalcPanel::dRUpdated, this, &Body::dRUpdated);
    connect(m_ctCalc, &CtCalc::calcFinished, this, &Body::ctCalcFinished);
    connect(FixColorScale, &QCheckBox::toggled, this, &Body::fixColorScaleChanged);
    connect(ColorMin, &QLineEdit::editingFinished, this, &Body::fixColorScaleChanged);
    connect(ColorMax, &QLineEdit::editingFinished, this, &Body::fixColorScaleChanged);
}

// Additional information frames and the I0 panels.
void Body::setupInfoFrames()
{
    connect(ShowAdditionalInfo, &QCheckBox::toggled, this, &Body::setShowAdditionalInfo);
    connect(ShowAdditionalAdditionalInfo, &QCheckBox::toggled, this,
            &Body::setShowAdditionalAdditionalInfo);
    setShowAdditionalInfo(ShowAdditionalInfo->isChecked());
    setShowAdditionalAdditionalInfo(ShowAdditionalAdditionalInfo->isChecked());
    I0ofRawImage_->setTitle(tr("I0 of Raw Image"));
    I0ofI0Image_->setTitle(tr("I0 of I0 Image"));
}

// The batch engine in its own thread; commands come back to the
// dispatcher one at a time.
void Body::setupBatch()
{
    m_commands = std::make_unique<CommandTable>();
    addWindowCommands();
    m_batch = new Batch;
    m_batch->setKnownKeywords(m_commands->keywords() << QStringLiteral("calc_exec"));
    m_batchThread = new QThread;
    m_batch->moveToThread(m_batchThread);
    m_batchThread->start(QThread::InheritPriority);
    connect(this, &Body::callBatchLoad, m_batch, &Batch::batchLoad);
    connect(this, &Body::callBatchExec, m_batch, &Batch::batchExec);
    connect(m_batch, &Batch::batchExCmd, this, &Body::batchExCmd);
    connect(this, &Body::callBatchCheckEnd, m_batch, &Batch::batchCheckEnd);
    connect(this, &Body::batchCalcStart, this, &Body::startCalcByBatch);
    connect(this, &Body::batchCalcFinished, this, &Body::callBatchCheckEnd);
    connectSessionReport();
    setupXafsBatch();
}

// The setup dialog.
void Body::connectSetupDialog()
{
    m_setupDialogForSaving = true;
    connect(SaveSetup, &QPushButton::clicked, this, &Body::showSaveSetupD);
    connect(LoadSetup, &QPushButton::clicked, this, &Body::showLoadSetupD);
}

// The status line: progress, the latest warning, the way to the log.
void Body::connectStatusLine()
{
    ShowMessages->hide();
    connect(ShowMessages, &QPushButton::clicked, this, &Body::showMessages);
}

// Every configuration line is a command too; no batch waits for these to
// complete.
void Body::runConfigurationLines()
{
    // Most are settings without a command: only commands are taken apart.
    const ConfigStore &config = configStore();
    for (int i = 0; i < config.keptLineCount(); ++i) {
        const QString line = config.keptLine(i);
        const QString keyword = itemAt(line, 0).item;
        if (m_commands->contains(keyword) || sameWordNoCase(keyword, kw(Kw::CalcExec)))
            runCommand(BatchCmd::parse(line), false);
        if (m_quitAsked)
            break;
    }
}

Body::~Body()
{
    endXafsBatch();
    m_batchThread->quit();
    m_batchThread->wait();
    delete m_batch;
    delete m_batchThread;
    // Engines read the image set until their threads have ended.
    delete m_calc;
    m_calc = nullptr;
    delete m_imgDatas;
    m_imgDatas = nullptr;
    m_rawDisp->imgDatas = nullptr;
}

QList<QThread *> Body::workerThreads() const
{
    return m_calc->threads() + QList<QThread *>{m_batchThread, m_xafsThread};
}

int Body::engineCount() const
{
    return m_calc->engineCount();
}

QList<CtCalc2 *> Body::engines() const
{
    return m_calc->engines();
}

void Body::setMessageLog(MessageLog *log)
{
    if (m_log)
        disconnect(m_log, nullptr, this, nullptr);
    delete m_messageWindow;
    m_messageWindow = nullptr;
    m_log = log;
    m_shownAlert = 0;
    StatusMessage->clear();
    ShowMessages->setVisible(m_log != nullptr);
    if (!m_log)
        return;
    connect(m_log, &MessageLog::messagesAdded, this, &Body::messagesAdded);
    // What was said before the window was up.
    messagesAdded();
}

void Body::messagesAdded()
{
    const LogEntry alert = m_log ? m_log->latestAlert() : LogEntry();
    if (alert.serial == 0 || alert.serial == m_shownAlert)
        return;
    m_shownAlert = alert.serial;
    const QString text = alert.time.toLocalTime().toString(QStringLiteral("hh:mm:ss"))
                         + QLatin1String("  ") + MessageWindow::levelLabel(alert.level)
                         + QLatin1String(": ") + alert.text;
    StatusMessage->setText(text);
    StatusMessage->setCursorPosition(0);
    StatusMessage->setToolTip(text);
    StatusMessage->setStyleSheet(QStringLiteral("color: rgb(170, 0, 0);"));
}

void Body::showMessages()
{
    if (!m_log)
        return;
    if (!m_messageWindow) {
        m_messageWindow = new MessageWindow(m_log, this);
        placeOver(m_messageWindow, this);
    }
    m_messageWindow->show();
    m_messageWindow->raise();
    m_messageWindow->activateWindow();
}

void Body::showProgress(const QString &text, bool now)
{
    if (!now && m_progressClock.isValid() && m_progressClock.elapsed() < 100)
        return;
    StatusProgress->setText(text);
    StatusProgress->setToolTip(text);
    m_progressClock.start();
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
    keepPlaces();
    emit finishing();
    event->accept();
}

void Body::batchLoad(QString fname)
{
    // After "quit" (in the configuration) no batch runs.
    if (!m_quitAsked)
        emit callBatchLoad(fname);
}

void Body::batchExec()
{
    if (!m_quitAsked)
        emit callBatchExec();
}

void Body::setShowAdditionalInfo(bool f)
{
    keepImagesApart();
    AdditionalInfo->setVisible(f);
    ShowAdditionalAdditionalInfo->setVisible(f);
}

void Body::setShowAdditionalAdditionalInfo(bool f)
{
    keepImagesApart();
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

// The limits take effect at once, as an edit of the field does, whether
// the scale was fixed before or is fixed after.
void Body::setColorMin(double v)
{
    if (!NumberField::of(ColorMin)->check(v))
        return;
    ColorMin->setText(numberText(v));
    fixColorScaleChanged();
}

void Body::setColorMax(double v)
{
    if (!NumberField::of(ColorMax)->check(v))
        return;
    ColorMax->setText(numberText(v));
    fixColorScaleChanged();
}

double Body::colorMin() const
{
    return NumberField::of(ColorMin)->value();
}

double Body::colorMax() const
{
    return NumberField::of(ColorMax)->value();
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
    c.image = {AutoSaveImage->isChecked(), SelectImageSaveDir->path(), SelectImageSaveDir->name(),
               SelectImageSaveDir->tag()};
    c.data = {AutoSaveData->isChecked(), SelectDataSaveDir->path(), SelectDataSaveDir->name(),
              SelectDataSaveDir->tag()};
    c.tiff = {AutoSaveTiff->isChecked(), SelectTiffSaveDir->path(), SelectTiffSaveDir->name(),
              SelectTiffSaveDir->tag()};
    c.subDirs = SaveInSubFolders->isChecked();
    c.ofEnergy = SubOfEnergy->isChecked();
    c.ofSlice = SubOfSlice->isChecked();
    // What the data files write: values outside the limits become 0, then
    // the offset is added.
    c.limits = {NumberField::of(DataUpperLimit)->value(), NumberField::of(DataLowerLimit)->value(),
                NumberField::of(DataOffset)->value()};
    m_calc->setSaveConds(c);
    m_ctCalc->setSaveTargets(c.image, c.data);
    m_unsaved = 0;
    SaveMessage->clear();
    SaveMessage->hide();
}

void Body::resultNotSaved(QString message)
{
    ++m_unsaved;
    SaveMessage->setText(
        tr("%n result file(s) not saved; last: %1", nullptr, m_unsaved).arg(message));
    SaveMessage->show();
}

void Body::dataFilesSelected(QStringList files, bool clear)
{
    // A selection deferred for a set that has since been let go without the
    // controller's word is superseded by this one.
    if (!m_imgDatas->isHeld())
        m_loader->dropDeferred();
    // The engines of a run read the set; it changes only between runs.
    if (m_imgDatas->isHeld()) {
        if (!m_calc->isCalculating()) {
            // A stopped run's engines are still on their slices: the files
            // load as soon as they let go, and until then count as loading.
            m_loader->defer(files, clear);
            return;
        }
        qWarning() << "A calculation is running, the selected files are not loaded";
        return;
    }
    m_loader->select(files, clear);
}

void Body::connectLoader()
{
    m_loader = new ImageLoader(m_imgDatas, this);
    connect(m_loader, &ImageLoader::fileStarted, this, [this](int done, int total) {
        showProgress(tr("Loading images %1 / %2").arg(done).arg(total), done == 1);
    });
    connect(m_loader, &ImageLoader::frameStarted, this,
            [this](int done, int total, int frame, int frames) {
                showProgress(tr("Loading images %1 / %2, frame %3 / %4")
                                 .arg(done)
                                 .arg(total)
                                 .arg(frame + 1)
                                 .arg(frames),
                             frame == 0);
            });
    connect(m_loader, &ImageLoader::newSetStarted, this, &Body::newSetStarted);
    connect(m_loader, &ImageLoader::imageListed, CTFiles, &SelectDataFiles::addFileName);
    connect(m_loader, &ImageLoader::referencesFound, this,
            [this](const QString &path, bool flats, bool darks) {
                if (flats)
                    I0ImgSel->fileSelected0(path);
                if (darks)
                    BGImgSel->fileSelected0(path);
            });
    connect(m_loader, &ImageLoader::angleRangeFound, procCtrl, &ProcCtrl::setDataSetRangeDeg);
    connect(m_loader, &ImageLoader::finished, this, &Body::finishedLoadDataFiles);
}

void Body::newSetStarted()
{
    CTFiles->clearList();
    seekCtrl->setMaximum(0);
    seekCtrl->Seek->setValue(0);
    seekCtrl->Index->setValue(0);
    m_rawDisp->scaleSet = false;
}

void Body::finishedLoadDataFiles()
{
    // A newer selection is being loaded; its own end will be announced.
    if (m_loader->isLoading())
        return;
    // A set of a sequential run that added nothing is not calculated, not
    // even as the images it would add to.
    if (m_loader->newSetPending() || (m_loader->added() == 0 && m_xafsBatch->isRunning())) {
        newSelectionNotLoaded();
        return;
    }
    const bool keep = CTFiles->keepConditions();
    procCtrl->setImageSize(m_imgDatas->width, m_imgDatas->height);
    for (CtCalcPanel *panel : calcPanels())
        panel->setLineLength(lineLength(*m_imgDatas, procCtrl->rotAxIsV()));
    const LoadDefaults d =
        loadDefaults(m_imgDatas->width, m_imgDatas->height, procCtrl->rotAxIsV());
    if (m_resetLastSlice || !keep) {
        procCtrl->setSliceTo(d.lastSlice);
        m_loadLastSlice = d.lastSlice;
        m_resetLastSlice = false;
    }
    if (m_resetSlice || !keep) {
        procCtrl->setSliceNo(d.slice);
        m_loadSlice = d.slice;
        m_resetSlice = false;
    }
    if (m_resetCor || !keep) {
        procCtrl->setCor(d.cor);
        m_loadCor = d.cor;
        m_resetCor = false;
    }
    const int images = m_imgDatas->count();
    showProgress(tr("Done: %n image(s) in the set", nullptr, images), true);
    procCtrl->setDataSetImages(images);
    seekCtrl->setMaximum(std::max(images - 1, 0));
    updateRawImage();
    m_sinogram->genSgmImage();
    if (m_resetRegion || !keep) {
        setLoadRegion(PanelRegion::Shown, d.regionEnd);
        setLoadRegion(PanelRegion::Calculated, d.regionEnd);
        m_loadDisplayRegion = m_loadCalcRegion = d.regionEnd;
        m_resetRegion = false;
    }
    emit finishedLoadingCTFiles();
    if (m_checkEndAfterLoading) {
        m_checkEndAfterLoading = false;
        emit callBatchCheckEnd();
    }
    if (m_startWhenLoaded) {
        m_startWhenLoaded = false;
        requestRun();
    }
}

void Body::newSelectionNotLoaded()
{
    // Nothing changed: the set, its views and the values chosen for it stay,
    // and nothing announces a new set.
    m_loader->abandonNewSet();
    const int images = m_imgDatas->count();
    showProgress(tr("Done: %n image(s) in the set", nullptr, images), true);
    const QStringList &refused = m_loader->refused();
    if (refused.isEmpty())
        qWarning().noquote() << tr(
            "The new selection holds no file; the %n image(s) loaded before stay", nullptr, images);
    else
        qWarning().noquote() << tr("No file of the new selection could be loaded (%1 refused, "
                                   "first: %2); the %n image(s) loaded before stay",
                                   nullptr, images)
                                    .arg(refused.size())
                                    .arg(refused.first());
    if (m_checkEndAfterLoading) {
        m_checkEndAfterLoading = false;
        m_batch->setLastOk(false);
        emit callBatchCheckEnd();
    }
    if (m_startWhenLoaded) {
        m_startWhenLoaded = false;
        if (!m_calc->isCalculating())
            refuseRun(tr("No new images were loaded: the calculation does not start"));
    }
    if (m_xafsBatch->isRunning())
        seqSetNotLoaded();
}

void Body::setLoadRegion(PanelRegion region, double end)
{
    const bool display = region == PanelRegion::Shown;
    for (CtCalcPanel *panel : calcPanels()) {
        if (display)
            panel->setDR(0, 0, end, end);
        else
            panel->setCR(0, 0, end, end);
    }
}

bool Body::regionIs(PanelRegion region, double end) const
{
    const bool display = region == PanelRegion::Shown;
    const QList<CtCalcPanel *> panels = calcPanels();
    return std::all_of(panels.cbegin(), panels.cend(), [&](const CtCalcPanel *p) {
        const QLineEdit *f[4] = {display ? p->Drx0 : p->Crx0, display ? p->Drz0 : p->Crz0,
                                 display ? p->Drx1 : p->Crx1, display ? p->Drz1 : p->Crz1};
        return f[0]->text().toDouble() == 0 && f[1]->text().toDouble() == 0
               && f[2]->text().toDouble() == end && f[3]->text().toDouble() == end;
    });
}

void Body::rotAxChanged()
{
    // No load has chosen anything for the images there are.
    if (m_imgDatas->count() == 0)
        return;
    for (CtCalcPanel *panel : calcPanels())
        panel->setLineLength(lineLength(*m_imgDatas, procCtrl->rotAxIsV()));
    const LoadDefaults d =
        loadDefaults(m_imgDatas->width, m_imgDatas->height, procCtrl->rotAxIsV());
    // A value still holding the load's choice is chosen again as the load
    // would have under this axis; one changed since keeps its value for good.
    // The slice first: the sinogram follows each change.
    if (m_loadSlice && procCtrl->sliceNo() == *m_loadSlice) {
        procCtrl->setSliceNo(d.slice);
        m_loadSlice = d.slice;
    } else {
        m_loadSlice.reset();
    }
    if (m_loadCor && procCtrl->cor() == *m_loadCor) {
        procCtrl->setCor(d.cor);
        m_loadCor = d.cor;
    } else {
        m_loadCor.reset();
    }
    if (m_loadLastSlice && procCtrl->sliceTo() == *m_loadLastSlice) {
        procCtrl->setSliceTo(d.lastSlice);
        m_loadLastSlice = d.lastSlice;
    } else {
        m_loadLastSlice.reset();
    }
    for (const PanelRegion region : {PanelRegion::Shown, PanelRegion::Calculated}) {
        std::optional<double> &choice =
            region == PanelRegion::Shown ? m_loadDisplayRegion : m_loadCalcRegion;
        if (choice && regionIs(region, *choice)) {
            setLoadRegion(region, d.regionEnd);
            choice = d.regionEnd;
        } else {
            choice.reset();
        }
    }
}

void Body::updateRawImage()
{
    if (m_imgDatas->showImage(seekCtrl->index(), m_rawDisp->image, m_rawDisp->CBar)) {
        m_rawDisp->imageSize = QSize(m_imgDatas->width, m_imgDatas->height);
        m_rawDisp->newImage();
    }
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
    SelI0Files->clearList();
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

void Body::toggleCalcCt()
{
    // "Calc" ends a sequential run at once, at any stage: the set under way
    // is neither calculated nor saved further.
    if (m_xafsBatch->isRunning()) {
        m_xafsBatch->stopNow();
        m_startWhenLoaded = false;
        stopCalcCt();
        return;
    }
    if (m_imgDatas->count() == 0 && !m_loader->isLoading()) {
        qWarning().noquote() << tr("No images are loaded: there is nothing to calculate");
        return;
    }
    if (m_calc->isCalculating()) {
        stopCalcCt();
        return;
    }
    requestRun();
    if (m_startWhenLoaded)
        qDebug() << "Files are loading; the calculation starts when they are loaded";
}

void Body::requestRun()
{
    if (m_calc->isCalculating())
        return;
    // A half-loaded set is never reconstructed.
    if (m_loader->isLoading()) {
        m_startWhenLoaded = true;
        return;
    }
    startCalcCt();
}

void Body::beginRun()
{
    m_calc->beginRun();
    m_startTime = QDateTime::currentDateTime();
    CalcStartT->setText(m_startTime.toString(kTimeFormat));
    CalcEndT->setText(QStringLiteral("--"));
    // The time of the run before is not this one's.
    CalcSpentT->setText(QStringLiteral("--"));
    CalcCT->setStyleSheet(kBusy);
}

void Body::resetRunProgress()
{
    m_stopAsked = false;
    m_runStarted = 0;
    m_runSlices = 0;
    m_timeLeft.clear();
}

void Body::startCalcCt()
{
    if (const QString missing = missingSaveFolders(); !missing.isEmpty()) {
        refuseRun(missing);
        return;
    }
    beginRun();
    m_ctDisp->clear();
    if (AutoSaveImage->isChecked())
        QDir().mkpath(SelectImageSaveDir->path());
    if (AutoSaveData->isChecked())
        QDir().mkpath(SelectDataSaveDir->path());
    if (AutoSaveTiff->isChecked())
        QDir().mkpath(SelectTiffSaveDir->path());
    procCtrl->fillCalcConds(m_calc->conds());
    m_calc->state().calcCt1 = SelectCt1->isChecked();
    m_calc->state().calcCt2 = SelectCt2->isChecked();
    if (m_imgDatas->count() == 0) {
        refuseRun(QStringLiteral("No images are loaded; the calculation is not started"));
        return;
    }
    const CalcConds &c = m_calc->conds();
    resetRunProgress();
    if (m_calc->state().calcCt2)
        ProgPerCent->setText(QStringLiteral("0 %"));
    showCalculatingPanel();
    setupSaveConds();
    if (c.autoExec && m_calc->state().calcCt2) {
        // Counted from the range the run has once it is clipped to the
        // images: every |step|-th slice of it. The first slices are out
        // before this is shown, so they count from here.
        m_calc->conds().currentSlice = c.sliceFrom;
        showProgress(tr("Calculating slice %1").arg(c.sliceFrom), true);
        execMultiCtCalc();
        const long long step = std::max(std::llabs(c.sliceStep), 1LL);
        m_runSlices = int(std::llabs(static_cast<long long>(c.sliceTo) - c.sliceFrom) / step + 1);
        if (m_calc->isCalculating())
            showProgress(tr("Calculating slice %1 of %2")
                             .arg(std::min(std::max(m_runStarted, 1), m_runSlices))
                             .arg(m_runSlices),
                         true);
    } else {
        showProgress(tr("Calculating slice %1").arg(c.sliceNo), true);
        if (c.autoExec)
            m_calc->conds().currentSlice = c.sliceFrom;
        c.autoExec ? execMultiCtCalc() : execSingleCtCalc();
    }
}

void Body::startCorPreview(int k, double step)
{
    if (m_calc->isCalculating()) {
        qWarning().noquote() << tr("A calculation is running; \"Calc\" stops it before a preview");
        return;
    }
    if (m_loader->isLoading() || m_imgDatas->count() == 0) {
        qWarning().noquote() << tr("No images are loaded: there is nothing to preview");
        return;
    }
    if (CorPreview::cors(procCtrl->cor(), k, step).empty()) {
        qWarning().noquote()
            << tr("Preview: k must be 0 or more and s more than 0 (k %1, s %2)").arg(k).arg(step);
        return;
    }
    if (!m_corPreview) {
        // A window of its own, deleted with the main window.
        m_corPreview = new CorPreviewWindow(this);
        connect(m_calc, &CalcController::previewSliceReady, m_corPreview,
                &CorPreviewWindow::addSlice);
        connect(m_calc, &CalcController::runStopped, m_corPreview, &CorPreviewWindow::runEnded);
        connect(m_corPreview, &CorPreviewWindow::corChosen, procCtrl, &ProcCtrl::setCor);
        connect(m_corPreview, &CorPreviewWindow::algorithmChosen, this,
                [this](ReconAlgorithm a) { m_previewAlgorithm = a; });
        placeOver(m_corPreview, this);
    }
    beginRun();
    procCtrl->fillCalcConds(m_calc->conds());
    m_calc->state().calcCt1 = false;
    m_calc->state().calcCt2 = true;
    // Trial slices by their own choice, gridding unless told otherwise: they
    // are judged by their variation, which fine detail hardly moves.
    m_calc->conds().algorithm = m_previewAlgorithm;
    resetRunProgress();
    ProgPerCent->setText(QStringLiteral("0 %"));
    const CalcConds &c = m_calc->conds();
    m_corPreview->setAlgorithm(m_previewAlgorithm);
    m_corPreview->start(c.cor, k, step, lineLength(*m_imgDatas, c.rotAxIsV));
    m_corPreview->show();
    m_corPreview->raise();
    showProgress(
        tr("Preview of slice %1 at %2 CoRs").arg(c.sliceNo).arg(m_corPreview->preview().count()),
        true);
    m_calc->execPreview(m_corPreview->preview().cors());
}

QString Body::missingSaveFolders() const
{
    // With no folder every slice would land in a folder of its own in the
    // working directory.
    QStringList boxes;
    if (AutoSaveData->isChecked() && SelectDataSaveDir->path().trimmed().isEmpty())
        boxes << QStringLiteral("\"%1\"").arg(AutoSaveData->text());
    if (AutoSaveImage->isChecked() && SelectImageSaveDir->path().trimmed().isEmpty())
        boxes << QStringLiteral("\"%1\"").arg(AutoSaveImage->text());
    if (AutoSaveTiff->isChecked() && SelectTiffSaveDir->path().trimmed().isEmpty())
        boxes << QStringLiteral("\"%1\"").arg(AutoSaveTiff->text());
    if (boxes.isEmpty())
        return {};
    return tr("No folder is chosen for %1: the calculation does not start")
        .arg(boxes.join(tr(" and ")));
}

void Body::stopCalcCt()
{
    if (m_calc->isCalculating()) {
        m_stopAsked = true;
        m_calc->stop();
    }
}

void Body::runStopped()
{
    m_endTime = QDateTime::currentDateTime();
    CalcEndT->setText(m_endTime.toString(kTimeFormat));
    const QString spent = numberText(m_startTime.msecsTo(m_endTime) / 1000.0);
    CalcSpentT->setText(spent);
    CalcCT->setStyleSheet(kIdle);
    // A stopped run has no time left: the per cent it reached stays.
    if (!m_timeLeft.isEmpty()) {
        ProgPerCent->setText(QStringLiteral("%1 %").arg(m_percent, 0, 'f', 1));
        m_timeLeft.clear();
    }
    if (m_calc->runRefused()) {
        // Refused by the controller (nothing to calculate): a failed start,
        // told to a batch waiting on it before it hears of the end.
        m_report->add(SessionReport::RunNotStarted);
        if (m_calc->state().startedByBatch)
            m_batch->setLastOk(false);
        emit failuresUpdated();
        showProgress(tr("Not calculated"), true);
    } else
        showProgress(m_stopAsked ? tr("Stopped after %1 s").arg(spent)
                                 : tr("Done in %1 s").arg(spent),
                     true);
}

void Body::engineSliceStarted()
{
    if (m_calc->isStale(qobject_cast<CtCalc2 *>(sender())))
        return;
    // Slices of a single-slice run, or abandoned ones after a stop, are not
    // counted.
    if (!m_calc->isCalculating() || m_runSlices == 0)
        return;
    ++m_runStarted;
    const int shown = std::min(m_runStarted, m_runSlices);
    const QString text = tr("Calculating slice %1 of %2").arg(shown).arg(m_runSlices);
    showProgress(m_timeLeft.isEmpty() ? text : tr("%1, %2 left").arg(text, m_timeLeft),
                 shown == m_runSlices);
}

void Body::progressUpdated(double percent)
{
    // The time left from the pace so far.
    const qint64 spent = m_startTime.msecsTo(QDateTime::currentDateTime());
    const QString left = timeLeftText(spent, percent);
    ProgPerCent->setText(left.isEmpty() ? QStringLiteral("%1 %").arg(percent, 0, 'f', 1)
                                        : tr("%1 %, %2 left").arg(percent, 0, 'f', 1).arg(left));
    ProgPerCent->setCursorPosition(0);
    m_percent = percent;
    m_timeLeft = left;
    // A sequential run's stage line tells it too.
    if (m_seqRunOn && m_seqRunCalc)
        ProgressMsg->setText(left.isEmpty() ? m_stageText
                                            : tr("%1, %2 left").arg(m_stageText, left));
}

void Body::execSingleCtCalc()
{
    m_calc->execSingle(ShowCalcRes->isChecked());
}

void Body::execMultiCtCalc()
{
    m_calc->execMulti(ShowCalcRes->isChecked());
}

void Body::ctCalcFinished()
{
    m_calc->ctCalcFinished();
}

void Body::showCalculatingPanel()
{
    QWidget *panel = m_calc->state().calcCt1
                         ? static_cast<QWidget *>(m_ctCalc)
                         : (m_enginePanels.isEmpty() ? nullptr : m_enginePanels.first());
    // A popped-out panel is in a window of its own, not in a tab.
    for (int i = 0; panel && i < ImgsTab->count(); ++i)
        if (ImgsTab->widget(i)->isAncestorOf(panel)) {
            ImgsTab->setCurrentIndex(i);
            return;
        }
}

QList<CtCalcPanel *> Body::calcPanels() const
{
    QList<CtCalcPanel *> panels{m_ctCalc};
    for (CtCalc2Ui *p : m_enginePanels)
        panels << p;
    return panels;
}

void Body::setRegionOnPanels(QObject *from, PanelRegion region, double rx0, double rz0, double rx1,
                             double rz1)
{
    const bool display = region == PanelRegion::Shown;
    // A panel told of the change reports it again; the change already goes
    // to every panel once, so such echoes end here.
    if (m_relayingRegion)
        return;
    if (!(std::isfinite(rx0) && std::isfinite(rz0) && std::isfinite(rx1) && std::isfinite(rz1))) {
        qWarning() << "A region must be four finite numbers, refused:" << rx0 << rz0 << rx1 << rz1;
        return;
    }
    // Refused once here, as the panels' fields refuse it.
    QLineEdit *const fields[4] = {
        display ? m_ctCalc->Drx0 : m_ctCalc->Crx0, display ? m_ctCalc->Drz0 : m_ctCalc->Crz0,
        display ? m_ctCalc->Drx1 : m_ctCalc->Crx1, display ? m_ctCalc->Drz1 : m_ctCalc->Crz1};
    const double values[4] = {rx0, rz0, rx1, rz1};
    for (int i = 0; i < 4; ++i)
        if (!NumberField::of(fields[i])->check(values[i]))
            return;
    const QScopedValueRollback<bool> relaying(m_relayingRegion, true);
    for (CtCalcPanel *panel : calcPanels()) {
        if (panel == from)
            continue;
        if (display)
            panel->setDR(rx0, rz0, rx1, rz1);
        else
            panel->setCR(rx0, rz0, rx1, rz1);
    }
}

void Body::dRUpdated(double rx0, double rz0, double rx1, double rz1)
{
    setRegionOnPanels(sender(), PanelRegion::Shown, rx0, rz0, rx1, rz1);
}

void Body::cRUpdated(double rx0, double rz0, double rx1, double rz1)
{
    setRegionOnPanels(sender(), PanelRegion::Calculated, rx0, rz0, rx1, rz1);
}

void Body::fixColorScaleChanged()
{
    const bool fixed = FixColorScale->isChecked();
    for (CtCalcPanel *panel : calcPanels()) {
        panel->setFixColorScale(fixed);
        if (fixed)
            panel->setCBarMinMaxForced(colorMin(), colorMax());
    }
}

void Body::ctImage(int no, QImage img)
{
    // A slice of an ended run finishing late belongs to no list of a later one.
    if (m_calc->isStale(qobject_cast<CtCalc2 *>(sender())))
        return;
    m_ctDisp->addImg(no, img);
}

void Body::draw(QPainter *p)
{
    if (m_imgDatas->count() == 0)
        return;
    const ChCoord *c = m_rawDisp->coord;
    const double W = m_rawDisp->dispB->width(), H = m_rawDisp->dispB->height();
    const bool vertical = procCtrl->rotAxIsV();
    // A line across the view at image row y, or image column x.
    const auto rowLine = [&](double y) {
        p->drawLine(QPointF(0, c->wToSy(y)), QPointF(W, c->wToSy(y)));
    };
    const auto columnLine = [&](double x) {
        p->drawLine(QPointF(c->wToSx(x), 0), QPointF(c->wToSx(x), H));
    };
    const auto sliceLine = [&](double v) { vertical ? rowLine(v) : columnLine(v); };

    p->setPen(m_crossPen);
    const QPointF m = m_rawDisp->mouse->pos;
    p->drawLine(QPointF(m.x(), 0), QPointF(m.x(), H));
    p->drawLine(QPointF(0, m.y()), QPointF(W, m.y()));
    p->setPen(m_slicePen);
    sliceLine(procCtrl->sliceNo());
    p->setPen(m_sliceRangePen);
    sliceLine(procCtrl->sliceFrom());
    sliceLine(procCtrl->sliceTo());
    p->setPen(m_corPen);
    vertical ? columnLine(procCtrl->cor()) : rowLine(procCtrl->cor());

    const auto drawSel = [&](const QRectF &r) {
        p->drawRect(QRectF(QPointF(c->wToSx(r.left()), c->wToSy(r.top())),
                           QPointF(c->wToSx(r.right()), c->wToSy(r.bottom()))));
    };
    if (m_rawDisp->selecting) {
        p->setPen(m_selectingPen);
        drawSel(m_rawDisp->sel);
    }
    if (m_rawDisp->selected) {
        p->setPen(m_selectedPen);
        const QRectF &r = m_rawDisp->sel;
        drawSel(r);
        // The selection picks the slice range and the region of the slices.
        const double a = vertical ? r.x() : r.y();
        const double w = vertical ? r.width() : r.height();
        const double from = vertical ? r.y() : r.x();
        const double to = vertical ? r.y() + r.height() : r.x() + r.width();
        setRegionOnPanels(nullptr, PanelRegion::Shown, a, a, a + w, a + w);
        setRegionOnPanels(nullptr, PanelRegion::Calculated, a, a, a + w, a + w);
        procCtrl->setSliceFrom(int(from));
        procCtrl->setSliceTo(int(to));
    }
}

void Body::selectedAPointInRawImg(double x, double y, MouseC::MStat s)
{
    const bool vertical = procCtrl->rotAxIsV();
    if (s == MouseC::RightNone)
        procCtrl->setCor(vertical ? x : y);
    else if (s == MouseC::LeftNone) {
        procCtrl->setSliceNo(int(vertical ? y : x));
        requestSliceOfPeer(procCtrl->sliceNo());
    }
}

void Body::batchExCmd(BatchCmd cmd)
{
    // After "quit" nothing runs, and nothing completes: the program ends.
    if (m_quitAsked)
        return;
    if (runCommand(cmd, true))
        emit callBatchCheckEnd();
}

bool Body::runCommand(const BatchCmd &cmd, bool forBatch)
{
    // The calculation reports its own end (batchCalcFinished), to a batch
    // only when the batch asked for it.
    if (sameWordNoCase(cmd.keyword, kw(Kw::CalcExec))) {
        if (forBatch)
            m_calc->state().startedByBatch = true;
        emit batchCalcStart();
        return false;
    }
    m_commands->run(cmd.keyword, cmd.args);
    if (m_quitAsked)
        return false;
    if (m_seqRunAsked) {
        m_seqRunAsked = false;
        if (forBatch)
            m_checkEndAfterSeqRun = true;
        return false;
    }
    // A command that started loading is complete when the loading is, so
    // that a following calculation never sees a half-loaded set.
    if (m_loader->isLoading()) {
        if (forBatch)
            m_checkEndAfterLoading = true;
        return false;
    }
    if (SelDDir->isListing()) {
        if (forBatch)
            m_checkEndAfterListing = true;
        return false;
    }
    return true;
}

void Body::startCalcByBatch()
{
    requestRun();
}
