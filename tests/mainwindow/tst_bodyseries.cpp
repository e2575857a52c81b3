#include "mainwindow/body.h"

#include "common/configstore.h"
#include "common/sessionreport.h"
#include "dataselect/selectdatadir.h"
#include "recon/calccontroller.h"
#include "tools/ctdatagen.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include "tests/floodingviewer.h"
#include "tests/kevseries.h"
#include "tests/truthslice.h"
#include "tests/widgettest.h"

namespace {
// A stand-in for the 2D-XAFS viewer: takes one connection and keeps every
// line it is sent.
class StandInViewer : public QObject
{
public:
    StandInViewer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_socket = m_server.nextPendingConnection();
            connect(m_socket, &QTcpSocket::readyRead, this, [this] {
                while (m_socket->canReadLine())
                    lines << QString::fromLatin1(m_socket->readLine());
            });
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    bool connected() const { return m_socket != nullptr; }
    void say(const QByteArray &line)
    {
        m_socket->write(line);
        m_socket->flush();
    }
    QStringList lines;

private:
    QTcpServer m_server;
    QTcpSocket *m_socket = nullptr;
};

void run(Body &body, const QString &line)
{
    body.batchExCmd(BatchCmd::parse(line));
}
} // namespace

// The sequential run of an energy series in the window, with the viewer
// driven over a real socket.
class TestBodySeries : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { configStore().clear(); }
    void sequentialRunWithViewer();
    void keVSeriesWhileViewerFloods();
    void pressedAgainCompletesTheSet();
    void stageLineTellsTheTimeLeft();
    void calcStopsTheRunAtOnce();
    void refusedStartLoadsNothingMore();
    void viewerNotReachable();

private:
    void loadSeries(Body &body, const QString &out);
    QTemporaryDir m_dir;
    CtGenOptions m_o;
};

void TestBodySeries::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_o.outDir = m_dir.filePath("series");
    m_o.width = 32;
    m_o.height = 24;
    m_o.projections = 60;
    m_o.axisVertical = true;
    m_o.corOffset = 0.5;
    m_o.energiesKeV = {7.1, 7.2, 7.3, 7.4, 7.5};
    m_o.threads = 1;
    QString error;
    QVERIFY2(generateCtData(m_o, &error), qPrintable(error));
}

void TestBodySeries::loadSeries(Body &body, const QString &out)
{
    auto *sets = child<SelectDataDir>(body, "SelDDir");
    for (QString line :
         {QStringLiteral("ct_rot_ax_is_v 1"), QStringLiteral("bg_load %1/BG-0001.img"),
          QStringLiteral("seq_exec_select_i0 %1 I0-*.img"),
          QStringLiteral("seq_exec_file_pattern sample-*.img"), QStringLiteral("seq_exec_dir %1"),
          QStringLiteral("calc_ct2 1"), QStringLiteral("ct_auto_exec 1"),
          QStringLiteral("auto_save_data 1"), QStringLiteral("auto_save_data_path %2"),
          QStringLiteral("auto_save_data_name slice"), QStringLiteral("auto_save_in_sub_folders 1"),
          QStringLiteral("auto_save_in_sub_folders_of_energy 1"),
          QStringLiteral("auto_save_in_sub_folders_of_slice 0")})
        run(body, line.replace("%1", m_o.outDir).replace("%2", out));
    QTRY_COMPARE(sets->count(), 5);
    // A new list sets the range to all of it.
    QCOMPARE(child<QSpinBox>(body, "SeqCalcFrom")->value(), 1);
    QCOMPARE(child<QSpinBox>(body, "SeqCalcTo")->value(), 5);
}

void TestBodySeries::sequentialRunWithViewer()
{
    StandInViewer viewer;
    configStore().setEntry("2dSpekla", "localhost",
                           QStringLiteral("localhost %1").arg(viewer.port()));
    Body body(nullptr, 2);
    QTRY_VERIFY(viewer.connected());
    QTRY_COMPARE(viewer.lines, QStringList{"myName qoRm2\n"});
    QTRY_VERIFY(child<QLineEdit>(body, "StatusMessage")->text().contains("2dSpekla connected"));

    const QString out = m_dir.filePath("run-out");
    loadSeries(body, out);
    child<QSpinBox>(body, "SeqCalcFrom")->setValue(2);
    child<QSpinBox>(body, "SeqCalcTo")->setValue(4);
    child<QPushButton>(body, "SeqCalc")->click();
    QTRY_COMPARE_WITH_TIMEOUT(child<QLineEdit>(body, "ProgressMsg")->text(), QString("Finished"),
                              120000);
    // Sets 2 to 4, each under its energy, the first slice range of each.
    // The saver's thread may still be writing the last set's files.
    QTRY_COMPARE(QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
                 (QStringList{"7_2keV", "7_3keV", "7_4keV"}));
    for (const char *tag : {"7_2keV", "7_3keV", "7_4keV"})
        QTRY_COMPARE(QDir(QDir(out).filePath(tag)).entryList({"*.dat"}).size(), m_o.height);
    QCOMPARE(child<QPushButton>(body, "SeqCalc")->styleSheet(),
             QString("background-color: rgb(213, 245, 255);"));

    // A click on slice 5 of the raw image asks the viewer for its files of
    // every energy, then, with "w 2DA", for its analysis.
    child<QCheckBox>(body, "With2DA")->setChecked(true);
    QVERIFY(QMetaObject::invokeMethod(&body, "selectedAPointInRawImg", Q_ARG(double, 3.0),
                                      Q_ARG(double, 5.0), Q_ARG(MouseC::MStat, MouseC::LeftNone)));
    QTRY_COMPARE(viewer.lines.size(), 2);
    const QString load = viewer.lines.at(1);
    QVERIFY2(load.startsWith("LOAD_I1_FILES new "), qPrintable(load));
    for (const char *tag : {"7_2keV", "7_3keV", "7_4keV"})
        QVERIFY2(load.contains(QStringLiteral("%1/slice-%1-00005.dat").arg(tag)), qPrintable(load));
    viewer.say("ISBUSY 1\n");
    QTRY_COMPARE(child<QLabel>(body, "SKLIsBusy")->styleSheet(),
                 QString("background-color: rgb(255, 192, 192);"));
    viewer.say("ISBUSY 0 LOAD_I1_FILES\n");
    QTRY_COMPARE(viewer.lines.size(), 3);
    QCOMPARE(viewer.lines.at(2), QString("ANALYZER_EXEC_2DA 00005\n"));
    // The link button tells the last exchange.
    const QString tip = child<QPushButton>(body, "Link2dSpekla")->toolTip();
    QVERIFY2(tip.contains("Last request: ANALYZER_EXEC_2DA 00005"), qPrintable(tip));
    QVERIFY2(tip.contains("Last answer: ISBUSY 0 LOAD_I1_FILES"), qPrintable(tip));
}

namespace {
// The .dat files under each energy folder of `out`.
QStringList savedFiles(const QString &out)
{
    QStringList files;
    for (const QString &tag : QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        for (const QString &f : QDir(QDir(out).filePath(tag)).entryList({"*.dat"}))
            files << tag + '/' + f;
    return files;
}

// Waits until the saver's thread has written what it was handed.
QStringList settledFiles(const QString &out)
{
    QStringList atStop = savedFiles(out);
    for (int settled = 0; settled < 5; ++settled) {
        QTest::qWait(100);
        if (savedFiles(out) != atStop) {
            atStop = savedFiles(out);
            settled = -1;
        }
    }
    return atStop;
}

// Clicks `button` (queued) as soon as ProgressMsg first shows `stage`.
void clickAtStage(Body &body, const char *button, const QString &stage)
{
    auto *target = child<QPushButton>(body, button);
    auto *progress = child<QLineEdit>(body, "ProgressMsg");
    auto clicked = std::make_shared<bool>(false);
    QObject::connect(
        progress, &QLineEdit::textChanged, target, [target, stage, clicked](const QString &text) {
            if (text != stage || *clicked)
                return;
            *clicked = true;
            QMetaObject::invokeMethod(target, &QPushButton::click, Qt::QueuedConnection);
        });
}
} // namespace

// The window's run over a series in folders named in keV, with the I0
// images of every energy in a folder of their own, while the viewer sends
// ISBUSY lines without pause: each set is normalised by its own I0 image,
// the folder without projections is named and has no results, and the run
// ends.
void TestBodySeries::keVSeriesWhileViewerFloods()
{
    QTemporaryDir root;
    KevSeries s;
    QString error;
    QVERIFY2(makeKevSeries(root.path(), s, &error), qPrintable(error));
    FloodingViewer viewer("ISBUSY 1\n");
    configStore().setEntry("2dSpekla", "localhost",
                           QStringLiteral("127.0.0.1 %1").arg(viewer.port()));
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type == QtWarningMsg)
                warnings << text;
        });
    Body body(nullptr, 2);
    QTRY_VERIFY(viewer.connected());
    const QString out = root.filePath("out");
    for (QString line :
         {QStringLiteral("ct_rot_ax_is_v 1"),
          QStringLiteral("bg_load %1/BG-0001.img").arg(s.gen.outDir),
          QStringLiteral("add_inf_Eng_Dirs 1"),
          QStringLiteral("seq_exec_file_pattern sample-*.img"),
          QStringLiteral("seq_exec_select_i0 %1 I0-*.img").arg(s.i0Dir),
          QStringLiteral("seq_exec_dir %1").arg(s.dataDir), QStringLiteral("calc_ct2 1"),
          QStringLiteral("auto_save_data 1"), QStringLiteral("auto_save_data_path %1").arg(out),
          QStringLiteral("auto_save_data_name slice"), QStringLiteral("auto_save_in_sub_folders 1"),
          QStringLiteral("auto_save_in_sub_folders_of_energy 1"),
          QStringLiteral("auto_save_in_sub_folders_of_slice 0"),
          QStringLiteral("auto_save_data_offset 0")})
        run(body, line);
    QTRY_COMPARE(child<SelectDataDir>(body, "SelDDir")->count(), 4);
    child<QPushButton>(body, "SeqCalc")->click();
    QTRY_COMPARE_WITH_TIMEOUT(child<QLineEdit>(body, "ProgressMsg")->text(), QString("Finished"),
                              120000);
    settledFiles(out);
    qInstallMessageHandler(previous);

    QCOMPARE(QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{"7_12keV", "7_1keV", "7_2keV"}));
    for (const QString &tag : s.dataFolders) {
        QHash<QPair<int, int>, double> values;
        double endX = -1;
        QVERIFY(readCtData(QDir(out).filePath(QStringLiteral("%1/slice-%1-00003.dat").arg(tag)),
                           values, endX));
        const auto truth =
            readTruthSlice(QDir(s.gen.outDir).filePath("truth-" + tag + "-00003.txt"));
        const TruthComparison c = compareWithTruth(values, truth);
        QVERIFY(c.compared > truth.size() * truth.size() / 4);
        QVERIFY2(c.relativeError < 0.1,
                 qPrintable(QStringLiteral("%1: %2").arg(tag).arg(c.relativeError)));
    }
    QVERIFY2(warnings.filter("Set 2 (7_16keV) of the sequential run loaded no image").size() == 1,
             qPrintable(warnings.join('\n')));
    QCOMPARE(body.sessionReport()->count(SessionReport::SetNotLoaded), 1);
    QCOMPARE(body.sessionReport()->exitCode(), int(SessionReport::SetNotLoaded));
    // The light shows what the viewer says: busy.
    QCOMPARE(child<QLabel>(body, "SKLIsBusy")->styleSheet(),
             QString("background-color: rgb(255, 192, 192);"));
}

// "Seq. Calc." pressed again: the set under way is calculated and saved in
// full, and no other set follows.
void TestBodySeries::pressedAgainCompletesTheSet()
{
    Body body(nullptr, 2);
    const QString out = m_dir.filePath("again-out");
    loadSeries(body, out);
    clickAtStage(body, "SeqCalc", "Calculating");
    child<QPushButton>(body, "SeqCalc")->click();
    QTRY_COMPARE_WITH_TIMEOUT(child<QLineEdit>(body, "ProgressMsg")->text(), QString("Finished"),
                              60000);
    QVERIFY(!body.calcController()->isCalculating());
    const QStringList files = settledFiles(out);
    QCOMPARE(QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"7_1keV"});
    QCOMPARE(files.size(), m_o.height);
    QCOMPARE(child<SelectDataDir>(body, "SelDDir")->currentIndex(), 0);
    QCOMPARE(child<QPushButton>(body, "SeqCalc")->styleSheet(),
             QString("background-color: rgb(213, 245, 255);"));
}

// While a set is calculated the stage line tells the time left as the per
// cent does. The first slice's progress holds the window for a second, so
// that the pace is known when the next slices report.
void TestBodySeries::stageLineTellsTheTimeLeft()
{
    Body body(nullptr, 2);
    loadSeries(body, m_dir.filePath("left-out"));
    child<QSpinBox>(body, "SeqCalcTo")->setValue(1);
    auto *line = child<QLineEdit>(body, "ProgressMsg");
    auto *percent = child<QLineEdit>(body, "ProgPerCent");
    QStringList lines;
    QStringList percents;
    connect(line, &QLineEdit::textChanged, this, [&lines](const QString &t) { lines << t; });
    bool held = false;
    connect(body.calcController(), &CalcController::progressUpdated, this,
            [&held, &percents, percent] {
                percents << percent->text();
                if (!held)
                    QTest::qSleep(1100);
                held = true;
            });
    child<QPushButton>(body, "SeqCalc")->click();
    QTRY_COMPARE_WITH_TIMEOUT(line->text(), QString("Finished"), 60000);
    static const QRegularExpression told(QStringLiteral("^Calculating, \\d+:\\d\\d:\\d\\d left$"));
    const QStringList withTime = lines.filter(told);
    QVERIFY2(!withTime.isEmpty(), qPrintable(lines.join(" | ")));
    // The same time as beside the per cent.
    const QString last = withTime.last().section(QLatin1Char(' '), 1, 1);
    QVERIFY2(std::any_of(
                 percents.cbegin(), percents.cend(),
                 [&last](const QString &p) { return p.endsWith(last + QStringLiteral(" left")); }),
             qPrintable(percents.join(" | ")));
    // At the end the stage alone, then the stages as before.
    QStringList after = lines.mid(lines.lastIndexOf(withTime.last()) + 1);
    after.removeAll(QStringLiteral("Calculating"));
    QVERIFY(!after.isEmpty());
    QCOMPARE(after.first(), QString("Finished Calc."));
}

// "Calc" during a sequential run ends it at once; the window is left with
// nothing waiting: the next run loads and calculates every set.
void TestBodySeries::calcStopsTheRunAtOnce()
{
    Body body(nullptr, 2);
    const QString out = m_dir.filePath("calc-stop-out");
    loadSeries(body, out);
    clickAtStage(body, "CalcCT", "Calculating");
    child<QPushButton>(body, "SeqCalc")->click();
    auto *progress = child<QLineEdit>(body, "ProgressMsg");
    QTRY_COMPARE(progress->text(), QString("Stopped"));
    QTRY_VERIFY(!body.calcController()->isCalculating());
    const QStringList atStop = settledFiles(out);
    QTest::qWait(1000);
    // Nothing of another set, and nothing more of the stopped one.
    QCOMPARE(savedFiles(out), atStop);
    QCOMPARE(child<SelectDataDir>(body, "SelDDir")->currentIndex(), 0);
    QCOMPARE(progress->text(), QString("Stopped"));

    child<QPushButton>(body, "SeqCalc")->click();
    QTRY_COMPARE_WITH_TIMEOUT(progress->text(), QString("Finished"), 60000);
    settledFiles(out);
    QCOMPARE(QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{"7_1keV", "7_2keV", "7_3keV", "7_4keV", "7_5keV"}));
    for (const char *tag : {"7_1keV", "7_2keV", "7_3keV", "7_4keV", "7_5keV"})
        QCOMPARE(QDir(QDir(out).filePath(tag)).entryList({"*.dat"}).size(), m_o.height);
}

// A start refused (auto save with no folder) ends the run where it is: no
// further set is selected or loaded.
void TestBodySeries::refusedStartLoadsNothingMore()
{
    Body body(nullptr, 2);
    loadSeries(body, m_dir.filePath("refused-out"));
    run(body, "auto_save_data_clear");
    auto *files = child<QComboBox>(*child<QWidget>(body, "CTFiles"), "Selected");
    child<QPushButton>(body, "SeqCalc")->click();
    auto *progress = child<QLineEdit>(body, "ProgressMsg");
    QTRY_COMPARE(progress->text(), QString("Stopped"));
    const auto listed = [files] { return files->count(); };
    const int atStop = listed();
    QTest::qWait(1000);
    QCOMPARE(child<SelectDataDir>(body, "SelDDir")->currentIndex(), 0);
    QCOMPARE(listed(), atStop);
    QCOMPARE(progress->text(), QString("Stopped"));
    QVERIFY(!body.calcController()->isCalculating());
    QCOMPARE(child<QPushButton>(body, "SeqCalc")->styleSheet(),
             QString("background-color: rgb(213, 245, 255);"));
}

void TestBodySeries::viewerNotReachable()
{
    quint16 port = 0;
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        port = closed.serverPort();
    }
    configStore().setEntry("2dSpekla", "localhost", QStringLiteral("localhost %1").arg(port));
    static int told = 0;
    static int notSent = 0;
    told = notSent = 0;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            if (text.startsWith("2dSpekla is not reachable"))
                ++told;
            if (text.contains("not sent"))
                ++notSent;
        });
    {
        Body body(nullptr, 2);
        auto *status = child<QLineEdit>(body, "StatusMessage");
        QTRY_VERIFY(status->text().contains("not reachable"));
        // The link tries again every second, and says so once.
        QTest::qWait(2500);

        // A request with no viewer: said once, and the light stays as the
        // viewer left it (it never said it was busy).
        auto *light = child<QLabel>(body, "SKLIsBusy");
        const QString idle("background-color: rgb(211, 255, 241);");
        QCOMPARE(light->styleSheet(), idle);
        child<QPushButton>(body, "Exec2DA")->click();
        QCOMPARE(status->text(),
                 QString("2dSpekla: ANALYZER_EXEC_2DA not sent, the viewer is not connected"));
        QCOMPARE(light->styleSheet(), idle);
        // Clicks on a slice with no data files to send.
        child<QCheckBox>(body, "SendMsg2Spekla")->setChecked(true);
        for (int i = 0; i < 3; ++i)
            QVERIFY(QMetaObject::invokeMethod(&body, "selectedAPointInRawImg", Q_ARG(double, 3.0),
                                              Q_ARG(double, 5.0),
                                              Q_ARG(MouseC::MStat, MouseC::LeftNone)));
        QCOMPARE(light->styleSheet(), idle);
        QVERIFY(child<QPushButton>(body, "Link2dSpekla")->toolTip().contains("Last request: none"));
    }
    qInstallMessageHandler(previous);
    QCOMPARE(told, 1);
    // Not connected, then not answered (the first request is still out);
    // each told once however often it happens.
    QCOMPARE(notSent, 2);
}

QTEST_MAIN(TestBodySeries)
#include "tst_bodyseries.moc"
