/*
 * Tests the main window's settings written to a setup file as command lines and read back by
 * running them. Each test builds one or more Body windows, changes widgets or runs batch commands,
 * calls saveSetup or loadSetup, then compares the file text or the widgets. setupLine and
 * setupText, which shape a line and quote a value, are checked on their own first; the later tests
 * follow a value through files, file dialogs, batches and an included configuration file. The
 * windows share only the temporary folder and the global config store, which textValues fills and
 * then clears around one window's construction.
 */
#include "mainwindow/body.h"

#include "automation/setuptext.h"
#include "common/configstore.h"
#include "dataselect/selectafile.h"
#include "dataselect/selectaimgfile.h"
#include "dataselect/selectdatadir.h"
#include "dataselect/selectdatafiles.h"
#include "imagedata/imgdata.h"
#include "imagedata/itexwriter.h"
#include "recon/procctrl.h"
#include "tests/filesizelimit.h"
#include "tests/generatedset.h"
#include "tests/widgettest.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Setup files: the window's settings written as command lines and read
// back by running them.
class TestSetupFile : public QObject
{
    Q_OBJECT

private:
    // One temporary folder for the whole class; tests reuse file names in it, so each row of
    // textValues overwrites the same values.cfg.
    QTemporaryDir m_dir;

private slots:
    void lines_data();
    void lines();
    void roundTrip();
    void radioButtonNotUnchecked();
    void openFailures();
    void setupLinesAreNoBatchCommands();
    void saveWholeOrNothing();
    void oneDialogOverTheWindow();
    void textValues_data();
    void textValues();
    void linesAfterQuit();
    void i0FilesRoundTrip_data();
    void i0FilesRoundTrip();
};

// A key is padded to 24 characters and followed by one blank. "ct_cor" has 6 characters, so 18
// blanks of padding plus the separator put 19 blanks before "12.5". Keys of 24 or 25 characters
// and longer get exactly one blank.
void TestSetupFile::lines_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("line");
    QTest::newRow("short key") << "ct_cor"
                               << "12.5"
                               << "ct_cor                   12.5";
    QTest::newRow("24 characters") << "ct_dataset_using_images_"
                                   << "3"
                                   << "ct_dataset_using_images_ 3";
    QTest::newRow("25 characters") << "ct_dataset_start_image_no"
                                   << "7"
                                   << "ct_dataset_start_image_no 7";
    QTest::newRow("longer key") << "auto_save_in_sub_folders_of_energy"
                                << "1"
                                << "auto_save_in_sub_folders_of_energy 1";
    // A text value holding a blank is quoted; one without a blank is written bare.
    QTest::newRow("text with a blank") << "auto_save_data_path" << setupText("/data/run 2")
                                       << "auto_save_data_path      \"/data/run 2\"";
    QTest::newRow("text without") << "auto_save_data_path" << setupText("/data/run2")
                                  << "auto_save_data_path      /data/run2";
    // Quoted because of the blank, with the inner quote escaped by a backslash.
    QTest::newRow("quote and blank")
        << "auto_save_data_name" << setupText("a\"b c") << "auto_save_data_name      \"a\\\"b c\"";
    // An empty text leaves the padded key and separator with nothing after them.
    QTest::newRow("empty") << "i0_load" << setupText("") << "i0_load                  ";
}

void TestSetupFile::lines()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, line);
    QCOMPARE(setupLine(key, value), line);
}

void TestSetupFile::roundTrip()
{
    const QString file = m_dir.filePath("setup.cfg");
    // The first window lives only in the block below, so everything the second window shows must
    // come from the file.
    QStringList saved;
    {
        Body a(nullptr, 2);
        auto *proc = child<ProcCtrl>(a, "procCtrl");
        proc->setSliceNo(17);
        proc->setCor(101.25);
        proc->setAngleOriginDeg(-12.5);
        proc->setDataSetRangeDeg(360);
        proc->setUsePartialDataSet(true);
        proc->setDataSetUsingImages(90);
        proc->setDataSetStartImageNo(5);
        proc->setSliceFrom(3);
        proc->setSliceTo(44);
        proc->setSliceStep(2);
        proc->setRecordedCoR1(10, 99.5);
        proc->setRecordedCoR2(80, 103.75);
        proc->setFilterWindow(RampFilter::Hamming);
        proc->setAlgorithm(ReconAlgorithm::Gridrec);
        proc->setRingRemoval({RingMethod::WaveletFft, 3.5});
        // Two dark frames, averaged; their paths hold a blank.
        QVERIFY(QDir(m_dir.path()).mkpath("dark frames"));
        QStringList darks;
        // Two 4 by 3 images, one with every pixel 100 and one with every pixel 120. Averaged,
        // every pixel is 110, which the loaded window's held image must show.
        for (int k = 0; k < 2; ++k) {
            std::vector<double> px(12, 100.0 + 20 * k);
            darks << m_dir.filePath(QStringLiteral("dark frames/bg-%1.img").arg(k));
            QVERIFY(writeItexImage(darks.last(), 4, 3, 4, px.data()));
        }
        child<SelectAImgFile>(a, "BGImgSel")->filesSelected0(darks);
        // A vertical rotation axis is saved as ct_rot_ax_is_h 0.
        child<QRadioButton>(*proc, "RotAxV")->click();
        child<QCheckBox>(a, "ShowCalcRes")->setChecked(false);
        child<QCheckBox>(a, "FixColorScale")->setChecked(true);
        child<QLineEdit>(a, "ColorMin")->setText("-0.25");
        child<QLineEdit>(a, "ColorMax")->setText("1.5e-05");
        child<QCheckBox>(a, "AutoSaveData")->setChecked(true);
        auto *dataDir = child<SelectAFile>(a, "SelectDataSaveDir");
        dataDir->setPath(m_dir.filePath("results with blanks"));
        child<QLineEdit>(*dataDir, "Name")->setText("slice");
        child<QLineEdit>(*dataDir, "AddTag")->setText("E7100");
        child<QLineEdit>(a, "DataOffset")->setText("3");
        child<QCheckBox>(a, "SubOfEnergy")->setChecked(true);
        child<QCheckBox>(a, "ShowAdditionalInfo")->setChecked(true);
        // The data sets of an energy series, by energy directories.
        auto *sets = child<SelectDataDir>(a, "SelDDir");
        sets->setIsEngDirs(true);
        sets->setPattern("*.his *.img");
        QVERIFY(QDir(m_dir.path()).mkpath("series dir/7100"));
        QVERIFY(QDir(m_dir.path()).mkpath("series dir/7200"));
        sets->selectDir(m_dir.filePath("series dir"));
        // The directory is listed asynchronously, so the test waits until listing ends and both
        // energy folders are found before saving.
        QTRY_VERIFY(!sets->isListing() && sets->count() == 2);
        a.saveSetup(file);
    }
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
    saved = QString::fromUtf8(f.readAll()).split('\n');
    // The file opens with a fixed header and names its first section on the third line.
    QCOMPARE(saved.value(0), QString("### qoRm2 setup saving setup file"));
    QCOMPARE(saved.value(2), QString("## Original Images"));
    QVERIFY(saved.contains("ct_use_partial_data_set  1"));
    QVERIFY(saved.contains("ct_rot_ax_is_h           0"));
    QVERIFY(saved.contains("ct_recorded_cor_2        80 103.75"));
    QVERIFY(saved.contains("ct_filter                hamming"));
    QVERIFY(saved.contains("ct_algorithm             gridrec"));
    QVERIFY(saved.contains("ct_ring_removal          wavelet-fft 3.5"));
    // Both dark frame paths are written on one line, each in setup text form so that the blank in
    // "dark frames" survives.
    QVERIFY(saved.contains(QStringLiteral("bg_load                  %1 %2")
                               .arg(setupText(m_dir.filePath("dark frames/bg-0.img")),
                                    setupText(m_dir.filePath("dark frames/bg-1.img")))));
    QVERIFY(saved.contains("add_inf_Eng_Dirs         1"));
    // The unchecked option is still written, with 0.
    QVERIFY(saved.contains("add_inf_KVE_standard     0"));

    // Loading runs the lines in the fresh window; each setter checked below must be restored from
    // its own line.
    Body b(nullptr, 2);
    b.loadSetup(file);
    auto *proc = child<ProcCtrl>(b, "procCtrl");
    QCOMPARE(proc->sliceNo(), 17);
    QCOMPARE(proc->cor(), 101.25);
    QCOMPARE(proc->angleOriginDeg(), -12.5);
    QCOMPARE(proc->dataSetRangeDeg(), 360.0);
    QVERIFY(proc->usePartialDataSet());
    QCOMPARE(proc->dataSetUsingImages(), 90);
    QCOMPARE(proc->dataSetStartImageNo(), 5);
    QCOMPARE(proc->sliceFrom(), 3);
    QCOMPARE(proc->sliceTo(), 44);
    QCOMPARE(proc->sliceStep(), 2);
    QCOMPARE(proc->recSlice1(), 10);
    QCOMPARE(proc->recCor2(), 103.75);
    QVERIFY(proc->rotAxIsV());
    QCOMPARE(proc->rampFilter(), RampFilter::Hamming);
    QCOMPARE(proc->algorithm(), ReconAlgorithm::Gridrec);
    QCOMPARE(proc->ringRemoval().method, RingMethod::WaveletFft);
    QCOMPARE(proc->ringRemoval().strength, 3.5);
    auto *bgSel = child<SelectAImgFile>(b, "BGImgSel");
    QCOMPARE(bgSel->files().size(), 2);
    QVERIFY(bgSel->heldImage());
    std::vector<double> bgRow(4);
    bgSel->heldImage()->readRow(2, bgRow.data());
    // The averaged background at row 2, last column, is the mean of 100 and 120.
    QCOMPARE(bgRow[3], 110.0);
    QVERIFY(!child<QCheckBox>(b, "ShowCalcRes")->isChecked());
    QVERIFY(child<QCheckBox>(b, "FixColorScale")->isChecked());
    QCOMPARE(child<QLineEdit>(b, "ColorMin")->text(), QString("-0.25"));
    QCOMPARE(child<QLineEdit>(b, "ColorMax")->text(), QString("1.5e-05"));
    QVERIFY(child<QCheckBox>(b, "AutoSaveData")->isChecked());
    auto *dataDir = child<SelectAFile>(b, "SelectDataSaveDir");
    // A path with blanks reads back whole.
    QCOMPARE(dataDir->path(), m_dir.filePath("results with blanks"));
    QCOMPARE(dataDir->name(), QString("slice"));
    QCOMPARE(dataDir->tag(), QString("E7100"));
    QCOMPARE(child<QLineEdit>(b, "DataOffset")->text(), QString("3"));
    QVERIFY(child<QCheckBox>(b, "SubOfEnergy")->isChecked());
    // "add_inf_show" shows the frame itself; the box stays as it was.
    QVERIFY(!child<QFrame>(b, "AdditionalInfo")->isHidden());
    auto *sets = child<SelectDataDir>(b, "SelDDir");
    QCOMPARE(sets->layout(), SeriesLayout::EnergyDirs);
    QCOMPARE(sets->pattern(), QString("*.his *.img"));
    QCOMPARE(sets->dirName(), m_dir.filePath("series dir"));
    // The directory is listed again, with the pattern read before it.
    QTRY_COMPARE(sets->count(), 2);
    QCOMPARE(sets->currentTag(), QString("7100"));
}

void TestSetupFile::radioButtonNotUnchecked()
{
    const QString file = m_dir.filePath("ct2.cfg");
    {
        Body a(nullptr, 1);
        // Choosing CT2 unchecks CT1, so the saved file says calc_ct1 0.
        child<QRadioButton>(a, "SelectCt2")->click();
        a.saveSetup(file);
    }
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
    QVERIFY(QString::fromUtf8(f.readAll()).contains("\ncalc_ct1                 0\n"));
    // Loading does not switch a window on "CT1" to "CT2".
    Body b(nullptr, 1);
    b.loadSetup(file);
    QVERIFY(child<QRadioButton>(b, "SelectCt1")->isChecked());
}

// A missing file, a folder in place of a file, and a path under folders that do not exist each
// give the same warning. QTest fails the test if an ignored message is never emitted, so each
// warning is required, not just allowed.
void TestSetupFile::openFailures()
{
    Body b(nullptr, 1);
    const QString missing = m_dir.filePath("none.cfg");
    QTest::ignoreMessage(QtWarningMsg, qPrintable("can't open save setup file : " + missing));
    b.loadSetup(missing);
    QTest::ignoreMessage(QtWarningMsg, qPrintable("can't open save setup file : " + m_dir.path()));
    b.loadSetup(m_dir.path());
    const QString unwritable = m_dir.filePath("no/such/dir/x.cfg");
    QTest::ignoreMessage(QtWarningMsg, qPrintable("can't open save setup file : " + unwritable));
    b.saveSetup(unwritable);
}

void TestSetupFile::setupLinesAreNoBatchCommands()
{
    // A batch waiting for its own command (a calculation, say) must not be
    // told that the lines of a setup loaded meanwhile have ended.
    const QString data = m_dir.filePath("batchwait");
    // A small generated projection set, so that the calc_exec line in the setup has data to
    // calculate.
    generatedProjections(data, 24, 32, 12);
    const QString file = m_dir.filePath("loads-and-calculates.cfg");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("images_load %1 sample-*.img\n"
                           "ct_cor 16\n"
                           "calc_ct2 1\n"
                           "calc_exec\n")
                .arg(data)
                .toUtf8());
    f.close();
    Body body(nullptr, 1);
    // callBatchCheckEnd is what a waiting batch hears; the setup's own calculation must finish
    // without emitting it.
    QSignalSpy toBatch(&body, &Body::callBatchCheckEnd);
    QSignalSpy finished(&body, &Body::calcFinished);
    body.loadSetup(file);
    // The calculation runs after loadSetup returns, so the test waits for calcFinished.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(toBatch.count(), 0);
}

// A setup that cannot be written whole is not written: the one saved before
// stays as it was, no temporary file is left, and a warning says so.
void TestSetupFile::saveWholeOrNothing()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("kept.cfg");
    Body b(nullptr, 1);
    b.batchExCmd(BatchCmd::parse("ct_cor 12.5"));
    b.saveSetup(file);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    f.close();
    QVERIFY(saved.contains("\nct_cor                   12.5\n"));
    // The first file must be longer than the limit used below, or a cut-off write could not be
    // told from a whole one.
    QVERIFY(saved.size() > 256);

    b.batchExCmd(BatchCmd::parse("ct_cor 99"));
    // The warning names the file and ends with a reason in parentheses.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Setup not saved: Can not write file : "
                                            + QRegularExpression::escape(file) + " \\(.+\\)$"));
    {
        // As a full disk would: no write beyond 256 bytes.
        FileSizeLimit full(256);
        b.saveSetup(file);
    }
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), saved);
    // Only the old file is left in the folder, so no partial or temporary file remains beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.cfg"});
}

void TestSetupFile::oneDialogOverTheWindow()
{
    Body b(nullptr, 1);
    b.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b));
    // Collects every visible file dialog among the top-level widgets, wherever it was created.
    const auto shown = [] {
        QList<QFileDialog *> dialogs;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                dialogs << d;
        return dialogs;
    };
    // Saving, then loading: the one dialog, over the main window, each time.
    QTest::mouseClick(child<QPushButton>(b, "SaveSetup"), Qt::LeftButton);
    QCOMPARE(shown().size(), 1);
    QFileDialog *dialog = shown().first();
    QCOMPARE(dialog->parentWidget(), &b);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    // Loading reuses the same dialog, switched to open mode, instead of adding a second one.
    QTest::mouseClick(child<QPushButton>(b, "LoadSetup"), Qt::LeftButton);
    QCOMPARE(shown(), QList<QFileDialog *>{dialog});
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
    // A second click on Load Setup while the dialog is open still leaves exactly that one.
    QTest::mouseClick(child<QPushButton>(b, "LoadSetup"), Qt::LeftButton);
    QCOMPARE(shown(), QList<QFileDialog *>{dialog});
}

void TestSetupFile::textValues_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("readBack");

    // Values that a naive writer or reader would spoil: quotes, hash signs, apostrophes,
    // backslashes (also at the end), blanks around the text, a tab, non-ASCII letters and the
    // empty text. Each is expected back unchanged.
    const QStringList values{"slice",
                             "run 2",
                             "a\"b c",
                             "a\"b",
                             "\"quoted\"",
                             "\"",
                             "run#2",
                             "x # y",
                             "#",
                             "it's",
                             "it's #1",
                             "'",
                             "back\\slash",
                             "C:\\data dir\\",
                             "\\\"",
                             "\\",
                             "  blanks around  ",
                             "tab\there",
                             QString::fromUtf8("r\xc3\xa9sultats \xe2\x9c\x93"),
                             ""};
    for (const QString &v : values)
        QTest::newRow(qPrintable(QStringLiteral("[%1]").arg(v))) << v << v;
    // Cannot be one line: written empty, with a warning.
    QTest::newRow("line break") << "a\nquit"
                                << "";
}

// A text value reads back whole through "Load Setup", through the same file
// run as a batch, and through the file included in the configuration.
void TestSetupFile::textValues()
{
    QFETCH(QString, value);
    QFETCH(QString, readBack);
    const QString file = m_dir.filePath("values.cfg");
    const auto dataDir = [](Body &b) { return child<SelectAFile>(b, "SelectDataSaveDir"); };
    const auto setFields = [&](Body &b, const QString &name, const QString &tag) {
        child<QLineEdit>(*dataDir(b), "Name")->setText(name);
        child<QLineEdit>(*dataDir(b), "AddTag")->setText(tag);
    };
    // Both fields hold the value, the tag after "t ".
    const auto fieldsRead = [&](Body &b) {
        QCOMPARE(dataDir(b)->name(), readBack);
        // The tag was set to "t " plus the value; in the line-break row both fields come back
        // empty.
        QCOMPARE(dataDir(b)->tag(), readBack == value ? QStringLiteral("t ") + value : readBack);
    };
    {
        Body a(nullptr, 1);
        setFields(a, value, QStringLiteral("t ") + value);
        // In the line-break row, saving warns once per field, with the break shown as \n.
        if (readBack != value) {
            const QString shown = QString(value).replace('\n', "\\n");
            const QString warning = "A setup value holds a line break, written empty: ";
            QTest::ignoreMessage(QtWarningMsg, qPrintable(warning + shown));
            QTest::ignoreMessage(QtWarningMsg, qPrintable(warning + "t " + shown));
        }
        a.saveSetup(file);
    }

    Body loaded(nullptr, 1);
    // The fields start as "old", so a value that was not read back would show as "old" instead of
    // passing unnoticed.
    setFields(loaded, "old", "old");
    loaded.loadSetup(file);
    fieldsRead(loaded);

    Body batch(nullptr, 1);
    setFields(batch, "old", "old");
    QSignalSpy ended(&batch, &Body::batchEnded);
    // The same file run as a batch; batchEnded is awaited because the batch runs from the event
    // loop.
    batch.batchLoad(file);
    batch.batchExec();
    QVERIFY(ended.wait(30000));
    fieldsRead(batch);

    QFile cfg(m_dir.filePath("include.cfg"));
    QVERIFY(cfg.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The configuration sets both fields to "old" first, then includes the setup file, whose later
    // lines must override them.
    cfg.write(("auto_save_data_name old\nauto_save_data_tag old\nINCLUDE " + file + "\n").toUtf8());
    cfg.close();
    configStore().clear();
    QVERIFY(configStore().readConfigFile(cfg.fileName()));
    // The window takes the configuration when it is built; clearing the store right after keeps
    // the entries from reaching later rows and tests, and the check still passes because the
    // values were already read.
    Body configured(nullptr, 1);
    configStore().clear();
    fieldsRead(configured);
}

// As in a batch, a setup file's lines after "quit" are not run, and the
// program ends once the event loop runs.
void TestSetupFile::linesAfterQuit()
{
    const QString file = m_dir.filePath("quit.cfg");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The line after quit would change the centre of rotation to 34 if it ran.
    f.write("ct_cor 12\nquit\nct_cor 34\n");
    f.close();
    Body b(nullptr, 1);
    QSignalSpy finishing(&b, &Body::finishing);
    QSignalSpy done(&b, &Body::callBatchCheckEnd);
    b.loadSetup(file);
    // Loading has run the first line by the time loadSetup returns, and the value is still 12, so
    // nothing after quit ran.
    QCOMPARE(child<QLineEdit>(b, "Cor")->text(), QString("12"));
    // A setup's lines are no batch's commands: none reports completion.
    QCOMPARE(done.count(), 0);
    // finishing comes only once the event loop runs, which the spy's wait provides; exactly one is
    // emitted.
    QVERIFY(finishing.wait(10000));
    QCOMPARE(finishing.count(), 1);
}

void TestSetupFile::i0FilesRoundTrip_data()
{
    QTest::addColumn<QStringList>("patterns"); // how the I0 files are chosen
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("line"); // the value written, %1 the folder

    // The folder holds the projections, BG and the I0 files of the series.
    QTest::newRow("I0 files beside the projections")
        << QStringList{"I0-7*.img"}
        << QStringList{"I0-7_1keV-0001.img", "I0-7_2keV-0001.img", "I0-7_3keV-0001.img"}
        << "%1 I0-7_*keV-0001.img";
    QTest::newRow("two of them, by name") << QStringList{"I0-7_1keV-0001.img", "I0-7_3keV-0001.img"}
                                          << QStringList{"I0-7_1keV-0001.img", "I0-7_3keV-0001.img"}
                                          << "%1 I0-7_1keV-0001.img I0-7_3keV-0001.img";
    // A single file is saved by name with a trailing "*".
    QTest::newRow("one") << QStringList{"I0-7_2keV-0001.img"} << QStringList{"I0-7_2keV-0001.img"}
                         << "%1 I0-7_2keV-0001.img*";
    QTest::newRow("a name with wildcard characters")
        << QStringList{"I0-[[]a][*].img"} << QStringList{"I0-[a]*.img"} << "%1 I0-[[]a][*].img*";
    // "*" lists every file in the folder, BG and projections included, and is saved as "*.img".
    QTest::newRow("every file of the folder")
        << QStringList{"*"}
        << QStringList{"BG-0001.img",        "I0-7_1keV-0001.img", "I0-7_2keV-0001.img",
                       "I0-7_3keV-0001.img", "I0-[a]*.img",        "I0-[a]b.img",
                       "s-7_1keV-0001.img",  "s-7_1keV-0002.img"}
        << "%1 *.img";
}

// "Save Setup" writes the I0 files chosen, so that "Load Setup" lists the
// same ones: never the BG image or the projections beside them.
void TestSetupFile::i0FilesRoundTrip()
{
    QFETCH(QStringList, patterns);
    QFETCH(QStringList, chosen);
    QFETCH(QString, line);
    QTemporaryDir dir;
    // Opening each QFile for writing creates it empty; it is closed when f leaves scope at the end
    // of each pass.
    for (const char *name :
         {"BG-0001.img", "I0-7_1keV-0001.img", "I0-7_2keV-0001.img", "I0-7_3keV-0001.img",
          "I0-[a]*.img", "I0-[a]b.img", "s-7_1keV-0001.img", "s-7_1keV-0002.img"}) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QStringList expected;
    for (const QString &name : chosen)
        expected << QDir(dir.path()).filePath(name);
    const auto listed = [](Body &b) {
        auto *list = child<SelectDataFiles>(b, "SelI0Files");
        QStringList files;
        for (int i = 0; i < list->count(); ++i)
            files << list->fileName(i);
        return files;
    };
    const QString file = dir.filePath("setup.cfg");
    {
        Body a(nullptr, 2);
        // The folder goes in setup text form, so a temporary path holding blanks still parses as
        // one argument.
        a.batchExCmd(BatchCmd::parse(QStringLiteral("seq_exec_select_i0 %1 %2")
                                         .arg(setupText(dir.path()), patterns.join(' '))));
        QCOMPARE(listed(a), expected);
        a.saveSetup(file);
    }
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(saved.readAll());
    // The saved file must hold the padded line exactly as setupLine shapes it, with the folder in
    // place of %1.
    QVERIFY2(text.contains(setupLine("seq_exec_select_i0", line.arg(setupText(dir.path())))),
             qPrintable(text));
    Body b(nullptr, 2);
    b.loadSetup(file);
    QCOMPARE(listed(b), expected);
    // One energy is taken for each I0 file listed.
    QCOMPARE(b.i0Energies().size(), expected.size());
}

QTEST_MAIN(TestSetupFile)
#include "tst_bodysetup.moc"
