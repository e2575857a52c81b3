/*
 * Qt Test suite that builds the main window Body, often with a given engine count, and checks its
 * widgets, tabs, worker threads, saving and image-set loading. Most tests write small projection
 * sets or multi-frame files into a temporary directory owned by the test object. They pick those
 * files through the "CTFiles" selector and wait for Body::finishedLoadingCTFiles before looking at
 * imgDatas() and the file list. Loading runs as a chain of queued calls on the image loader, so
 * some tests drive it one turn at a time with sendPostedEvents or count its askLoadNext signals.
 * Each expected warning is declared with QTest::ignoreMessage before the call that emits it, and
 * Qt Test then fails the function if that warning never arrives.
 */
#include "common/configstore.h"
#include "common/messagelog.h"
#include "dataselect/selectafile.h"
#include "dataselect/selectaimgfile.h"
#include "dataselect/selectdatafiles.h"
#include "display/rawdisp.h"
#include "display/seekctrl.h"
#include "imagedata/imageloader.h"
#include "imagedata/imgdata.h"
#include "imagedata/imgdatas.h"
#include "imagedata/itexwriter.h"
#include "mainwindow/body.h"
#include "mainwindow/messagewindow.h"
#include "recon/calccontroller.h"
#include "recon/ctcalc2.h"
#include "recon/ctcalc2ui.h"
#include "recon/procctrl.h"
#include "recon/reconstruct.h"
#include "recon/sinogram.h"
#include "tools/ctdatagen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "tests/fieldroom.h"
#include "tests/generatedset.h"
#include "tests/widgettest.h"
#include <QThread>

#include <memory>

// Test object for the main window; m_dir lives for the whole run, so data functions and tests can
// both write files into it and each test picks its own subdirectory name.
class TestBody : public QObject
{
    Q_OBJECT

private:
    // Files of a small data set: `count` projections of width x height.
    QStringList makeSet(const QString &sub, int width, int height, int count);
    // Writes one multi-frame file of `frames` projections, each 32 x 24, and returns its path;
    // stops the whole run with qFatal if the generator fails.
    QString makeHis(const QString &name, int frames);
    // Root of every generated file; valid only if initTestCase passed.
    QTemporaryDir m_dir;

private slots:
    // Runs once before any test; the slots below that end in _data supply rows for the test of the
    // same name.
    void initTestCase();
    void windowAsBuilt();
    void timeFieldsShowWhole();
    void tabOrder_data();
    void tabOrder();
    void threadCounts_data();
    void threadCounts();
    void engineKindAndAutoExec();
    void additionalInfoVisibility();
    void threadsJoinedOnDestruction();
    void threeFilesFourTurns();
    void heldSetNotChanged();
    void autoSaveLandsOnDisk();
    void multiFrameFile_data();
    void multiFrameFile();
    void multiFrameOnePerTurn();
    void newSelectionInMultiFrameFile();
    void otherSizeRefused();
    void newSetOfAnotherSize();
    void lyingFrameCount();
    void stackAndHdf5Listed();
    void keepConditions();
    void newSelectionWhileLoading();
    void i0Energies();
    void nearestI0WithTie();
    void rawReadout();
    void refusalInStatusLine_data();
    void refusalInStatusLine();
    void loadingProgress();
    void newSelectionKeepsSetUntilAFileLoads_data();
    void newSelectionKeepsSetUntilAFileLoads();
};

QStringList TestBody::makeSet(const QString &sub, int width, int height, int count)
{
    // The set lands in a subdirectory of m_dir, so a set of the same name made again by a later
    // row overwrites the files of the earlier one.
    return generatedProjections(m_dir.filePath(sub), width, height, count);
}

QString TestBody::makeHis(const QString &name, int frames)
{
    // One thread keeps generation simple; multiFrame puts every projection into a single file,
    // which the tests then expect to list as "path(k)" entries.
    CtGenOptions o;
    o.outDir = m_dir.filePath(name);
    o.width = 32;
    o.height = 24;
    o.projections = frames;
    o.multiFrame = true;
    o.threads = 1;
    QString error;
    if (!generateCtData(o, &error))
        qFatal("generator: %s", qPrintable(error));
    // The name the generator gives the first energy's file at index 0; in multi-frame mode this
    // file holds all the frames.
    return QDir(o.outDir).filePath(projectionFileName(o, o.energiesKeV.first(), 0));
}

void TestBody::initTestCase()
{
    // If the temporary directory could not be made, every generated set would fail, so the run
    // stops here.
    QVERIFY(m_dir.isValid());
}

// Checks the window as the default constructor leaves it: idle button colours, read-only field
// colours, default texts and the boxes that start checked.
void TestBody::windowAsBuilt()
{
    Body body;
    QCOMPARE(body.windowTitle(), QString("QO Rm2"));
    const QString idle = "background-color: rgb(213, 245, 255);";
    for (const char *name : {"CalcCT", "SeqCalc", "Cont2DA"})
        QCOMPARE(child<QPushButton>(body, name)->styleSheet(), idle);
    QCOMPARE(child<QWidget>(body, "ImgsTab")->styleSheet(),
             QString("background-color: rgb(240, 240, 240);"));
    for (const char *name : {"CalcStartT", "CalcEndT", "CalcSpentT"})
        QCOMPARE(child<QLineEdit>(body, name)->styleSheet(),
                 QString("background-color: rgb(255, 255, 232);"));
    QCOMPARE(child<QLineEdit>(body, "DataLowerLimit")->text(), QString("-10"));
    QCOMPARE(child<QLineEdit>(body, "ProgPerCent")->text(), QString("0 %"));
    QVERIFY(child<QCheckBox>(body, "SendMsg2Spekla")->isChecked());
    QVERIFY(child<QCheckBox>(body, "SubOfSlice")->isChecked());
    QVERIFY(child<QCheckBox>(body, "ShowCalcRes")->isChecked());
    QVERIFY(child<QRadioButton>(body, "SelectCt1")->isChecked());
    auto *i0Files = child<SelectDataFiles>(body, "SelI0Files");
    QVERIFY(i0Files->listOnly());
    QCOMPARE(child<QPushButton>(*i0Files, "Select")->text(), QString("Sel. I0 File Set"));
    auto *imgSave = child<SelectAFile>(body, "SelectImageSaveDir");
    QCOMPARE(imgSave->mode(), 1);
    QVERIFY(!child<QLineEdit>(*imgSave, "Name")->isHidden());
    QCOMPARE(child<QLabel>(*child<QWidget>(body, "I0ofRawImage_"), "Title")->text(),
             QString("I0 of Raw Image"));

    // The colour fields show six significant digits: 0.000123456789 becomes "0.000123457", and
    // 1234567 switches to exponent form as "1.23457e+06".
    body.setColorMin(0.000123456789);
    QCOMPARE(child<QLineEdit>(body, "ColorMin")->text(), QString("0.000123457"));
    body.setColorMax(1234567);
    QCOMPARE(child<QLineEdit>(body, "ColorMax")->text(), QString("1.23457e+06"));
}

// One engine keeps the window as narrow as the layout allows before the time fields are checked.
void TestBody::timeFieldsShowWhole()
{
    // In a window made as small as it lets itself be.
    Body body(nullptr, 1);
    body.show();
    QVERIFY(QTest::qWaitForWindowExposed(&body));
    // QWidget::resize is clamped to the minimum size, so the window ends up at the smallest size
    // its layout allows.
    body.resize(50, 50);
    // Returns an empty string when every text fits; otherwise it returns a description of the
    // first one that does not, so the QCOMPARE against an empty string prints it.
    const auto check = [](QLineEdit *f, const QStringList &texts) {
        for (const QString &t : texts) {
            f->setText(t);
            if (!showsWhole(f, t))
                return QString("%1: %2 wide, room %3 for %4")
                    .arg(f->objectName())
                    .arg(f->width())
                    .arg(textRoom(f))
                    .arg(t);
        }
        return QString();
    };
    // The layout settles after the window is exposed, so this waits for the fields to be shown
    // before measuring them.
    QTRY_VERIFY(child<QLineEdit>(body, "CalcSpentT")->isVisible());
    QCOMPARE(check(child<QLineEdit>(body, "CalcStartT"), timeTexts()), QString());
    QCOMPARE(check(child<QLineEdit>(body, "CalcEndT"), timeTexts()), QString());
    QCOMPARE(check(child<QLineEdit>(body, "CalcSpentT"), longNumberTexts()), QString());
}

// Columns: the value stored under "Show_All_CT2_Images" (empty means none is stored), the engine
// count, and the expected tab titles. Only "1" appends one numbered "CT2 n" tab per engine at the
// end; other values give one "CT2" tab after the reconstructed image.
void TestBody::tabOrder_data()
{
    QTest::addColumn<QString>("showAll");
    QTest::addColumn<int>("engines");
    QTest::addColumn<QStringList>("tabs");
    QTest::newRow("default") << "" << 4
                             << QStringList{"Raw Image", "Sinogram", "CT Reconstructed Image",
                                            "CT2",       "I0 Image", "BG Image",
                                            "CT Images", "3D View"};
    QTest::newRow("all engines, four threads")
        << "1" << 4 << QStringList{"Raw Image", "Sinogram", "CT Reconstructed Image",
                                   "I0 Image",  "BG Image", "CT Images",
                                   "3D View",   "CT2 1",    "CT2 2",
                                   "CT2 3",     "CT2 4"};
    QTest::newRow("value other than 1")
        << "2" << 3 << QStringList{"Raw Image", "Sinogram", "CT Reconstructed Image",
                                   "CT2",       "I0 Image", "BG Image",
                                   "CT Images", "3D View"};
}

void TestBody::tabOrder()
{
    QFETCH(QString, showAll);
    QFETCH(int, engines);
    QFETCH(QStringList, tabs);
    // The store is cleared before and after building the window, so no setting leaks between rows
    // or into later tests. The tabs are read after the second clear, which shows they are fixed
    // when Body is built.
    configStore().clear();
    if (!showAll.isEmpty())
        configStore().setEntry("Show_All_CT2_Images", showAll, showAll);
    Body body(nullptr, engines);
    configStore().clear();
    QStringList shown;
    for (int i = 0; i < body.imagesTab()->count(); ++i)
        shown << body.imagesTab()->tabText(i);
    QCOMPARE(shown, tabs);
    QCOMPARE(body.engines().size(), engines);
    QCOMPARE(body.enginePanels().size(), engines);
    // Panels without a tab exist but stay hidden.
    body.show();
    int visible = 0;
    // A panel counts as shown when it lives in its own top-level window or is visible inside the
    // body; with "1" every engine's panel counts, otherwise only one does.
    for (CtCalc2Ui *panel : body.enginePanels())
        visible += panel->window() != &body || panel->isVisibleTo(&body) ? 1 : 0;
    QCOMPARE(visible, showAll == "1" ? engines : 1);
}

// Maps the engine count to the default of the "Threads" box: 10 gives 8, 4 gives 3, and 1 gives 0.
// The box maximum is always the engine count.
void TestBody::threadCounts_data()
{
    QTest::addColumn<int>("engines");
    QTest::addColumn<int>("threads");
    QTest::newRow("10 hardware threads") << 10 << 8;
    QTest::newRow("4 hardware threads") << 4 << 3;
    QTest::newRow("1 hardware thread") << 1 << 0;
}

void TestBody::threadCounts()
{
    QFETCH(int, engines);
    QFETCH(int, threads);
    Body body(nullptr, engines);
    auto *spin = child<QSpinBox>(body, "Threads");
    QCOMPARE(spin->maximum(), engines);
    QCOMPARE(spin->value(), threads);
    QCOMPARE(child<QLabel>(body, "MaxThreads")->text(), QString("/%1").arg(engines));
}

// Checking auto-exec switches the engine choice to CT2. Clicking either engine button afterwards
// clears auto-exec, even when the clicked button is already selected.
void TestBody::engineKindAndAutoExec()
{
    Body body;
    body.show();
    QVERIFY(QTest::qWaitForWindowExposed(&body));
    auto *autoExec = child<QCheckBox>(body, "AutoExecCtCalc");
    auto *ct1 = child<QRadioButton>(body, "SelectCt1");
    auto *ct2 = child<QRadioButton>(body, "SelectCt2");
    autoExec->click();
    QVERIFY(ct2->isChecked());
    QVERIFY(!ct1->isChecked());
    ct1->click();
    QVERIFY(!autoExec->isChecked());
    ct2->click();
    QVERIFY(!autoExec->isChecked());
}

// The extra-info frame and its nested checkbox stay hidden until the outer checkbox is clicked.
// The innermost frame then needs its own checkbox as well.
void TestBody::additionalInfoVisibility()
{
    Body body;
    body.show();
    auto *info = child<QWidget>(body, "AdditionalInfo");
    auto *more = child<QCheckBox>(body, "ShowAdditionalAdditionalInfo");
    auto *moreFrame = child<QWidget>(body, "AdditionalAdditionalInfo");
    QVERIFY(!info->isVisible());
    QVERIFY(!more->isVisible());
    QVERIFY(!moreFrame->isVisible());
    child<QCheckBox>(body, "ShowAdditionalInfo")->click();
    QVERIFY(info->isVisible());
    QVERIFY(more->isVisible());
    more->click();
    QVERIFY(moreFrame->isVisible());
}

void TestBody::threadsJoinedOnDestruction()
{
    // The window is held in a unique_ptr so it can be destroyed in the middle of the test, and
    // QPointer then shows whether each thread object was deleted with it.
    auto body = std::make_unique<Body>(nullptr, 3);
    QList<QPointer<QThread>> threads;
    for (QThread *t : body->workerThreads()) {
        QVERIFY(t->isRunning());
        threads << t;
    }
    // The engines' threads, the saver's, the batch engine's and the
    // sequential runner's.
    QCOMPARE(threads.size(), body->engineCount() + 3);
    for (CtCalc2 *engine : body->engines())
        QVERIFY(threads.contains(engine->thread()));
    // The image set stays with the thread that changes it.
    QCOMPARE(body->imgDatas()->thread(), QThread::currentThread());
    // Destroying the window must delete every worker thread; each QPointer turns null once its
    // QThread is deleted.
    body.reset();
    for (const QPointer<QThread> &t : threads)
        QVERIFY(t.isNull());
}

// Three 40 x 30 projections make one set. The loader is expected to signal askLoadNextDataFile
// four times, one more time than there are files.
void TestBody::threeFilesFourTurns()
{
    const QStringList files = makeSet("three", 40, 30, 3);
    Body body;
    QSignalSpy turns(body.imageLoader(), &ImageLoader::askLoadNextDataFile);
    QSignalSpy finished(&body, &Body::finishedLoadingCTFiles);
    child<SelectDataFiles>(body, "CTFiles")->selectFiles(files);
    // Nothing is loaded until the event loop turns.
    QCOMPARE(body.imgDatas()->count(), 0);
    QVERIFY(finished.wait(5000));
    QCOMPARE(turns.count(), 4);
    QCOMPARE(body.imgDatas()->count(), 3);
    QCOMPARE(child<SelectDataFiles>(body, "CTFiles")->count(), 3);
    // A second finish signal within 200 ms would mean the set was announced more than once.
    QVERIFY(!finished.wait(200));
    QCOMPARE(child<QLineEdit>(body, "DataSetImages")->text(), QString("3"));
    // The sinogram and the engines' regions follow the new images: slices
    // are columns, so a reconstructed slice spans the 30-pixel height.
    QVERIFY(!body.sinogram()->DispSinogram->image.isNull());
    for (CtCalc2Ui *panel : body.enginePanels())
        QCOMPARE(panel->Crx1->text(), QString("29"));
    // ... and so do the engines behind the panels.
    for (CtCalc2 *engine : body.engines()) {
        CalcRegion r;
        // BlockingQueuedConnection runs the lambda in the engine's own thread and waits for it, so
        // the region is read without racing the engine. This works only because the engine does
        // not live in the current thread; otherwise the call would deadlock.
        QMetaObject::invokeMethod(
            engine, [&] { r = engine->calcRegion(); }, Qt::BlockingQueuedConnection);
        QCOMPARE(QList<double>({r.x0, r.z0, r.x1, r.z1}), QList<double>({0, 0, 29, 29}));
        QVERIFY(r.set);
    }
    // Three images give seek indices 0 to 2.
    QCOMPARE(child<SeekCtrl>(body, "seekCtrl")->Seek->maximum(), 2);
}

void TestBody::autoSaveLandsOnDisk()
{
    const QStringList files = makeSet("autosave", 40, 30, 8);
    // Two engines are enough for the second one to be used below.
    Body body(nullptr, 2);
    QSignalSpy finished(&body, &Body::finishedLoadingCTFiles);
    child<SelectDataFiles>(body, "CTFiles")->selectFiles(files);
    QVERIFY(finished.wait(5000));

    // The boxes and save selectors of the window, as a user fills them.
    QTemporaryDir out;
    auto *dataDir = child<SelectAFile>(body, "SelectDataSaveDir");
    dataDir->setPath(out.path());
    child<QLineEdit>(*dataDir, "Name")->setText("slice");
    child<QLineEdit>(*dataDir, "AddTag")->setText("E7100");
    auto *imageDir = child<SelectAFile>(body, "SelectImageSaveDir");
    imageDir->setPath(out.path());
    child<QLineEdit>(*imageDir, "AddTag")->setText("E7100");
    // With sub-folders by energy, files go into a folder named by the tag "E7100".
    child<QCheckBox>(body, "AutoSaveData")->setChecked(true);
    child<QCheckBox>(body, "AutoSaveImage")->setChecked(true);
    child<QCheckBox>(body, "SaveInSubFolders")->setChecked(true);
    child<QCheckBox>(body, "SubOfEnergy")->setChecked(true);
    // Takes in the save settings just filled in, as the start of a run would.
    body.setupSaveConds();

    // One slice on the second engine, as a run hands it out.
    CalcController *calc = body.calcController();
    // The conditions a run would set: eight images spread over 180 degrees.
    calc->conds().dataSetImages = 8;
    calc->conds().dataSetRange = 180;
    CtCalc2 *engine = body.engines().at(1);
    QSignalSpy done(engine, &CtCalc2::calcFinished);
    // Queued into the engine's thread, because the engine lives there. The comments below treat
    // 14.5 as the CoR and 20 as the slice number.
    QMetaObject::invokeMethod(engine, [engine] { engine->startCt(engine, false, 14.5, 20, true); });
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 10000);
    // The saver writes after the engine; both files appear under the tag.
    const QString dat = out.filePath("E7100/slice-E7100-00020.dat");
    const QString png = out.filePath("E7100/E7100-00020.png");
    QTRY_VERIFY(QFile::exists(dat) && QFile::exists(png));
    QFile f(dat);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readLine().startsWith("#QORM-CTImg"));
    // 30 detector pixels with the CoR at 14.5 keep 13 on either side: 27
    // samples, a 26 x 26 slice.
    QCOMPARE(QImage(png).size(), QSize(26, 26));
    // The message label stays hidden while every result file is written.
    auto *message = child<QLabel>(body, "SaveMessage");
    QVERIFY(message->isHidden());

    // A file that cannot be written is shown in the window.
    QVERIFY(QDir(out.path()).mkpath("E7100/slice-E7100-00021.dat"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("slice-E7100-00021.dat"));
    QMetaObject::invokeMethod(engine, [engine] { engine->startCt(engine, false, 14.5, 21, true); });
    QTRY_VERIFY_WITH_TIMEOUT(!message->isHidden(), 10000);
    QVERIFY(message->text().startsWith("1 result file(s) not saved; last: "));
    QVERIFY(message->text().contains("slice-E7100-00021.dat"));
    // The next run starts with a clean slate.
    body.setupSaveConds();
    QVERIFY(message->isHidden());
}

// Loads two files and selects an I0 image, then marks the set as held, as a stopped run's engines
// do.
void TestBody::heldSetNotChanged()
{
    const QStringList a = makeSet("heldA", 40, 30, 2);
    const QStringList b = makeSet("heldB", 40, 30, 3);
    Body body;
    QSignalSpy finished(&body, &Body::finishedLoadingCTFiles);
    child<SelectDataFiles>(body, "CTFiles")->selectFiles(a);
    QVERIFY(finished.wait(5000));
    auto *i0 = child<SelectAImgFile>(body, "I0ImgSel");
    i0->fileSelected0(a[0]);
    ImgData *heldI0 = i0->heldImage();
    QVERIFY(heldI0);

    // While a stopped run's engines hold the set, neither the set nor the I0
    // image changes; the selection waits for them.
    body.imgDatas()->hold();
    child<SelectDataFiles>(body, "CTFiles")->selectFiles(b);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not replaced"));
    i0->fileSelected0(a[1]);
    QVERIFY(!finished.wait(300));
    QCOMPARE(body.imgDatas()->count(), 2);
    QCOMPARE(i0->heldImage(), heldI0);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("in use by a calculation, not changed"));
    QVERIFY(!body.imgDatas()->add(b[0], 0));

    // After the run it loads again.
    body.imgDatas()->release();
    QVERIFY(!body.imgDatas()->isHeld());
    child<SelectDataFiles>(body, "CTFiles")->selectFiles(b);
    QVERIFY(finished.wait(5000));
    QCOMPARE(body.imgDatas()->count(), 3);
}

// Rows: the subdirectory name, and whether the file is cut short so that its last frames are
// partly or wholly missing.
void TestBody::multiFrameFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("cut");
    QTest::newRow("whole") << "his" << false;
    // The file ends inside frame 2: the header's 4 frames stay listed.
    QTest::newRow("cut in frame 2") << "hiscut" << true;
}

void TestBody::multiFrameFile()
{
    QFETCH(QString, name);
    QFETCH(bool, cut);
    const QString his = makeHis(name, 4);
    if (cut) {
        ImgDataITEX probe;
        int w = 0, h = 0;
        QVERIFY(probe.readProps(his, w, h));
        QFile f(his);
        // Keeps the header, two whole frames counted as 64 bytes plus frameBytes each, and half of
        // the next frame. Frame 2 is then partial and frame 3 absent, which is "2 of its 4 frames"
        // in the warning.
        QVERIFY(f.resize(probe.dataOffset + 2 * (64 + probe.frameBytes) + probe.frameBytes / 2));
        const QString told = "ITEX file lacks 2 of its 4 frames, wholly or in part; the missing "
                             "pixels read as 0 "
                             + his;
        QTest::ignoreMessage(QtWarningMsg, qPrintable(told));
    }
    // Only one file is picked, yet the list and the set each gain one entry per frame, named
    // "path(k)".
    Body body;
    QSignalSpy finished(&body, &Body::finishedLoadingCTFiles);
    child<SelectDataFiles>(body, "CTFiles")->selectFile(his);
    QVERIFY(finished.wait(5000));
    auto *list = child<SelectDataFiles>(body, "CTFiles");
    QCOMPARE(list->count(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(list->fileName(i), QString("%1(%2)").arg(his).arg(i));
    QCOMPARE(body.imgDatas()->count(), 4);
    ImgData *last = body.imgDatas()->image(3);
    QCOMPARE(last->frameIndex, 3);
    // Frame 3 of the cut file lies wholly past its end, so every pixel reads as 0 and its maximum
    // is 0; in the whole file it holds a projection and is not 0.
    last->updateMinMax();
    // The projections of the phantom are not all 0; a frame past the end is.
    QCOMPARE(last->maximum == 0.0, cut);
}

// Drives the loader by hand instead of letting the event loop run the chain.
void TestBody::multiFrameOnePerTurn()
{
    const QString his = makeHis("hisTurns", 4);
    Body body;
    auto *list = child<SelectDataFiles>(body, "CTFiles");
    QSignalSpy finished(&body, &Body::finishedLoadingCTFiles);
    list->selectFile(his);
    // Each call delivers the steps posted so far: one turn of the chain.
    auto turn = [&body] {
        // Delivers only the queued method calls already posted to the loader, which is one step of
        // the loading chain.
        QCoreApplication::sendPostedEvents(body.imageLoader(), QEvent::MetaCall);
    };
    turn(); // the file is taken from the queue
    QCOMPARE(list->count(), 0);
    // Each later turn adds exactly one frame to both the list and the set.
    for (int i = 1; i <= 4; ++i) {
        turn();
        QCOMPARE(list->count(), i);
        QCOMPARE(body.imgDatas()->count(), i);
    }
    // The finishing step has not run after the four frames; it comes on a later turn, which the
    // wait below lets the event loop deliver.
    QCOMPARE(finished.count(), 0);
    QVERIFY(finished.wait(5000));
    QCOMPARE(list->count(), 4);
}

void TestBody::newSelectionInMultiFrameFile()
{
    const QString his = makeHis("hisBreak", 4);
    const QStringList set = makeSet("afterHis", 32, 24, 2);
    Body body;
    auto *list = child<SelectDataFiles>(body, "CTFiles");
    QSignalSpy finished(&body, &Body::finishedLoadingCTFiles);
    // After the first frame of the file, the user picks another set.
    connect(body.imageLoader(), &ImageLoader::askLoadNextMultiData, this, [&](int idx) {
        if (idx == 1)
            list->selectFiles(set);
    });
    list->selectFile(his);
    // The new set replaces the rest of the file's frames, and the finish is announced only once.
    QVERIFY(finished.wait(5000));
    QVERIFY(!finished.wait(300));
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->fileName(0), set[0]);
    QCOMPARE(list->fileName(1), set[1]);
    QCOMPARE(body.imgDatas()->count(), 2);
}

// A 20-pixel-wide file in the middle of a 40-wide selection is skipped with a "Mismatch image
// size" warning; the files around it still load, in their order.
void TestBody::otherSizeRefused()
{
    const QStringList a = makeSet("sizeA", 40, 30, 2);
    const QStringList b = makeSet("sizeB", 20, 30, 1);
    Body body;
    QSignalSpy finished(&body, &Body::finishedLoadingCTFiles);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Mismatch image size"));
    child<SelectDataFiles>(body, "CTFiles")->selectFiles({a[0], b[0], a[1]});
    QVERIFY(finished.wait(5000));
    QCOMPARE(body.imgDatas()->count(), 2);
    auto *list = child<SelectDataFiles>(body, "CTFiles");
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->fileName(1), a[1]);
}

// In the default "New" mode the set takes the size of the new files, so 64 x 48 replaces 40 x 30.
void TestBody::newSetOfAnotherSize()
{
    const QStringList small = makeSet("sizeSmall", 40, 30, 2);
    const QStringList large = makeSet("sizeLarge", 64, 48, 3);
    Body body;
    auto *list = child<SelectDataFiles>(body, "CTFiles");
    QSignalSpy finished(&body, &Body::finishedLoadingCTFiles);
    list->selectFiles(small);
    QTRY_COMPARE(finished.count(), 1);
    // "New" starts a new set with the new size.
    list->selectFiles(large);
    QTRY_COMPARE(finished.count(), 2);
    QCOMPARE(body.imgDatas()->count(), 3);
    QCOMPARE(body.imgDatas()->width, 64);
    // So does "Add" after the list was cleared.
    child<QPushButton>(*list, "Clear")->click();
    QCOMPARE(body.imgDatas()->count(), 0);
    child<QRadioButton>(*list, "AddFiles")->click();
    list->selectFiles(small);
    QTRY_COMPARE(finished.count(), 3);
    QCOMPARE(body.imgDatas()->count(), 2);
    QCOMPARE(body.imgDatas()->width, 40);
}

// Turns the file's frame count into 65535 by writing 0xff into both bytes at offset 14, a value
// that reads the same in either byte order.
void TestBody::lyingFrameCount()
{
    // 2 frames of 32 x 24 whose header claims 65535: the two are listed, in
    // as many turns, with one message.
    const QString his = makeHis("lying", 2);
    QFile f(his);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(14));
    const char count[2] = {char(0xff), char(0xff)};
    QCOMPARE(f.write(count, 2), qint64(2));
    f.close();
    Body body;
    QSignalSpy turns(body.imageLoader(), &ImageLoader::askLoadNextMultiData);
    QSignalSpy finished(&body, &Body::finishedLoadingCTFiles);
    QTest::ignoreMessage(
        QtWarningMsg, qPrintable("ITEX header announces 65535 frames, the file holds 2 : " + his));
    child<SelectDataFiles>(body, "CTFiles")->selectFile(his);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(body.imgDatas()->count(), 2);
    // The loader relies on the frames actually in the file, not the header's count, so it does not
    // take one turn per announced frame.
    QVERIFY(turns.count() <= 3);
}

void TestBody::stackAndHdf5Listed()
{
    // The generator's TIFF stack and Data Exchange file of one set: each lists
    // its frames as "path(k)", one per turn, as the same images as the ITEX
    // files; the HDF5 file brings its flat and dark as the I0 and BG images.
    CtGenOptions o;
    o.outDir = m_dir.filePath("formats");
    o.width = 32;
    o.height = 24;
    o.projections = 4;
    o.threads = 1;
    o.tiffStack = o.hdf5 = true;
    QString error;
    QVERIFY2(generateCtData(o, &error), qPrintable(error));
    const QDir d(o.outDir);
    const double keV = o.energiesKeV.first();
    const QString stack = d.filePath(stackFileName(o, keV)), h5 = d.filePath(hdf5FileName(o, keV));
    // Flattens an image row by row into one vector, so whole images can be compared with QCOMPARE.
    const auto values = [](const ImgData *img) {
        std::vector<double> all, row(size_t(img->width));
        for (int y = 0; y < img->height; ++y) {
            img->readRow(y, row.data());
            all.insert(all.end(), row.begin(), row.end());
        }
        return all;
    };
    // Opens a single-image file directly, without the window. An empty vector on failure makes the
    // comparison fail instead of crashing.
    const auto fileValues = [&](const QString &path) {
        std::unique_ptr<ImgData> img = makeImgData(path);
        img->filePath = path;
        return img->open(0) ? values(img.get()) : std::vector<double>();
    };

    Body body;
    auto *list = child<SelectDataFiles>(body, "CTFiles");
    QSignalSpy turns(body.imageLoader(), &ImageLoader::askLoadNextMultiData);
    QSignalSpy finished(&body, &Body::finishedLoadingCTFiles);
    for (const QString &file : {stack, h5}) {
        turns.clear();
        list->selectFile(file);
        QVERIFY(finished.wait(10000));
        // Four frames take five turns, as the ITEX set does with one more turn than entries.
        QCOMPARE(turns.count(), 5);
        QCOMPARE(list->count(), 4);
        QCOMPARE(body.imgDatas()->count(), 4);
        for (int k = 0; k < 4; ++k) {
            QCOMPARE(list->fileName(k), QStringLiteral("%1(%2)").arg(file).arg(k));
            QCOMPARE(values(body.imgDatas()->image(k)),
                     fileValues(d.filePath(projectionFileName(o, keV, k))));
        }
    }
    // Four projections over 180 degrees give one every 45 degrees, taken from the HDF5 file loaded
    // last.
    QCOMPARE(body.imgDatas()->projectionAngles(), (std::vector<double>{0, 45, 90, 135}));
    QCOMPARE(child<ProcCtrl>(body, "procCtrl")->dataSetRangeDeg(), 180.0);
    auto *i0 = child<SelectAImgFile>(body, "I0ImgSel");
    auto *bg = child<SelectAImgFile>(body, "BGImgSel");
    QVERIFY(i0->heldImage() && bg->heldImage());
    QCOMPARE(values(i0->heldImage()),
             fileValues(d.filePath(QStringLiteral("I0-%1-0001.img").arg(energyFieldText(keV)))));
    QCOMPARE(values(bg->heldImage()), fileValues(d.filePath("BG-0001.img")));
}

// Checks that re-selecting a set keeps the slice and CoR values while "KeepConditions" is checked,
// and resets them when it is not.
void TestBody::keepConditions()
{
    const QStringList files = makeSet("keep", 40, 30, 2);
    Body body;
    auto *proc = child<ProcCtrl>(body, "procCtrl");
    auto *list = child<SelectDataFiles>(body, "CTFiles");
    QSignalSpy finished(&body, &Body::finishedLoadingCTFiles);

    // Horizontal axis: slices are columns, the CoR runs along the height.
    list->selectFiles(files);
    QVERIFY(finished.wait(5000));
    // For 40 x 30 images the defaults traced here are slice 20 (half the width), CoR 15 (half the
    // height) and last slice 39 (width minus one).
    QCOMPARE(proc->sliceNo(), 20);
    QCOMPARE(proc->cor(), 15.0);
    QCOMPARE(proc->sliceTo(), 39);

    proc->setSliceNo(7);
    proc->setCor(12.5);
    proc->setSliceTo(9);
    list->selectFiles(files); // "keep Conds." is checked
    QVERIFY(finished.wait(5000));
    QCOMPARE(proc->sliceNo(), 7);
    QCOMPARE(proc->cor(), 12.5);
    QCOMPARE(proc->sliceTo(), 9);

    child<QCheckBox>(body, "KeepConditions")->setChecked(false);
    list->selectFiles(files);
    QVERIFY(finished.wait(5000));
    QCOMPARE(proc->sliceNo(), 20);
    QCOMPARE(proc->cor(), 15.0);
    QCOMPARE(proc->sliceTo(), 39);
}

void TestBody::newSelectionWhileLoading()
{
    const QStringList first = makeSet("first", 40, 30, 3);
    const QStringList second = makeSet("second", 40, 30, 2);
    Body body;
    auto *list = child<SelectDataFiles>(body, "CTFiles");
    QSignalSpy finished(&body, &Body::finishedLoadingCTFiles);
    // Counts askLoadNextDataFile signals; the second one comes after the first file of the first
    // set has loaded.
    int turn = 0;
    // After the first file of the first set, the user picks another set.
    connect(body.imageLoader(), &ImageLoader::askLoadNextDataFile, this, [&] {
        if (++turn == 2)
            list->selectFiles(second);
    });
    list->selectFiles(first);
    QVERIFY(finished.wait(5000));
    // Two selections, but only one finish, and the set holds only the second selection's files.
    QVERIFY(!finished.wait(300)); // announced once, not once per selection
    QCOMPARE(body.imgDatas()->count(), 2);
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->fileName(0), second[0]);
}

void TestBody::i0Energies()
{
    Body body;
    auto *i0Files = child<SelectDataFiles>(body, "SelI0Files");
    // Energies come from the file names: "7112_5eV" gives 7112.5, "7.2keV" gives 7200, "7_112KEV"
    // gives 7112 (case does not matter), and a name without an energy gives 0.
    i0Files->selectFiles({"/d/I0-7112_5eV-0001.img", "/d/run-x/I0-7.2keV-0002.img",
                          "/d/I0-7_112KEV-0001.img", "/d/noenergy.img"});
    QCOMPARE(body.i0Energies(), (QList<double>{7112.5, 7200.0, 7112.0, 0.0}));
    QCOMPARE(i0Files->count(), 4);
    // A new selection replaces the earlier list and its energies, with no additions.
    i0Files->selectFiles({"/d/I0-8keV-0001.img"});
    QCOMPARE(body.i0Energies(), QList<double>{8000.0});
    QCOMPARE(i0Files->count(), 1);
}

void TestBody::nearestI0WithTie()
{
    Body body;
    child<SelectDataFiles>(body, "SelI0Files")
        ->selectFiles({"/d/I0-7100eV-0001.img", "/d/I0-7200eV-0001.img", "/d/I0-7300eV-0001.img"});
    auto *i0 = child<SelectAImgFile>(body, "I0ImgSel");
    // 7150 is 50 from both 7100 and 7200, and the tie goes to 7100.
    body.setI0FileForEnergy(7150); // equally near 7100 and 7200
    QCOMPARE(i0->path(), QString("/d/I0-7100eV-0001.img"));
    // 7290 is 10 from 7300 and 90 from 7200, so 7300 is chosen.
    body.setI0FileForEnergy(7290);
    QCOMPARE(i0->path(), QString("/d/I0-7300eV-0001.img"));
}

void TestBody::rawReadout()
{
    const QStringList files = makeSet("readout", 40, 30, 2);
    Body body;
    QSignalSpy finished(&body, &Body::finishedLoadingCTFiles);
    child<SelectDataFiles>(body, "CTFiles")->selectFiles(files);
    QVERIFY(finished.wait(5000));
    ImgData *img = body.imgDatas()->image(0);
    std::vector<double> row(40);
    img->readRow(5, row.data());
    auto *disp = body.rawDisp();
    // The position 7.9, 5.2 truncates to pixel (7, 5), so the readout must equal row 5 at column
    // 7.
    emit disp->newPosInvY(7.9, 5.2);
    auto *val = child<QLineEdit>(*disp, "Val");
    QCOMPARE(val->text().toDouble(), row[7]);
    // x = 40 is one past the last column of a 40-wide image, so the readout shows 0.
    emit disp->newPosInvY(40.0, 5.0);
    QCOMPARE(val->text().toDouble(), 0.0);
    emit disp->newPosInvY(-0.5, 5.0); // truncates to 0: inside
    img->readRow(5, row.data());
    QCOMPARE(val->text().toDouble(), row[0]);
}

// Each row pairs a file to put between two good ones with the warning it must cause. The refused
// entries are a 20-wide image and a directory whose name ends in ".img".
void TestBody::refusalInStatusLine_data()
{
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("message");
    const QStringList other = makeSet("statusOther", 20, 30, 1);
    QTest::newRow("another image size")
        << other[0] << "Mismatch image size: (40, 30) != (20, 30) : " + other[0];
    QVERIFY(QDir(m_dir.path()).mkpath("statusDir.img"));
    const QString dir = m_dir.filePath("statusDir.img");
    QTest::newRow("a directory") << dir << "Not a regular file, not read : " + dir;
}

void TestBody::refusalInStatusLine()
{
    QFETCH(QString, refused);
    QFETCH(QString, message);
    const QStringList set = makeSet("statusSet", 40, 30, 2);
    MessageLog log;
    // Sends Qt messages into this log so both the status line and the message window can show
    // them.
    routeMessagesTo(&log);
    Body body;
    body.setMessageLog(&log);
    body.show();
    auto *status = child<QLineEdit>(body, "StatusMessage");
    QVERIFY(status->text().isEmpty());
    QSignalSpy finished(&body, &Body::finishedLoadingCTFiles);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(message));
    child<SelectDataFiles>(body, "CTFiles")->selectFiles({set[0], refused, set[1]});
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(body.imgDatas()->count(), 2);
    // The warning, with its time.
    QTRY_VERIFY(status->text().endsWith("  Warning: " + message));
    QVERIFY(QTime::fromString(status->text().left(8), "hh:mm:ss").isValid());
    QCOMPARE(child<QLabel>(body, "StatusProgress")->text(), QString("Done: 2 image(s) in the set"));

    // The message window is made only on the first click of "ShowMessages", so there is none
    // before it.
    QVERIFY(!body.messageWindow());
    QTest::mouseClick(child<QPushButton>(body, "ShowMessages"), Qt::LeftButton);
    MessageWindow *window = body.messageWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    auto *text = child<QPlainTextEdit>(*window, "MessageText");
    // Time, level, text; debug lines are listed too.
    const auto has = [text](const QString &level, const QString &line) {
        const QStringList lines = text->toPlainText().split('\n');
        return std::any_of(lines.cbegin(), lines.cend(), [&](const QString &l) {
            return QTime::fromString(l.left(12), "hh:mm:ss.zzz").isValid()
                   && l.mid(12).simplified() == level + QLatin1Char(' ') + line;
        });
    };
    QVERIFY(has("Warning", message));
    // Debug lines only when all messages are asked for.
    QVERIFY(!has("Debug", "data file selected"));
    auto *level = child<QComboBox>(*window, "Level");
    QCOMPARE(level->currentText(), QString("Warnings and errors"));
    // The first key step down from "Warnings and errors" selects "All messages", which adds the
    // debug lines already logged.
    QTest::keyClick(level, Qt::Key_Down);
    QCOMPARE(level->currentText(), QString("All messages"));
    QVERIFY(has("Warning", message));
    QVERIFY(has("Debug", "data file selected"));
    // Later messages reach the open window too; the status line still
    // shows warnings only, whatever the window lists.
    qInfo("one more");
    QTRY_VERIFY(has("Info", "one more"));
    QVERIFY(status->text().contains("  Warning: "));
    QVERIFY(!status->text().contains("one more"));
    // Stops routing, so later messages no longer reach the log, which ends with this function.
    stopRoutingMessages();
}

void TestBody::loadingProgress()
{
    const QStringList files = makeSet("progress", 40, 30, 3);
    Body body;
    auto *progress = child<QLabel>(body, "StatusProgress");
    QSignalSpy finished(&body, &Body::finishedLoadingCTFiles);
    child<SelectDataFiles>(body, "CTFiles")->selectFiles(files);
    // One delivered turn loads the first of the three files, which the progress label shows as "1
    // / 3".
    QCoreApplication::sendPostedEvents(body.imageLoader(), QEvent::MetaCall);
    QCOMPARE(progress->text(), QString("Loading images 1 / 3"));
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(progress->text(), QString("Done: 3 image(s) in the set"));
    // Without a log the window has no way to one.
    QVERIFY(child<QPushButton>(body, "ShowMessages")->isHidden());
}

// Rows: the new selection, the warnings it must cause in order, and the image count afterwards.
// The earlier set always has three 40 x 30 images.
void TestBody::newSelectionKeepsSetUntilAFileLoads_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("messages"); // warnings, in order
    QTest::addColumn<int>("images");           // in the set afterwards
    // A file named like an image but holding plain text, whose header is refused.
    const QString text = m_dir.filePath("notes.img");
    QFile f(text);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(text));
    f.write("not an image\n");
    f.close();
    const QString unknown =
        "Unknown file type : " + text
        + " (named as an ITEX image, but its header is not an ITEX header: it does not begin "
          "with \"IM\")";
    // A path that is never created, for the "no such file" case.
    const QString missing = m_dir.filePath("gone.img");
    const QString gone = "Unknown file type : " + missing + " (no such file)";
    const QStringList other = makeSet("keepOther", 64, 48, 2);
    QTest::newRow("a file of no known type")
        << QStringList{text}
        << QStringList{unknown, "No file of the new selection could be loaded (1 "
                                "refused, first: "
                                    + unknown + "); the 3 image(s) loaded before stay"}
        << 3;
    QTest::newRow("two refused")
        << QStringList{missing, text}
        << QStringList{gone, unknown,
                       "No file of the new selection could be loaded (2 refused, first: " + gone
                           + "); the 3 image(s) loaded before stay"}
        << 3;
    QTest::newRow("no file")
        << QStringList{}
        << QStringList{"The new selection holds no file; the 3 image(s) loaded "
                       "before stay"}
        << 3;
    // Once a file loads, the new set (of its own size) replaces the old.
    QTest::newRow("refused, then loaded") << QStringList{text} + other << QStringList{unknown} << 2;
}

// "New" with files that all fail keeps the loaded set, its list and its
// views, and tells which files were refused and why.
void TestBody::newSelectionKeepsSetUntilAFileLoads()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, messages);
    QFETCH(int, images);
    const QStringList set = makeSet("keepSet", 40, 30, 3);
    Body body;
    auto *list = child<SelectDataFiles>(body, "CTFiles");
    auto *seek = child<SeekCtrl>(body, "seekCtrl");
    QSignalSpy finished(&body, &Body::finishedLoadingCTFiles);
    list->selectFiles(set);
    QTRY_COMPARE(finished.count(), 1);
    // Moves the view to the third image, so the test can check that a failed selection leaves the
    // view where it was.
    seek->Seek->setValue(2);

    // The loader signals the end of its chain even when nothing loads; waiting on it covers the
    // rows where no finish is announced.
    QSignalSpy chainEnd(body.imageLoader(), &ImageLoader::noticeFinishedLoadDataFiles);
    for (const QString &m : messages)
        QTest::ignoreMessage(QtWarningMsg, qPrintable(m));
    // The missing file also fails both type checks, each reported at debug level; declaring those
    // messages makes the test require them as well.
    if (files.contains(m_dir.filePath("gone.img"))) {
        const QString p = m_dir.filePath("gone.img");
        QTest::ignoreMessage(QtDebugMsg, qPrintable("Check File Type (ITEX):: Can not open " + p));
        QTest::ignoreMessage(QtDebugMsg, qPrintable("Check File Type (TIFF):: Can not open " + p));
    }
    list->selectFiles(files);
    QTRY_COMPARE(chainEnd.count(), 1);
    // Delivers the last queued step after the chain's end signal, so the counts below see the
    // final state.
    QCoreApplication::sendPostedEvents(body.imageLoader(), QEvent::MetaCall); // the finishing turn
    QCOMPARE(body.imgDatas()->count(), images);
    QCOMPARE(list->count(), images);
    if (images == 3) {
        // Nothing new was announced; the list and the image shown stay.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(list->fileName(0), set[0]);
        QCOMPARE(seek->index(), 2);
        QCOMPARE(body.imgDatas()->width, 40);
    } else {
        // The loaded selection is announced, and its first entry is the first file after the
        // refused one.
        QCOMPARE(finished.count(), 2);
        QCOMPARE(list->fileName(0), files[1]);
        QCOMPARE(body.imgDatas()->width, 64);
    }
}

// Creates the application object that the widgets need and runs every test slot in declaration
// order.
QTEST_MAIN(TestBody)
#include "tst_body.moc"
