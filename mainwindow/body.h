#pragma once

#include "automation/batchcmd.h"
#include "dataselect/rx4metafile.h"
#include "display/mousec.h"
#include "recon/reconmethod.h"
#include "ui_body.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfoList>
#include <QFrame>
#include <QImage>
#include <QKeySequence>
#include <QList>
#include <QPen>
#include <QStringList>

#include <memory>
#include <optional>

class Batch;
class PeerDriver;
class SpeklaLink;
class XafsBatch;
class CalcController;
class CommandTable;
class CtCalc;
class CtCalc2;
class CtCalcPanel;
class CtDisp;
class CorPreviewWindow;
class CtView;
class CtCalc2Ui;
class ImageLoader;
class ImgDatas;
class MessageLog;
class MessageWindow;
class QAction;
class QButtonGroup;
class QFileDialog;
class QMenu;
class QMenuBar;
class QSettings;
class QThread;
class RawDisp;
class SessionReport;
class Sinogram;

// The main window: owns every panel, engine and worker thread and is where
// the pieces of the workflow meet.
class Body : public QFrame, private Ui_Body
{
    Q_OBJECT

public:
    // engines: number of reconstruction engines, 0 for one per hardware thread.
    explicit Body(QWidget *parent = nullptr, int engines = 0);
    ~Body() override;

    int engineCount() const;
    ImgDatas *imgDatas() const { return m_imgDatas; }
    // The loading chain of the image set.
    ImageLoader *imageLoader() const { return m_loader; }
    RawDisp *rawDisp() const { return m_rawDisp; }
    Sinogram *sinogram() const { return m_sinogram; }
    CtCalc *ctCalc() const { return m_ctCalc; }
    CtDisp *ctDisp() const { return m_ctDisp; }
    CtView *ctView() const { return m_ctView; }
    // The CoR preview strip's window; made at the first "Preview".
    CorPreviewWindow *corPreviewWindow() const { return m_corPreview; }
    QList<CtCalc2 *> engines() const;
    CalcController *calcController() const { return m_calc; }
    // The keywords the window runs and what each does.
    const CommandTable &commandTable() const { return *m_commands; }
    QList<CtCalc2Ui *> enginePanels() const { return m_enginePanels; }
    QTabWidget *imagesTab() const { return ImgsTab; }
    QList<QThread *> workerThreads() const;
    // Picks the I0 file of the list nearest in energy to `energy` (eV).
    void setI0FileForEnergy(double energy);
    // The I0 file nearest in energy to the current data set.
    void setI0FileFromList();
    QList<double> i0Energies() const { return m_i0Energies; }
    // The status line shows the latest warning of `log` and its button opens
    // the list of the session's messages; without a log both stay empty.
    // The log must outlive the window.
    void setMessageLog(MessageLog *log);
    MessageWindow *messageWindow() const { return m_messageWindow; }
    // The session's failures (batch, runs not started, results not saved);
    // it outlives the window, so the start-up reads it once every thread
    // has ended (mainwindow/bodysession.cpp).
    std::shared_ptr<SessionReport> sessionReport() const { return m_report; }
    QMenuBar *menuBar() const { return m_menuBar; }
    // Puts the windows where they were when the program last ended, or, the
    // first time or when that place is off the screens, the images' window
    // beside the main window; their places are kept in `placesFile` (the
    // user's settings when empty) when the window closes
    // (mainwindow/bodymenu.cpp).
    void placeWindows(const QString &placesFile = QString());

signals:
    void finishing();
    void finishedLoadingCTFiles();
    void callBatchLoad(QString fname);
    void callBatchExec();
    void startCt(CtCalc2 *ctc2, bool rotAxIsV, double cor, int slice, bool genAndDispImage);
    void calcFinished();
    void batchCalcFinished();
    // To the batch engine: the command it sent is complete.
    void callBatchCheckEnd();
    void batchCalcStart();
    // The batch started by batchExec has ended (its last line, ":end", an
    // error); in the GUI thread.
    void batchEnded();
    // A failure was added to the session report. Also emitted from the
    // result saver's thread: receivers live in the GUI thread (queued).
    void failuresUpdated();
    // The sequential run asks the data-directory panel for its sets.
    void setFirstSet(int firstIdx);
    void setNextSet(int lastIdx);
    void stage(QString msg, qlonglong dEt);
    // To the sequential runner: the set it selected loaded no image.
    void dataSetNotLoaded();
    // To the sequential runner: the calculation it started has ended.
    void seqCalcFinished();
    // Starts the sequential runner ("seq_exec_calc").
    void askSeqRun();

private:
    // The two regions of a calculation panel: the one shown, the one
    // calculated.
    enum class PanelRegion { Shown, Calculated };

    void connectDataSets();
    void setupXafsBatch();
    void endXafsBatch();
    void setupSpeklaLink();
    void showLinkState(const QString &text);
    // The link button's tooltip: the last request and the viewer's answer.
    void showLinkExchange();
    void requestSliceOfPeer(int slice);
    void setSetTags(const QString &tag);
    // The set the sequential run selected loaded nothing: named, counted as
    // failed, and the run moves on.
    void seqSetNotLoaded();
    // "seq_exec_calc [FROM TO]".
    void startSeqRunByCommand(const QStringList &args);

private slots:
    void dataFilesSelected(QStringList files, bool clear);
    void finishedLoadDataFiles();
    void newPosOnRawImg(double x, double y);
    void updateRawImage();
    void draw(QPainter *p);
    void selectedAPointInRawImg(double x, double y, MouseC::MStat s);
    void toggleCalcCt();
    void startCalcCt();
    void stopCalcCt();
    // "Preview" of the sinogram panel: the current slice at CoR - k step ..
    // CoR + k step on the engines; "Calc" stops it like any run.
    void startCorPreview(int k, double step);
    void execSingleCtCalc();
    void execMultiCtCalc();
    void ctCalcFinished();
    void startCalcByBatch();
    void showSaveSetupD();
    void showLoadSetupD();
    void saveLoadFileSelected(QString fname);
    void setShowAdditionalInfo(bool f);
    void setShowAdditionalAdditionalInfo(bool f);
    void changedCtSel(QAbstractButton *button);
    void changedAutoExec();
    void dRUpdated(double rx0, double rz0, double rx1, double rz1);
    void cRUpdated(double rx0, double rz0, double rx1, double rz1);
    void fixColorScaleChanged();
    double colorMin() const;
    double colorMax() const;
    void i0FilesSelected(QStringList files, bool clear);
    void selectedDir(QString dir, QStringList patterns);
    void selectedFileInfoList(QFileInfoList fileInfoList);
    void selectedHis(Rx4MetaItem rx4MetaItem);
    void startingSeqCalc();
    void finishedSeqCalc();
    void noticedStage(QString msg, qlonglong dEt);
    void newSets(int count);
    void setFirstImageSet();
    void setNextImageSet();
    void seqExecCalculation();
    void resultNotSaved(QString message);
    void ctImage(int no, QImage img);
    void runStopped();
    void progressUpdated(double percent);
    void showMessages();
    void messagesAdded();
    void engineSliceStarted();
    // The values the last load chose follow a new rotation axis.
    void rotAxChanged();
    void closeIfQuitAsked();
    void batchFailed();
    // Sets the slice and the CoR as they were before their last change.
    void undoSliceCor();
    void sliceCorChanged();
    void showImageTab(int index);
    void resetScaleOfShownTab();
    void showUserGuide();

public slots:
    // The command language's dispatcher (batch lines, configuration and
    // setup lines); public so that tests and tools drive it as a batch does.
    void batchExCmd(BatchCmd cmd);
    // The window's settings as command lines, and back.
    void saveSetup(QString fname);
    void loadSetup(QString fname);
    void batchLoad(QString fname);
    void batchExec();
    void setFixColorScale(bool f);
    void setColorMin(double v);
    void setColorMax(double v);
    void setAutoSaveImage(bool f);
    void setAutoSaveData(bool f);
    // Hands the auto-save boxes, the save directories with their names and
    // tags, and the sub-folder boxes to the engines and the saver.
    void setupSaveConds();
    // Ends the program as closing the window does, once no calculation runs
    // and no files load, so that what a configuration or setup line started
    // before "quit" ends first, as in a batch. Commands after it are not run.
    void quitWhenIdle();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Runs one command line; false when it completes later (a calculation,
    // a load), which then reports its own end to the batch engine if
    // `forBatch`. Lines of setup and configuration files are no batch's
    // commands: a batch waiting for its own must not be told they ended.
    bool runCommand(const BatchCmd &cmd, bool forBatch);
    QFileDialog *setupDialog();
    void addImageTab(QWidget *content, const QString &tabText, const QString &popTitle,
                     int index = -1);
    // Fills the command table (mainwindow/bodycommands.cpp).
    void addWindowCommands();
    // Counts the session's failures and relays the batch's end
    // (mainwindow/bodysession.cpp).
    void connectSessionReport();
    // The one way a run is asked for (the button, a batch, the sequential
    // run, the end of a load that was waiting): starts it now, or once the
    // files loading have loaded; nothing while one runs.
    void requestRun();
    // A run (or a preview) begins: the controller's run, its start time and
    // the busy "Calc"; the progress of the run before is forgotten.
    void beginRun();
    void resetRunProgress();
    // Ends a run that cannot start, with one message; the batch's ":ifng"
    // sees it.
    void refuseRun(const QString &why);
    // The single-engine panel, then the engine panels.
    QList<CtCalcPanel *> calcPanels() const;
    // Brings the tab of the panel that calculates the run to the front.
    void showCalculatingPanel();
    // Sets a region on every calculation panel but `sender`.
    void setRegionOnPanels(QObject *sender, PanelRegion region, double rx0, double rz0, double rx1,
                           double rz1);
    // Progress in the status line; `now` for the first and last steps, the
    // others at most every 100 ms so that a fast chain is not slowed by it.
    void showProgress(const QString &text, bool now);
    // Sets the display or the calculation region of every panel to
    // (0, 0, end, end), as a load does.
    void setLoadRegion(PanelRegion region, double end);
    // Every panel's display or calculation region is (0, 0, end, end).
    bool regionIs(PanelRegion region, double end) const;
    // Why a run may not start for want of a save folder; empty when it may.
    QString missingSaveFolders() const;
    // The first image of a new selection opened: the list shows the new
    // set from now on.
    void newSetStarted();
    // The constructor's wiring, in its order (mainwindow/body.cpp).
    void makeViews();
    void styleWidgets();
    void connectImageSet();
    // Makes the loading chain and shows what it does.
    void connectLoader();
    void addTabsAndEngines(int engines);
    void connectEngines();
    void setupEngineKind();
    void connectFileSelection();
    void connectRawView();
    void connectCalculation();
    void setupInfoFrames();
    void setupBatch();
    void connectSetupDialog();
    void connectStatusLine();
    void runConfigurationLines();
    // The end of a chain in which no file of a "New" selection opened.
    void newSelectionNotLoaded();
    // The menu bar and its shortcuts (mainwindow/bodymenu.cpp).
    void buildMenus();
    QAction *addMenuAction(QMenu *menu, const QString &text, const char *name,
                           const QKeySequence &key = QKeySequence());
    void connectUndo();
    // The images' window beside the main window; with `onlyIfOverlapping`
    // only when their frames overlap.
    void placeImagesBeside(bool onlyIfOverlapping);
    // Before a change that may widen this window: if the image window
    // stands apart from it, it is put beside it again afterwards.
    void keepImagesApart();
    void keepPlaces();

    std::unique_ptr<QFileDialog> m_setupDialog;
    bool m_setupDialogForSaving = true;
    QPen m_crossPen, m_slicePen, m_sliceRangePen, m_corPen, m_selectingPen, m_selectedPen;
    QList<double> m_i0Energies;
    bool m_resetRegion = true;
    bool m_resetLastSlice = true;
    bool m_resetSlice = true;
    bool m_resetCor = true;
    // What the last load chose for the values it sets, kept while the value
    // still holds that choice: an axis change recomputes those, while a
    // value set since by hand or by a command has none and stays.
    std::optional<int> m_loadSlice;
    std::optional<int> m_loadLastSlice;
    std::optional<double> m_loadCor;
    std::optional<double> m_loadDisplayRegion; // end e of (0, 0, e, e)
    std::optional<double> m_loadCalcRegion;
    // "Calc" was pressed while files were loading: the run starts when the
    // loading has ended.
    bool m_startWhenLoaded = false;
    int m_unsaved = 0; // files the saver could not write since the run began
    QDateTime m_startTime;
    QDateTime m_endTime;

    RawDisp *m_rawDisp = nullptr;
    Sinogram *m_sinogram = nullptr;
    CtCalc *m_ctCalc = nullptr;
    CtDisp *m_ctDisp = nullptr;
    CtView *m_ctView = nullptr;
    CorPreviewWindow *m_corPreview = nullptr;
    // The method of the preview's trial slices ("ct_preview_algorithm").
    ReconAlgorithm m_previewAlgorithm = ReconAlgorithm::Gridrec;
    QList<CtCalc2Ui *> m_enginePanels;
    ImgDatas *m_imgDatas = nullptr;
    ImageLoader *m_loader = nullptr;
    CalcController *m_calc = nullptr;
    Batch *m_batch = nullptr;
    QThread *m_batchThread = nullptr;
    XafsBatch *m_xafsBatch = nullptr;
    QThread *m_xafsThread = nullptr;
    SpeklaLink *m_link = nullptr;
    PeerDriver *m_peer = nullptr;
    // The running calculation was started by the sequential run.
    bool m_seqRunCalc = false;
    // The sequential run is asked for or on, until it reports its end.
    bool m_seqRunOn = false;
    // The sequential run is starting a calculation: a refusal ends the run
    // rather than count as the calculation's end.
    bool m_seqStarting = false;
    // A calculation ended while the run was starting it.
    bool m_seqStartEnded = false;
    // "seq_exec_calc" asked for a run: the command completes when it ends.
    bool m_seqRunAsked = false;
    // The sequential run ended because a calculation did not start.
    bool m_seqRunRefused = false;
    // "seq_exec_calc" of a batch completes when the run ends.
    bool m_checkEndAfterSeqRun = false;
    int m_refusedRuns = 0; // runs refused since the window was made
    std::unique_ptr<CommandTable> m_commands;
    // A command started loading: it is complete when the loading ends.
    bool m_checkEndAfterLoading = false;
    // A command started listing a data directory: complete when listed.
    bool m_checkEndAfterListing = false;
    QButtonGroup *m_ctSelGroup = nullptr;
    bool m_imagesPoppedOnce = false;

    MessageLog *m_log = nullptr;
    MessageWindow *m_messageWindow = nullptr;
    qint64 m_shownAlert = 0; // serial of the message in the status line
    QElapsedTimer m_progressClock;
    // Slices of the current range run, and those started so far.
    int m_runSlices = 0;
    int m_runStarted = 0;
    bool m_stopAsked = false;
    // The time left of the running range, "h:mm:ss"; empty until known.
    QString m_timeLeft;
    double m_percent = 0; // the last per cent of the running range
    QString m_stageText;  // the sequential run's stage, before the time left
    // A region change is being set on every panel.
    bool m_relayingRegion = false;
    std::shared_ptr<SessionReport> m_report;
    // "quit" was run: no further command runs; the window closes when idle.
    bool m_quitAsked = false;
    bool m_quitClosed = false;

    QMenuBar *m_menuBar = nullptr;
    QWidget *m_userGuide = nullptr;
    QSettings *m_places = nullptr;
    struct SliceCor
    {
        int slice;
        double cor;
    };
    SliceCor m_sliceCor{0, 0};
    QList<SliceCor> m_undo;
    QElapsedTimer m_sliceCorClock;
    bool m_undoing = false;
};
