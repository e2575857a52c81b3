/*
 * Drives the main window's command dispatcher with batch and configuration lines, then checks the
 * widgets, signals, calculation conditions and saved files that result. Most tests build a Body in
 * the process and send lines through run(), which parses each line with BatchCmd::parse and hands
 * it to batchExCmd. They then read back line edits, radio buttons, combo boxes or the calc
 * controller's conditions, and they observe completion through callBatchCheckEnd and the other
 * Body signals. A few tests write batch files into the shared temporary directory and start the
 * program as a separate process through runHeadless, then inspect its stderr and the data files it
 * saved. Configuration-driven tests fill configStore before a Body is built and clear it right
 * after, because the Body acts on the stored lines while it is constructed.
 */
#include "mainwindow/body.h"

#include "automation/batchcmd.h"
#include "automation/commandtable.h"
#include "automation/keywords.h"
#include "common/configstore.h"
#include "common/sessionreport.h"
#include "dataselect/selectafile.h"
#include "dataselect/selectdatafiles.h"
#include "display/colorbar.h"
#include "display/seekctrl.h"
#include "imagedata/imgdatas.h"
#include "recon/calccontroller.h"
#include "recon/corpreviewwindow.h"
#include "recon/ctcalc.h"
#include "recon/ctcalc2ui.h"
#include "recon/ctdisp.h"
#include "recon/procctrl.h"
#include "recon/rampfilter.h"
#include "recon/sinogram.h"
#include "tests/generatedset.h"
#include "tests/headless.h"
#include "tests/truthslice.h"
#include "tests/widgettest.h"
#include "tools/ctdatagen.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <algorithm>
#include <cmath>

// Registers RampFilter with the meta-type system, so a QTest data column of that type can hold it
// and QFETCH can read it back in filterKeyword.
Q_DECLARE_METATYPE(RampFilter)

// The command language through the window's dispatcher, as batch files and
// configuration lines drive it.
class TestWindowCommands : public QObject
{
    Q_OBJECT

private:
    // Sends one line to the dispatcher as the batch engine does.
    void run(Body &body, const QString &line) { body.batchExCmd(BatchCmd::parse(line)); }
    // Runs the program with no display at all on a batch file of `lines`,
    // which ends it; what it wrote to stderr.
    void runHeadless(const QString &name, const QByteArray &lines, QByteArray &err);
    // Holds every generated set, batch file and output folder of all test functions, each under
    // its own subfolder or file name so tests do not overwrite each other's data; QTemporaryDir
    // removes the folder when the test object is destroyed.
    QTemporaryDir m_dir;

private slots:
    // Each slot ending in _data fills the QTest table for the slot of the same name, and that slot
    // then runs once per row.
    void arguments_data();
    void arguments();
    void settings_data();
    void settings();
    void seekClamped_data();
    void seekClamped();
    void radioButtons();
    void filterKeyword_data();
    void filterKeyword();
    void algorithmKeyword_data();
    void algorithmKeyword();
    void ringKeyword_data();
    void ringKeyword();
    void corPreview();
    void unknownLinesCompleteAtOnce();
    void loadingCompletesWhenLoaded();
    void calcExecFromConfiguration();
    void headlessBatchRun();
    void headlessRegions();
    void numbersThatDoNotParse_data();
    void numbersThatDoNotParse();
    void showCt2Index_data();
    void showCt2Index();
    void colourScaleInAnyOrder_data();
    void colourScaleInAnyOrder();
    void refusedCommandFailsAndBatchGoesOn_data();
    void refusedCommandFailsAndBatchGoesOn();
    void axisChangedAfterLoadInBatchRun();
    void batchThroughWindow_data();
    void batchThroughWindow();
    void quitInConfiguration();
    void everyKeywordOfTheTable();
};

// Writes the batch into m_dir, truncating any earlier file of the same name, and runs the binary
// with the headless environment and m_dir as its working directory. Relative outputs therefore
// land in the temporary folder. A failing QVERIFY here returns only from this helper, so callers
// check QTest::currentTestFailed before going on.
void TestWindowCommands::runHeadless(const QString &name, const QByteArray &lines, QByteArray &err)
{
    QFile batch(m_dir.filePath(name));
    QVERIFY(batch.open(QIODevice::WriteOnly | QIODevice::Truncate));
    batch.write(lines);
    batch.close();
    QProcess proc;
    proc.setProcessEnvironment(headlessEnvironment());
    proc.setWorkingDirectory(m_dir.path());
    proc.start(QORM2_BINARY, {"-nw", "-b", batch.fileName(), "-x"});
    // Allows the child process at most 60 seconds; on a timeout the helper returns with err left
    // unset.
    QVERIFY(proc.waitForFinished(60000));
    // Stderr is read before the exit checks so that a non-zero exit code can print it as the
    // failure text, and callers can search it for warnings.
    err = proc.readAllStandardError();
    QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
    QVERIFY2(proc.exitCode() == 0, err.constData());
}

// Each row gives an argument text and its expected reading as a flag, an integer and a real. "2.5"
// reads as 2.5 but as integer 0 and flag false, so argInt does not truncate a real. Text and the
// empty string read as zero in all three forms, and a leading zero ("01") still reads as 1.
void TestWindowCommands::arguments_data()
{
    QTest::addColumn<QString>("arg");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<int>("integer");
    QTest::addColumn<double>("real");
    QTest::newRow("1") << "1" << true << 1 << 1.0;
    QTest::newRow("0") << "0" << false << 0 << 0.0;
    QTest::newRow("text") << "abc" << false << 0 << 0.0;
    QTest::newRow("real") << "2.5" << false << 0 << 2.5;
    QTest::newRow("empty") << "" << false << 0 << 0.0;
    QTest::newRow("01 is 1") << "01" << true << 1 << 1.0;
}

void TestWindowCommands::arguments()
{
    QFETCH(QString, arg);
    QFETCH(bool, flag);
    QFETCH(int, integer);
    QFETCH(double, real);
    const QStringList args{arg};
    // In every row the flag is true exactly where the integer reading is 1.
    QCOMPARE(argFlag(args, 0), flag);
    QCOMPARE(argInt(args, 0), integer);
    QCOMPARE(argReal(args, 0), real);
    // A missing argument is the empty string.
    QCOMPARE(argText(args, 3), QString());
    QVERIFY(!argFlag(args, 3));
}

// Each row holds a command line, the objectName of the QLineEdit that should show the value, and
// the text it should show. Both ct_angle_origin and ct_angle_offset write the same AngleOriginDeg
// field. The colour minimum is shown rounded to six significant digits, so 0.00012345678 becomes
// 0.000123457, while "2e3" is kept as typed. The quoted path keeps its space and loses its quotes.
void TestWindowCommands::settings_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("text");
    QTest::newRow("capital keyword") << "CT_COR 123.5"
                                     << "Cor"
                                     << "123.5";
    QTest::newRow("slice") << "ct_proc_slice 12"
                           << "SliceNo"
                           << "12";
    QTest::newRow("slice from") << "ct_slice_from 3"
                                << "SliceFrom"
                                << "3";
    QTest::newRow("slice to") << "ct_slice_to 44"
                              << "SliceTo"
                              << "44";
    QTest::newRow("angle origin") << "ct_angle_origin 12.5"
                                  << "AngleOriginDeg"
                                  << "12.5";
    QTest::newRow("angle offset") << "ct_angle_offset -3"
                                  << "AngleOriginDeg"
                                  << "-3";
    QTest::newRow("range") << "ct_dataset_range 360"
                           << "DataSetRangeDeg"
                           << "360";
    QTest::newRow("colour min") << "fix_color_min 0.00012345678"
                                << "ColorMin"
                                << "0.000123457";
    QTest::newRow("upper limit") << "auto_save_data_upper_limit 2e3"
                                 << "DataUpperLimit"
                                 << "2e3";
    QTest::newRow("quoted path") << "auto_save_data_path \"/tmp/a b\""
                                 << "FilePath"
                                 << "/tmp/a b";
}

// A fresh Body per row keeps earlier rows from leaking values in. A setting line must complete at
// once, so exactly one callBatchCheckEnd has fired by the time run() returns.
void TestWindowCommands::settings()
{
    QFETCH(QString, line);
    QFETCH(QString, widget);
    QFETCH(QString, text);
    Body body(nullptr, 1);
    // The spy is attached before the line is sent; a completion signal emitted inside batchExCmd
    // would otherwise be missed.
    QSignalSpy done(&body, &Body::callBatchCheckEnd);
    run(body, line);
    QCOMPARE(done.count(), 1);
    // The save path is the data save selector's field.
    QWidget *scope = widget == "FilePath" ? body.findChild<QWidget *>("SelectDataSaveDir")
                                          : static_cast<QWidget *>(&body);
    QCOMPARE(child<QLineEdit>(*scope, qPrintable(widget))->text(), text);
}

// Each row holds the requested seek index and the index expected after clamping to the range 0..2:
// 99 becomes 2 and -4 becomes 0.
void TestWindowCommands::seekClamped_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("shown");
    QTest::newRow("inside") << 1 << 1;
    QTest::newRow("above the maximum") << 99 << 2;
    QTest::newRow("negative") << -4 << 0;
}

// Both the SeekCtrl's own index and its Index spin box are compared, so the clamp must reach the
// control and its widget alike.
void TestWindowCommands::seekClamped()
{
    QFETCH(int, index);
    QFETCH(int, shown);
    Body body(nullptr, 1);
    auto *seek = child<SeekCtrl>(body, "seekCtrl");
    seek->setMaximum(2);
    run(body, QStringLiteral("images_seek %1").arg(index));
    QCOMPARE(seek->index(), shown);
    QCOMPARE(seek->Index->value(), shown);
}

// Checks that a radio keyword with argument 0 does not switch away from the current choice. For
// the rotation axis, rotAxUpdated fires only on a real change. "ct_rot_ax_is_h 0" after
// "ct_rot_ax_is_v 1" leaves the axis vertical with one signal, and "ct_rot_ax_is_h 1" makes it
// horizontal with a second signal.
void TestWindowCommands::radioButtons()
{
    Body body(nullptr, 1);
    auto *ct1 = child<QRadioButton>(body, "SelectCt1");
    run(body, "calc_ct1 0");
    QVERIFY(ct1->isChecked());
    run(body, "calc_ct2 1");
    QVERIFY(child<QRadioButton>(body, "SelectCt2")->isChecked());
    auto *proc = child<ProcCtrl>(body, "procCtrl");
    QSignalSpy axis(proc, &ProcCtrl::rotAxUpdated);
    run(body, "ct_rot_ax_is_v 1");
    QVERIFY(proc->rotAxIsV());
    run(body, "ct_rot_ax_is_h 0");
    QVERIFY(proc->rotAxIsV());
    QCOMPARE(axis.count(), 1);
    run(body, "ct_rot_ax_is_h 1");
    QVERIFY(!proc->rotAxIsV());
    QCOMPARE(axis.count(), 2);
}

// Filter names match in any case ("CT_Filter Shepp-Logan", "UNPADDED"). An unknown or missing name
// leaves the filter at Cosine, the value the test sets first. It also logs the refusal text with
// the rejected word in place of %1, or an empty pair of quotes when the word is missing.
void TestWindowCommands::filterKeyword_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<RampFilter>("window");
    QTest::addColumn<QString>("message");
    using W = RampFilter;
    QTest::newRow("hann") << "ct_filter hann" << W::Hann << "";
    QTest::newRow("any case") << "CT_Filter Shepp-Logan" << W::SheppLogan << "";
    QTest::newRow("ramp") << "ct_filter ramp" << W::Ramp << "";
    QTest::newRow("unpadded") << "ct_filter UNPADDED" << W::Unpadded << "";
    const QString refused = "ct_filter: unknown filter \"%1\" (one of ramp, shepp-logan, cosine, "
                            "hamming, hann, unpadded); the filter stays cosine";
    QTest::newRow("unknown") << "ct_filter gauss" << W::Cosine << refused.arg("gauss");
    QTest::newRow("missing") << "ct_filter" << W::Cosine << refused.arg("");
}

// The choice reaches the run's conditions when the calculation starts.
void TestWindowCommands::filterKeyword()
{
    QFETCH(QString, line);
    QFETCH(RampFilter, window);
    QFETCH(QString, message);
    Body body(nullptr, 1);
    auto *proc = child<ProcCtrl>(body, "procCtrl");
    proc->setFilterWindow(RampFilter::Cosine);
    if (!message.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(message));
    run(body, line);
    QCOMPARE(proc->rampFilter(), window);
    run(body, "calc_exec");
    QTRY_COMPARE(body.calcController()->conds().rampFilter, window);
}

// Algorithm names match in any case. "art" and a missing name are refused with a warning and leave
// the algorithm at Gridrec, the value the test sets before the line.
void TestWindowCommands::algorithmKeyword_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("algorithm");
    QTest::addColumn<QString>("message");
    QTest::newRow("gridrec") << "ct_algorithm gridrec" << int(ReconAlgorithm::Gridrec) << "";
    QTest::newRow("any case") << "CT_Algorithm FBP" << int(ReconAlgorithm::Fbp) << "";
    const QString refused = "ct_algorithm: unknown algorithm \"%1\" (one of fbp, gridrec); the "
                            "algorithm stays gridrec";
    QTest::newRow("unknown") << "ct_algorithm art" << int(ReconAlgorithm::Gridrec)
                             << refused.arg("art");
    QTest::newRow("missing") << "ct_algorithm" << int(ReconAlgorithm::Gridrec) << refused.arg("");
}

// The choice reaches the panel's "Algorithm" box and the run's conditions.
void TestWindowCommands::algorithmKeyword()
{
    QFETCH(QString, line);
    QFETCH(int, algorithm);
    QFETCH(QString, message);
    Body body(nullptr, 1);
    auto *proc = child<ProcCtrl>(body, "procCtrl");
    QCOMPARE(proc->algorithm(), ReconAlgorithm::Fbp);
    proc->setAlgorithm(ReconAlgorithm::Gridrec);
    if (!message.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(message));
    run(body, line);
    QCOMPARE(int(proc->algorithm()), algorithm);
    auto *box = proc->findChild<QComboBox *>("Algorithm");
    QVERIFY(box);
    QCOMPARE(box->currentData().toString(), reconAlgorithmName(ReconAlgorithm(algorithm)));
    run(body, "calc_exec");
    QTRY_COMPARE(int(body.calcController()->conds().algorithm), algorithm);
}

// Covers default and explicit ring-removal strengths. Without a number, sorting takes strength 11
// and profile 13. A trailing word that is not a number ("abc") is dropped silently and the default
// is used, with no warning. "none" ends at strength 0 even when 4 is given. Unknown and missing
// methods keep the WaveletFft, 7 setting the test makes first, and warn.
void TestWindowCommands::ringKeyword_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("method");
    QTest::addColumn<double>("strength");
    QTest::addColumn<QString>("message");
    QTest::newRow("sorting, default")
        << "ct_ring_removal sorting" << int(RingMethod::Sorting) << 11.0 << "";
    QTest::newRow("any case, strength")
        << "CT_RING_REMOVAL Wavelet-FFT 3.5" << int(RingMethod::WaveletFft) << 3.5 << "";
    QTest::newRow("none") << "ct_ring_removal NONE 4" << int(RingMethod::None) << 0.0 << "";
    QTest::newRow("profile, default")
        << "ct_ring_removal profile" << int(RingMethod::Profile) << 13.0 << "";
    QTest::newRow("no number") << "ct_ring_removal sorting abc" << int(RingMethod::Sorting) << 11.0
                               << "";
    const QString refused = "ct_ring_removal: unknown method \"%1\" (one of none, sorting, "
                            "wavelet-fft, profile); ring removal stays wavelet-fft";
    QTest::newRow("unknown") << "ct_ring_removal median 5" << int(RingMethod::WaveletFft) << 7.0
                             << refused.arg("median");
    QTest::newRow("missing") << "ct_ring_removal" << int(RingMethod::WaveletFft) << 7.0
                             << refused.arg("");
}

// The choice shows on the panel and reaches the run's conditions.
void TestWindowCommands::ringKeyword()
{
    QFETCH(QString, line);
    QFETCH(int, method);
    QFETCH(double, strength);
    QFETCH(QString, message);
    Body body(nullptr, 1);
    auto *proc = child<ProcCtrl>(body, "procCtrl");
    proc->setRingRemoval({RingMethod::WaveletFft, 7});
    if (!message.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(message));
    run(body, line);
    QCOMPARE(int(proc->ringRemoval().method), method);
    QCOMPARE(proc->ringRemoval().strength, strength);
    QCOMPARE(child<QComboBox>(*proc, "Rings")->currentData().toString(),
             ringMethodName(RingMethod(method)));
    run(body, "calc_exec");
    QTRY_COMPARE(int(body.calcController()->conds().ringRemoval.method), method);
    QCOMPARE(body.calcController()->conds().ringRemoval.strength, strength);
}

// "Preview" on a set with a known axis: the strip is made on the engines,
// its best slice is at the axis, a click takes a slice's CoR, "Calc" stops
// a strip under way.
void TestWindowCommands::corPreview()
{
    // The generated set is 160 pixels wide, 4 rows high, with 180 projections and a CoR offset of
    // 0.5. axisPosition(o) later gives the true axis that the preview's best slice must hit.
    CtGenOptions o;
    o.outDir = m_dir.filePath("preview");
    o.width = 160;
    o.height = 4;
    o.projections = 180;
    o.corOffset = 0.5;
    o.pixelType = 4;
    o.threads = 2;
    QVERIFY(generateCtData(o, nullptr));
    // The load completes asynchronously, so the test waits for finishedLoadingCTFiles before the
    // i0, background and axis lines that need loaded images.
    Body body(nullptr, 2);
    QSignalSpy loaded(&body, &Body::finishedLoadingCTFiles);
    run(body, QStringLiteral("images_load %1 sample-*.img").arg(o.outDir));
    QTRY_COMPARE(loaded.count(), 1);
    run(body, "i0_load " + QDir(o.outDir).filePath("I0-7_112keV-0001.img"));
    run(body, "bg_load " + QDir(o.outDir).filePath("BG-0001.img"));
    run(body, "ct_rot_ax_is_v 1");
    run(body, "ct_proc_slice 2");
    run(body, "ct_cor 81");
    run(body, "ct_dataset_range 180");
    auto *proc = child<ProcCtrl>(body, "procCtrl");
    QCOMPARE(proc->cor(), 81.0);

    Sinogram *sino = body.sinogram();
    // With K = 5 and step 0.5 the strip holds 2*5+1 = 11 trial CoRs around the current 81, from 81
    // - 5*0.5 = 78.5 up to 83.5, which the counts and the front value below confirm.
    child<QLineEdit>(*sino, "PreviewK")->setText("5");
    child<QLineEdit>(*sino, "PreviewStep")->setText("0.5");
    child<QPushButton>(*sino, "Preview")->click();
    // The click starts the calculation before it returns, so isCalculating is already true; the
    // strip itself is computed in the background for up to 60 seconds.
    QVERIFY(body.calcController()->isCalculating());
    CorPreviewWindow *w = body.corPreviewWindow();
    QVERIFY(w);
    QTRY_VERIFY_WITH_TIMEOUT(!body.calcController()->isCalculating(), 60000);
    const CorPreview &p = w->preview();
    QCOMPARE(p.count(), 11);
    QCOMPARE(p.done(), 11);
    QCOMPARE(p.cors().front(), 78.5);
    QCOMPARE(p.cors()[size_t(p.bestIndex())], axisPosition(o));
    // Nothing of a preview is listed as a run's result.
    QCOMPARE(body.ctDisp()->getQImages().size(), 0);
    // Trial slices by gridding, whatever the panel's choice for runs.
    QCOMPARE(proc->algorithm(), ReconAlgorithm::Fbp);
    QCOMPARE(body.calcController()->conds().algorithm, ReconAlgorithm::Gridrec);

    // Resizing and fitting fixes the tile geometry, so tileRect gives stable click points;
    // chosenIndex -1 means no slice has been chosen yet.
    CorStrip *strip = w->strip();
    strip->resize(1100, 260);
    strip->fit();
    QCOMPARE(strip->chosenIndex(), -1);
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tileRect(3).center());
    QCOMPARE(proc->cor(), p.cors()[3]);
    // The clicked slice keeps a frame of its own, just outside its tile.
    QCOMPARE(strip->chosenIndex(), 3);
    // Grabs the strip and samples the column at the tile's centre x, 2 to 6 pixels above the tile,
    // for the frame colour (255, 220, 60). The negative check uses tile 2, or tile 4 when 2 is the
    // best, so the tile tested is never the best one.
    const auto framed = [&](int i) {
        const QImage shot = strip->grab().toImage();
        const QRect r = strip->tileRect(i);
        for (int y = r.top() - 6; y <= r.top() - 2; ++y)
            if (shot.pixelColor(r.center().x(), y) == QColor(255, 220, 60))
                return true;
        return false;
    };
    QVERIFY(framed(3));
    QVERIFY(!framed(p.bestIndex() == 2 ? 4 : 2));
    // A drag pans without choosing; a right click fits the strip again.
    const double before = proc->cor();
    // The move event is built by hand so that its buttons state carries the held left button.
    // Pressing at x 400 and releasing at x 300 is a 100-pixel drag, which moves the offset to 100
    // while the CoR and the chosen tile stay as they were.
    QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(400, 50));
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 50), strip->mapToGlobal(QPointF(300, 50)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &move);
    QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(300, 50));
    QCOMPARE(strip->offset(), 100.0);
    QCOMPARE(proc->cor(), before);
    QCOMPARE(strip->chosenIndex(), 3);
    // A right click fits the strip again, which puts the offset back to 0.
    QTest::mouseClick(strip, Qt::RightButton, {}, QPoint(300, 50));
    QCOMPARE(strip->offset(), 0.0);

    // Stopped by "Calc" like any run; back-projected when asked, by the
    // batch or in the window, whose choice follows the batch's.
    auto *choice = child<QComboBox>(*w, "PreviewAlgorithm");
    QCOMPARE(choice->currentText(), QStringLiteral("Gridrec"));
    run(body, "ct_preview_algorithm fbp");
    QCOMPARE(choice->currentText(), QStringLiteral("FBP"));
    child<QPushButton>(*sino, "Preview")->click();
    QVERIFY(body.calcController()->isCalculating());
    QCOMPARE(body.calcController()->conds().algorithm, ReconAlgorithm::Fbp);
    child<QPushButton>(body, "CalcCT")->click();
    QVERIFY(!body.calcController()->isCalculating());
    QTest::qWait(200);
    QVERIFY(w->preview().done() < w->preview().count());
    // setCurrentIndex alone does not emit activated, which Qt emits only for user choices, so the
    // signal is emitted by hand for the window to take the choice as the user's.
    choice->setCurrentIndex(choice->findText(QStringLiteral("Gridrec")));
    emit choice->activated(choice->currentIndex());
    child<QPushButton>(*sino, "Preview")->click();
    QVERIFY(body.calcController()->isCalculating());
    QCOMPARE(body.calcController()->conds().algorithm, ReconAlgorithm::Gridrec);
    QCOMPARE(choice->currentText(), QStringLiteral("Gridrec"));
    child<QPushButton>(body, "CalcCT")->click();
    QVERIFY(!body.calcController()->isCalculating());
}

// An unknown keyword, an empty line and two lines the dispatcher does not act on must each
// complete at once: four lines give four completions, and the Cor field is untouched.
void TestWindowCommands::unknownLinesCompleteAtOnce()
{
    Body body(nullptr, 1);
    QSignalSpy done(&body, &Body::callBatchCheckEnd);
    const QString before = child<QLineEdit>(body, "Cor")->text();
    for (const QString &line :
         {QString("loop"), QString(""), QString("DataRoot /x"), QString("INCLUDE other.cfg")})
        run(body, line);
    QCOMPARE(done.count(), 4);
    QCOMPARE(child<QLineEdit>(body, "Cor")->text(), before);
}

void TestWindowCommands::loadingCompletesWhenLoaded()
{
    const QStringList files = generatedProjections(m_dir.filePath("load"), 24, 16, 6);
    // A multi-frame file beside the single ones: both patterns select.
    QVERIFY(QFile::copy(files.first(), m_dir.filePath("load/extra.his")));
    Body body(nullptr, 1);
    QSignalSpy done(&body, &Body::callBatchCheckEnd);
    QSignalSpy loaded(&body, &Body::finishedLoadingCTFiles);
    run(body, QStringLiteral("images_load %1 sample-*.img *.his").arg(m_dir.filePath("load")));
    // Complete only once the files are in.
    QCOMPARE(done.count(), 0);
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(body.imgDatas()->count(), 7);
}

// The configuration is read into configStore before the Body is built, and the Body runs it during
// construction. The store is cleared right after so later Bodies do not replay it. With no images
// loaded, the started calculation ends by itself, and because it came from the configuration it is
// not marked as started by a batch.
void TestWindowCommands::calcExecFromConfiguration()
{
    QFile cfg(m_dir.filePath("calc.cfg"));
    QVERIFY(cfg.open(QIODevice::WriteOnly));
    cfg.write("calc_ct2 1\ncalc_exec\n");
    cfg.close();
    configStore().clear();
    QVERIFY(configStore().readConfigFile(cfg.fileName()));
    Body body(nullptr, 1);
    configStore().clear();
    // Started while the window was built, with no data: it ends.
    QVERIFY(body.calcController()->state().calcCt2);
    QTRY_VERIFY(!body.calcController()->isCalculating());
    QVERIFY(!body.calcController()->state().startedByBatch);
}

// Each %1 in the batch text becomes the data folder and %2 the output folder, since QString::arg
// with two strings replaces every occurrence of each marker. The saved names join the data name
// "slice", "--" and the slice number in five digits, one file for each of slices 10, 11, 12 and
// 13.
void TestWindowCommands::headlessBatchRun()
{
    // The README's example: load a generated set, reconstruct a range with
    // auto-save, quit; no display at all.
    const QString data = m_dir.filePath("headless");
    generatedProjections(data, 24, 32, 12);
    const QString out = m_dir.filePath("headless-out");
    const QString lines = QStringLiteral("# reconstruct slices 10 to 13 and save them\n"
                                         "images_load %1 sample-*.img\n"
                                         "i0_load %1/I0-7_112keV-0001.img\n"
                                         "bg_load %1/BG-0001.img\n"
                                         "calc_ct2 1\n"
                                         "ct_auto_exec 1\n"
                                         "ct_slice_from 10\n"
                                         "ct_slice_to 13\n"
                                         "ct_threads 2\n"
                                         "auto_save_data 1\n"
                                         "auto_save_data_path %2\n"
                                         "auto_save_data_name slice\n"
                                         "auto_save_in_sub_folders 0\n"
                                         "calc_exec\n"
                                         "quit\n")
                              .arg(data, out);
    QByteArray err;
    runHeadless("run.bat", lines.toUtf8(), err);
    // runHeadless failed inside its own frame; returning here avoids reading an output folder that
    // was never written.
    if (QTest::currentTestFailed())
        return;
    QStringList saved = QDir(out).entryList({"*.dat"}, QDir::Files, QDir::Name);
    QCOMPARE(saved, (QStringList{"slice--00010.dat", "slice--00011.dat", "slice--00012.dat",
                                 "slice--00013.dat"}));
}

// The process runs inline here so that stderr can be searched for the refusal of the nan region.
// The saved slice then shows which calculation region was in force.
void TestWindowCommands::headlessRegions()
{
    // Regions the fields cannot hold exactly once made the panels set each
    // other for ever; one that is not finite is refused and the run goes on
    // with the last good one.
    const QString data = m_dir.filePath("regions");
    generatedProjections(data, 24, 32, 12);
    const QString out = m_dir.filePath("regions-out");
    QFile batch(m_dir.filePath("regions.bat"));
    QVERIFY(batch.open(QIODevice::WriteOnly));
    batch.write(QStringLiteral("images_load %1 sample-*.img\n"
                               "i0_load %1/I0-7_112keV-0001.img\n"
                               "bg_load %1/BG-0001.img\n"
                               "ct_set_disp_region 0.1234567 0.7654321 20.1234567 19.7654321\n"
                               "ct_set_calc_region 2 3 14 15\n"
                               "ct_set_calc_region nan 0 0 0\n"
                               "calc_ct2 1\n"
                               "ct_proc_slice 5\n"
                               "auto_save_data 1\n"
                               "auto_save_data_path %2\n"
                               "auto_save_data_name slice\n"
                               "auto_save_in_sub_folders 0\n"
                               "calc_exec\n"
                               "quit\n")
                    .arg(data, out)
                    .toUtf8());
    batch.close();
    QProcess proc;
    proc.setProcessEnvironment(headlessEnvironment());
    proc.setWorkingDirectory(m_dir.path());
    proc.start(QORM2_BINARY, {"-nw", "-b", batch.fileName(), "-x"});
    QVERIFY(proc.waitForFinished(60000));
    const QByteArray err = proc.readAllStandardError();
    QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
    QVERIFY2(proc.exitCode() == 0, err.constData());
    QVERIFY2(
        err.contains("Not a finite number: \"nan\" in the line \"ct_set_calc_region nan 0 0 0\""),
        err.constData());
    QFile saved(out + "/slice--00005.dat");
    QVERIFY2(saved.open(QIODevice::ReadOnly), qPrintable(saved.fileName()));
    // The region typed last: x 2 to 13, z 3 to 14, one line per pixel.
    const QList<QByteArray> lines = saved.readAll().split('\n');
    // The header gives the region with exclusive ends, so "2 3 14 15" is stored as 2, 3, 13, 14.
    // That covers 13 - 2 + 1 = 12 columns and 14 - 3 + 1 = 12 rows, 144 pixel lines, each
    // non-empty line not starting with '#'.
    QVERIFY(lines.contains("# sx,sy, ex,ey   : 2\t3\t13\t14"));
    qsizetype pixels = 0;
    for (const QByteArray &l : lines)
        pixels += !l.isEmpty() && !l.startsWith('#');
    QCOMPARE(pixels, qsizetype(12 * 12));
}

// Each row holds a good line, a bad line for the same setting, the field and its expected text.
// The bad lines cover a whole-number slot given 1e308 or 99999999999 (above 2147483647, the
// largest int), nan, text, a missing value, -inf for the colour minimum, and a bad second
// argument. "20.5 at 10" is how the recorded CoR field shows its value and its slice.
void TestWindowCommands::numbersThatDoNotParse_data()
{
    QTest::addColumn<QString>("good");
    QTest::addColumn<QString>("bad");
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("shown");
    QTest::newRow("integer too large") << "ct_proc_slice 12"
                                       << "ct_proc_slice 1e308"
                                       << "SliceNo"
                                       << "12";
    QTest::newRow("beyond an int") << "ct_slice_to 44"
                                   << "ct_slice_to 99999999999"
                                   << "SliceTo"
                                   << "44";
    QTest::newRow("nan") << "ct_cor 123.5"
                         << "ct_cor nan"
                         << "Cor"
                         << "123.5";
    QTest::newRow("text") << "ct_cor 123.5"
                          << "ct_cor abc"
                          << "Cor"
                          << "123.5";
    QTest::newRow("missing") << "ct_cor 123.5"
                             << "ct_cor"
                             << "Cor"
                             << "123.5";
    QTest::newRow("infinite") << "fix_color_min 0.5"
                              << "fix_color_min -inf"
                              << "ColorMin"
                              << "0.5";
    QTest::newRow("second of two") << "ct_recorded_cor_1 10 20.5"
                                   << "ct_recorded_cor_1 11 x"
                                   << "RecordedCoR1"
                                   << "20.5 at 10";
}

// The good line sets a known value first. The warning pattern accepts either "whole" or "finite"
// and matches the escaped bad line, so a regex character in a row cannot break the match.
void TestWindowCommands::numbersThatDoNotParse()
{
    QFETCH(QString, good);
    QFETCH(QString, bad);
    QFETCH(QString, widget);
    QFETCH(QString, shown);
    Body body(nullptr, 1);
    run(body, good);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Not a (whole|finite) number: .* in the line \""
                                            + QRegularExpression::escape(bad) + "\""));
    // The spy is created after the good line, so it counts only the bad line's completion.
    QSignalSpy done(&body, &Body::callBatchCheckEnd);
    run(body, bad);
    // The batch goes on; the setting keeps its value.
    QCOMPARE(done.count(), 1);
    QCOMPARE(child<QLineEdit>(body, qPrintable(widget))->text(), shown);
}

// "show_ct2 0" selects tab 5 of the images tab. Indexes that map outside the tabs, the two int
// extremes and -6, must leave the earlier tab showing; -1 in the tab column marks those rows.
void TestWindowCommands::showCt2Index_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("tab"); // -1: the tab shown before stays
    QTest::newRow("first") << "show_ct2 0" << 5;
    QTest::newRow("largest int") << "show_ct2 2147483647" << -1;
    QTest::newRow("smallest int") << "show_ct2 -2147483648" << -1;
    QTest::newRow("before the first tab") << "show_ct2 -6" << -1;
}

void TestWindowCommands::showCt2Index()
{
    QFETCH(QString, line);
    QFETCH(int, tab);
    Body body(nullptr, 1);
    // Tab 1 is selected first, so "stays" can be told apart from a reset to tab 0.
    body.imagesTab()->setCurrentIndex(1);
    run(body, line);
    QCOMPARE(body.imagesTab()->currentIndex(), tab < 0 ? 1 : tab);
}

// The fixed scale and the two limits are given in both orders, and once through a setup file,
// whose text must list the scale before the limits.
void TestWindowCommands::colourScaleInAnyOrder_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("viaSetupFile");
    const QStringList scale{"fix_color_scale 1"};
    const QStringList limits{"fix_color_min -0.5", "fix_color_max 2.5"};
    QTest::newRow("scale, then limits") << scale + limits << false;
    QTest::newRow("limits, then scale") << limits + scale << false;
    // A setup file writes the scale before the limits.
    QTest::newRow("setup file") << scale + limits << true;
}

// Every calculation panel's colour bar ends fixed at the last limits given.
void TestWindowCommands::colourScaleInAnyOrder()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, viaSetupFile);
    // The second argument 2 gives this Body engine panels beside the main calculation view; every
    // colour bar, main and per engine, is checked.
    Body body(nullptr, 2);
    if (viaSetupFile) {
        const QString file = m_dir.filePath("colour.cfg");
        {
            Body saved(nullptr, 1);
            for (const QString &line : lines)
                run(saved, line);
            saved.saveSetup(file);
        }
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY(text.indexOf("fix_color_scale") < text.indexOf("fix_color_min"));
        body.loadSetup(file);
    } else {
        for (const QString &line : lines)
            run(body, line);
    }
    QList<ColorBar *> bars{body.ctCalc()->DispCt->CBar};
    for (CtCalc2Ui *p : body.enginePanels())
        bars << p->DispCt->CBar;
    for (ColorBar *bar : bars) {
        QVERIFY(bar->isFixed());
        QCOMPARE(bar->minV, -0.5);
        QCOMPARE(bar->maxV, 2.5);
    }
}

// The data function generates the six images once, before any row runs. Each row holds batch lines
// ending in a command that is refused, and the warning that refusal must log. An empty selection
// for images_load keeps the six images loaded before.
void TestWindowCommands::refusedCommandFailsAndBatchGoesOn_data()
{
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("message");
    generatedProjections(m_dir.filePath("refused"), 24, 16, 6);
    const QString load =
        QStringLiteral("images_load %1 sample-*.img\n").arg(m_dir.filePath("refused"));
    QTest::newRow("calc_exec, data saved to no folder")
        << load + "calc_ct2 1\nauto_save_data 1\ncalc_exec\n"
        << "No folder is chosen for \"Auto Save Data\": the calculation does not start";
    QTest::newRow("calc_exec, images saved to no folder")
        << load + "auto_save_image 1\ncalc_exec\n"
        << "No folder is chosen for \"Auto Save Img\": the calculation does not start";
    QTest::newRow("images_load of nothing")
        << load + QStringLiteral("images_load %1 *.none\n").arg(m_dir.filePath("refused"))
        << "The new selection holds no file; the 6 image(s) loaded before stay";
}

// The batch is not left waiting: the refused command completes as failed
// (":ifng"), and the lines after it run.
void TestWindowCommands::refusedCommandFailsAndBatchGoesOn()
{
    QFETCH(QString, lines);
    QFETCH(QString, message);
    QFile batch(m_dir.filePath("refused.bat"));
    QVERIFY(batch.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // ":ifng ct_proc_slice 7" runs only when the line before it failed, and "ct_slice_from 4"
    // marks that the batch reached its end. Slice 7 shows the refused command completed as failed,
    // and slice-from 4 shows nothing stalled.
    batch.write((lines + ":ifng ct_proc_slice 7\nct_slice_from 4\n").toUtf8());
    batch.close();
    // The working directory is listed before the run so that any file a refused save writes there
    // would show up in the final comparison.
    const QStringList before = QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    Body body(nullptr, 1);
    auto *proc = child<ProcCtrl>(body, "procCtrl");
    QSignalSpy started(&body, &Body::startCt);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(message));
    body.batchLoad(batch.fileName());
    body.batchExec();
    // The batch runs on its own thread, so this polls for up to 10 seconds. After that, startCt
    // must never have fired, no calculation may be running, and the six images must still be
    // loaded and not held.
    QTRY_COMPARE_WITH_TIMEOUT(proc->sliceFrom(), 4, 10000);
    QCOMPARE(proc->sliceNo(), 7);
    QCOMPARE(started.count(), 0);
    QVERIFY(!body.calcController()->isCalculating());
    QVERIFY(!body.imgDatas()->isHeld());
    QCOMPARE(body.imgDatas()->count(), 6);
    // Nothing was written into the working directory.
    QCOMPARE(QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

// Loaded under the default horizontal axis, then the axis is made vertical
// by the batch: the run reconstructs the middle row of the images over the
// whole detector line, as if the load had ended under the vertical axis.
void TestWindowCommands::axisChangedAfterLoadInBatchRun()
{
    // The generated set is 128 pixels wide and 6 rows high, with a vertical axis and a truth slice
    // written for row 3. Row 3 is the middle one, 6 / 2, which the vertical-axis run reconstructs.
    CtGenOptions o;
    o.outDir = m_dir.filePath("axis");
    o.width = 128;
    o.height = 6;
    o.projections = 180;
    o.axisVertical = true;
    // The axis at 64, the CoR a vertical-axis load chooses (width / 2).
    o.corOffset = 0.5;
    o.truthSlices = {3};
    o.threads = 1;
    QString error;
    QVERIFY2(generateCtData(o, &error), qPrintable(error));
    const QString out = m_dir.filePath("axis-out");
    const QString lines = QStringLiteral("images_load %1 sample-*.img\n"
                                         "i0_load %1/I0-7_112keV-0001.img\n"
                                         "bg_load %1/BG-0001.img\n"
                                         "ct_rot_ax_is_v 1\n"
                                         "calc_ct2 1\n"
                                         "auto_save_data 1\n"
                                         "auto_save_data_path %2\n"
                                         "auto_save_in_sub_folders 0\n"
                                         "auto_save_data_offset 0\n"
                                         "calc_exec\n"
                                         "quit\n")
                              .arg(o.outDir, out);
    QByteArray err;
    runHeadless("axis.bat", lines.toUtf8(), err);
    if (QTest::currentTestFailed())
        return;
    // The sinogram was never made for a slice of the old axis.
    QVERIFY2(!err.contains("Slice outside the images"), err.constData());

    // Slice 3 (height / 2) with no name and no tag.
    QHash<QPair<int, int>, double> values;
    double endX = -1;
    // With no data name set and an offset of 0, the file is "-00003.dat". Its region runs from 0
    // to 127 with exclusive ends, so there are 127 positions per side, endX is 126 and there are
    // 127 * 127 = 16129 values.
    QVERIFY2(readCtData(QDir(out).filePath("-00003.dat"), values, endX), err.constData());
    // The region of a 128-pixel line: (0, 0) to (127, 127), ends exclusive.
    QCOMPARE(endX, 126.0);
    QCOMPARE(values.size(), 127 * 127);

    // The generator's true slice on the same 124 x 124 grid around the axis.
    const auto truth = readTruthSlice(QDir(o.outDir).filePath("truth-7_112keV-00003.txt"));
    const int n = int(truth.size());
    QCOMPARE(n, 124);
    // At least a quarter of the 124 x 124 truth grid, more than 3844 points, must be compared,
    // with a relative error under 0.1. Row and column 126, outside the result, must read exactly
    // 0; the lookup default of -1 catches a missing value.
    const TruthComparison c = compareWithTruth(values, truth);
    QVERIFY(c.truthMax > 0);
    QVERIFY(c.compared > n * n / 4);
    QVERIFY2(c.relativeError < 0.1, qPrintable(QString::number(c.relativeError)));
    // Beyond the 124 x 124 result the region reads 0.
    for (int i = 0; i < 127; ++i) {
        QCOMPARE(values.value({126, i}, -1), 0.0);
        QCOMPARE(values.value({i, 126}, -1), 0.0);
    }
}

// Each row holds batch text, the data save name expected afterwards (empty when no conditional
// line ran) and how many runs were not started. Inside quotes, \" stays a quote and # is kept as
// text. A condition looks only at the command just before it, so images_clear between calc_exec
// and :ifng leaves :ifng without a failure to act on.
void TestWindowCommands::batchThroughWindow_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("name"); // the data save name afterwards
    QTest::addColumn<int>("notStarted");

    QTest::newRow("a condition keeps a quoted argument")
        << QByteArray("auto_save_data_name x\n:ifok auto_save_data_name \"a b \\\"c\\\" # d\"\n")
        << "a b \"c\" # d" << 0;
    QTest::newRow("a run not started is a failed result")
        << QByteArray("calc_exec\n:ifng auto_save_data_name \"not started\"\n") << "not started"
        << 1;
    QTest::newRow("and no good one")
        << QByteArray("calc_exec\n:ifok auto_save_data_name started\n") << "" << 1;
    QTest::newRow("the next command resets it")
        << QByteArray("calc_exec\nimages_clear\n:ifng auto_save_data_name failed\n") << "" << 1;
}

// A batch file through the window's own batch thread and dispatcher.
void TestWindowCommands::batchThroughWindow()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, name);
    QFETCH(int, notStarted);
    QFile batch(m_dir.filePath("window.bat"));
    QVERIFY(batch.open(QIODevice::WriteOnly | QIODevice::Truncate));
    batch.write(text);
    batch.close();
    Body body(nullptr, 1);
    QSignalSpy ended(&body, &Body::batchEnded);
    QSignalSpy failures(&body, &Body::failuresUpdated);
    for (int i = 0; i < notStarted; ++i)
        QTest::ignoreMessage(QtWarningMsg, "No images are loaded; the calculation is not started");
    body.batchLoad(batch.fileName());
    body.batchExec();
    QVERIFY(ended.wait(30000));
    QCOMPARE(child<SelectAFile>(body, "SelectDataSaveDir")->name(), name);
    QCOMPARE(body.sessionReport()->count(SessionReport::RunNotStarted), notStarted);
    QCOMPARE(body.sessionReport()->exitCode(), notStarted ? int(SessionReport::RunNotStarted) : 0);
    QCOMPARE(failures.count(), notStarted);
    QVERIFY(!body.calcController()->isCalculating());
}

// "quit" in the configuration ends the program once what the lines before
// it started has ended; the lines after it do not run.
void TestWindowCommands::quitInConfiguration()
{
    QFile cfg(m_dir.filePath("quit.cfg"));
    QVERIFY(cfg.open(QIODevice::WriteOnly));
    cfg.write("ct_cor 12\ncalc_exec\nquit\nct_cor 34\n");
    cfg.close();
    configStore().clear();
    QVERIFY(configStore().readConfigFile(cfg.fileName()));
    QTest::ignoreMessage(QtWarningMsg, "No images are loaded; the calculation is not started");
    Body body(nullptr, 1);
    configStore().clear();
    QSignalSpy finishing(&body, &Body::finishing);
    QSignalSpy batchLoad(&body, &Body::callBatchLoad);
    QCOMPARE(child<QLineEdit>(body, "Cor")->text(), QString("12"));
    QCOMPARE(finishing.count(), 0);
    QVERIFY(finishing.wait(10000));
    QCOMPARE(finishing.count(), 1);
    // No batch runs after it, and no command.
    body.batchLoad(cfg.fileName());
    QCOMPARE(batchLoad.count(), 0);
    run(body, "ct_cor 56");
    QCOMPARE(child<QLineEdit>(body, "Cor")->text(), QString("12"));
    QCOMPARE(body.sessionReport()->count(SessionReport::RunNotStarted), 1);
}

// The window runs every keyword of the one table (calc_exec it starts
// itself) and no other.
void TestWindowCommands::everyKeywordOfTheTable()
{
    Body body(nullptr, 1);
    const CommandTable &t = body.commandTable();
    for (const KeywordEntry &k : kKeywords)
        QVERIFY2(t.contains(QLatin1String(k.name)) == (k.id != Kw::CalcExec), k.name);
    for (const QString &keyword : t.keywords()) {
        const auto named = [&keyword](const KeywordEntry &k) {
            return keyword.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0;
        };
        QVERIFY2(std::any_of(std::begin(kKeywords), std::end(kKeywords), named),
                 qPrintable(keyword));
    }
}

// QTEST_MAIN creates the application object and runs the private slots in declaration order. The
// .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestWindowCommands)
#include "tst_bodycommands.moc"
