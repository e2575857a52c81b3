#include "mainwindow/body.h"

#include "common/configstore.h"
#include "dataselect/selectdatadir.h"
#include "imagedata/ctdatagen.h"
#include "recon/calccontroller.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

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
    void stoppedRunGoesNoFurther();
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
          QStringLiteral("auto_save_data 1"),
          QStringLiteral("auto_save_data_path %2"), QStringLiteral("auto_save_data_name slice"),
          QStringLiteral("auto_save_in_sub_folders 1"),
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
}

void TestBodySeries::stoppedRunGoesNoFurther()
{
    Body body(nullptr, 2);
    const QString out = m_dir.filePath("stop-out");
    loadSeries(body, out);
    auto *seqCalc = child<QPushButton>(body, "SeqCalc");
    auto *progress = child<QLineEdit>(body, "ProgressMsg");
    // Pressed again as soon as the first set calculates.
    connect(progress, &QLineEdit::textChanged, seqCalc, [seqCalc](const QString &text) {
        if (text == QLatin1String("Calculating"))
            QMetaObject::invokeMethod(seqCalc, &QPushButton::click, Qt::QueuedConnection);
    });
    seqCalc->click();
    QTRY_COMPARE(progress->text(), QString("Finished"));
    QTRY_VERIFY(!body.calcController()->isCalculating());
    auto saved = [&out] {
        QStringList files;
        for (const QString &tag : QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            files << QDir(QDir(out).filePath(tag)).entryList({"*.dat"});
        return files;
    };
    // Slices done before the stop may still be on their way to the disk.
    QStringList atStop = saved();
    for (int settled = 0; settled < 5; ++settled) {
        QTest::qWait(100);
        if (saved() != atStop) {
            atStop = saved();
            settled = -1;
        }
    }
    QTest::qWait(1500);
    // No later set was loaded, calculated or saved, and nothing more of the
    // stopped one.
    QCOMPARE(saved(), atStop);
    QVERIFY(QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() <= 1);
    QCOMPARE(child<SelectDataDir>(body, "SelDDir")->currentIndex(), 0);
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
    told = 0;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) {
            if (text.startsWith("2dSpekla is not reachable"))
                ++told;
        });
    {
        Body body(nullptr, 2);
        QTRY_VERIFY(child<QLineEdit>(body, "StatusMessage")->text().contains("not reachable"));
        // The link tries again every second, and says so once.
        QTest::qWait(2500);
    }
    qInstallMessageHandler(previous);
    QCOMPARE(told, 1);
}

QTEST_MAIN(TestBodySeries)
#include "tst_bodyseries.moc"
