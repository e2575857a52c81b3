/*
 * Tests the session report and whole headless runs of the program binary. report checks how counts
 * of failed batch files, unstarted calculations and unsaved results map to an exit code and a
 * summary line. endsWithItsExitCode builds a batch file, an optional config.cfg or a bad batch
 * path in a temporary directory, runs the binary there as a child process with a time limit, and
 * checks that it exits by itself with the expected code. It also checks that the expected message
 * appears exactly once and that the forbidden text never appears.
 */
#include "common/sessionreport.h"
#include "tests/childprocess.h"
#include "tests/generatedset.h"
#include "tests/headless.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// The program run without a window, as a task on a cluster runs it: it
// ends by itself, and its exit code tells success from failure.
class TestHeadlessRun : public QObject
{
    Q_OBJECT

private slots:
    void report_data();
    void report();
    void endsWithItsExitCode_data();
    void endsWithItsExitCode();
};

void TestHeadlessRun::report_data()
{
    QTest::addColumn<int>("batch");
    QTest::addColumn<int>("runs");
    QTest::addColumn<int>("results");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("summary");

    // With no failures the code is 0 and the summary is empty.
    QTest::newRow("nothing failed") << 0 << 0 << 0 << 0 << "";
    QTest::newRow("batch") << 1 << 0 << 0 << 1
                           << "qoRm2 ends with exit code 1: 1 batch file(s) refused or stopped at "
                              "an error";
    QTest::newRow("run") << 0 << 2 << 0 << 2
                         << "qoRm2 ends with exit code 2: 2 calculation(s) not started";
    QTest::newRow("results") << 0 << 0 << 3 << 4
                             << "qoRm2 ends with exit code 4: 3 result file(s) not saved";
    // The three kinds add as 1 + 2 + 4 = 7, and the summary lists them in that order, separated by
    // commas.
    QTest::newRow("all") << 1 << 1 << 12 << 7
                         << "qoRm2 ends with exit code 7: 1 batch file(s) refused or stopped at an "
                            "error, 1 calculation(s) not started, 12 result file(s) not saved";
}

void TestHeadlessRun::report()
{
    QFETCH(int, batch);
    QFETCH(int, runs);
    QFETCH(int, results);
    QFETCH(int, code);
    QFETCH(QString, summary);
    SessionReport r;
    for (int i = 0; i < batch; ++i)
        r.add(SessionReport::BatchFailed);
    for (int i = 0; i < runs; ++i)
        r.add(SessionReport::RunNotStarted);
    for (int i = 0; i < results; ++i)
        r.add(SessionReport::ResultNotSaved);
    QCOMPARE(r.count(SessionReport::BatchFailed), batch);
    QCOMPARE(r.count(SessionReport::RunNotStarted), runs);
    QCOMPARE(r.count(SessionReport::ResultNotSaved), results);
    QCOMPARE(r.exitCode(), code);
    // hasFailures is expected to follow the exit code and not any single count.
    QCOMPARE(r.hasFailures(), code != 0);
    QCOMPARE(r.summary(), summary);
}

void TestHeadlessRun::endsWithItsExitCode_data()
{
    QTest::addColumn<QString>("kind");
    // The batch text is written only for the kinds "file" and "data".
    QTest::addColumn<QByteArray>("batch");  // the batch file's text, %D the data directory
    QTest::addColumn<QByteArray>("config"); // config.cfg, empty for none
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message"); // said exactly once; %1 the batch file
    QTest::addColumn<QString>("absent");  // never said

    const QString refused = "qoRm2 ends with exit code 1: 1 batch file(s) refused or stopped at an "
                            "error";
    // Printed when a calculation is asked for before any images are loaded; such runs end with
    // code 2.
    const QString notStarted = "No images are loaded; the calculation is not started";

    QTest::newRow("missing batch file")
        << "missing" << QByteArray() << QByteArray() << 1 << "Can't open batch file %1"
        << "";
    QTest::newRow("no batch file name")
        << "no name" << QByteArray() << QByteArray() << 1 << "Can't open batch file"
        << "";
    QTest::newRow("a directory") << "directory" << QByteArray() << QByteArray() << 1
                                 << "Can't open batch file %1"
                                 << "";
    QTest::newRow("a FIFO") << "fifo" << QByteArray() << QByteArray() << 1
                            << "Can't open batch file %1"
                            << "";
    // The file is made one byte over 64 MiB in the test body.
    QTest::newRow("too large") << "large" << QByteArray() << QByteArray() << 1
                               << "Batch file too large %1"
                               << "";
    // The second line has 5000 characters, so the file is refused before its first line, quit,
    // runs; "cmd quit" must then never appear.
    QTest::newRow("a line too long") << "file"
                                     << "quit\n" + QByteArray(5000, 'x') + "\n"
                                     << QByteArray() << 1 << "Batch file line 2 too long %1"
                                     << "cmd quit";
    QTest::newRow("summary of a refused file")
        << "missing" << QByteArray() << QByteArray() << 1 << refused << "";
    QTest::newRow("goto to a missing label")
        << "file" << QByteArray("images_clear\n:goto nowhere\nquit\n") << QByteArray() << 1
        << "Batch stopped at line 2 of %1: no line has the label \"nowhere\" (:goto nowhere)"
        << "cmd quit";
    // The goto targets a control line, so the two lines would cycle without reaching a command;
    // the batch must stop with code 1 instead of hanging.
    QTest::newRow("endless loop of control lines")
        << "file" << QByteArray(":echo round\n:goto :echo\nquit\n") << QByteArray() << 1
        << "Batch stopped at line 2 of %1: control lines loop without a command (:goto :echo)"
        << "cmd quit";
    // A long run of control lines that does end at a command must not be taken for a loop: quit
    // runs and the exit code is 0.
    QByteArray echoes = QByteArray(":echo\n").repeated(200000) + "quit\n";
    QTest::newRow("200000 echo lines, then quit")
        << "file" << echoes << QByteArray() << 0 << "cmd quit"
        << "Batch stopped";
    QTest::newRow("run without images, then quit")
        << "file" << QByteArray("calc_ct2 1\ncalc_exec\nquit\n") << QByteArray() << 2 << notStarted
        << "";
    // A batch that ends without quit still prints the summary and exits with code 2.
    QTest::newRow("run without images, batch ends")
        << "file" << QByteArray("calc_exec\n:echo last line\n") << QByteArray() << 2
        << "qoRm2 ends with exit code 2: 1 calculation(s) not started"
        << "";
    // Loads generated data and asks for an auto-saved result under data/a-file, which the test
    // makes a plain file, so saving fails with code 4.
    const QByteArray unsaved = "images_load %D sample-*.img\n"
                               "i0_load %D/I0-7_112keV-0001.img\n"
                               "bg_load %D/BG-0001.img\n"
                               "calc_ct2 1\n"
                               "ct_proc_slice 5\n"
                               "auto_save_data 1\n"
                               "auto_save_data_path %D/a-file/out\n"
                               "auto_save_data_name slice\n"
                               "auto_save_in_sub_folders 0\n"
                               "calc_exec\n";
    QTest::newRow("result not saved, then quit")
        << "data" << unsaved + "quit\n"
        << QByteArray() << 4 << "qoRm2 ends with exit code 4: 1 result file(s) not saved"
        << "";
    QTest::newRow("result not saved, batch ends")
        << "data" << unsaved << QByteArray() << 4
        << "qoRm2 ends with exit code 4: 1 result file(s) not saved"
        << "";
    // A quit in config.cfg ends the program before the batch file runs, so "batch ran" never
    // appears and no summary is printed.
    QTest::newRow("quit in the configuration: the batch does not run")
        << "file" << QByteArray(":echo batch ran\n") << QByteArray("ct_cor 5\nquit\nct_cor 6\n")
        << 0 << ""
        << "batch ran";
    // With no batch file at all, the calc_exec in the config still counts as a calculation not
    // started.
    QTest::newRow("quit in the configuration after a run it started")
        << "none" << QByteArray() << QByteArray("calc_exec\nquit\n") << 2 << notStarted << "";
}

void TestHeadlessRun::endsWithItsExitCode()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, batch);
    QFETCH(QByteArray, config);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, absent);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // True only when the file opened and every byte was written.
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    QString path = dir.filePath("run.bat");
    if (kind == "data") {
        const QString data = dir.filePath("data");
        // The images, I0 and BG files that the `unsaved` lines load are written into this
        // directory.
        generatedProjections(data, 24, 32, 12);
        // A plain file where the results' directory would be.
        QVERIFY(write("data/a-file", "not a directory\n"));
        // %D is replaced with the path in the file system's encoding, the way the program reads it
        // from the batch.
        batch.replace("%D", QFile::encodeName(data));
    }
    if (kind == "file" || kind == "data")
        QVERIFY(write("run.bat", batch));
    else if (kind == "no name")
        path.clear();
    else if (kind == "directory")
        path = dir.path();
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == "large") {
        QVERIFY(write("run.bat", "quit\n"));
        QFile f(path);
        // Resizing only extends the file, so it takes no real disk space.
        QVERIFY(f.resize(qint64(64) * 1024 * 1024 + 1)); // sparse
    }
    if (!config.isEmpty())
        QVERIFY(write("config.cfg", config));

    // "no name" gives -b with nothing after it but -x; "none" gives no batch file, so only
    // config.cfg in the working directory drives the run.
    QStringList args{"-nw"};
    if (kind == "no name")
        args << "-b"
             << "-x";
    else if (kind != "none")
        args << "-b" << path << "-x";
    // Generous: a hang is what is tested, never the time.
    const ChildResult r = runChild(QORM2_BINARY, args, headlessEnvironment(), dir.path(), 120000);
    // Only the end of the output is shown on failure, which keeps the messages short while still
    // holding the summary line.
    const QByteArray tail = r.output.right(3000);
    QVERIFY(r.started);
    QVERIFY2(!r.timedOut, tail.constData());
    QVERIFY2(r.exited, tail.constData());
    QVERIFY2(r.exitCode == code,
             qPrintable(QStringLiteral("exit code %1\n").arg(r.exitCode) + tail));
    // The message must name the same path the program was given; for "no name" the path is empty
    // and the message has no %1.
    if (message.contains("%1"))
        message = message.arg(path);
    // Exactly once catches doubled messages as well as missing ones.
    if (!message.isEmpty())
        QVERIFY2(r.output.count(message.toUtf8()) == 1, tail.constData());
    if (!absent.isEmpty())
        QVERIFY2(!r.output.contains(absent.toUtf8()), tail.constData());
    // One summary line, only after a failure.
    QCOMPARE(r.output.count("qoRm2 ends with exit code"), code != 0 ? 1 : 0);
}

// Guiless main, since the test only starts child processes and shows no window.
QTEST_GUILESS_MAIN(TestHeadlessRun)
#include "tst_headlessrun.moc"
