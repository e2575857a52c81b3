/*
 * Tests the program's start-up in two ways. In process, argument lists go through parseCommandLine
 * into a ConfigStore, and the StartupSettings that readConfiguration returns are checked. Out of
 * process, the built binary is launched with no display, and its exit, output, signal and peak
 * memory are checked. The in-process cases share one temporary directory that init makes the
 * current directory, so the relative config.cfg written by write is the file read when no -c is
 * given. Window creation, batch requests, translation and the offscreen platform choice are each
 * checked through their own start-up helper.
 */
#include "app/startup.h"
#include "common/configstore.h"
#include "common/dataroot.h"
#include "mainwindow/body.h"
#include "tests/childprocess.h"
#include "tests/headless.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <memory>

#include <sys/stat.h>

class TestStartup : public QObject
{
    Q_OBJECT

private:
    QString write(const QString &name, const QString &text);
    StartupSettings start(const QStringList &args);
    // Lives for the whole test run; every in-process case writes its config files here, and init
    // keeps it the current directory.
    QTemporaryDir m_dir;
    // Cleared at each start, so keys read for an earlier row never leak into the next one.
    ConfigStore m_store;

private slots:
    void init();
    void settings_data();
    void settings();
    void configReadOnlyFromConfigOption();
    void missingConfigNameStillStarts();
    void windowShownUnlessNoWindow();
    void batchRequestsInOrder();
    void translationInstalled();
    void headlessPlatformChoice_data();
    void headlessPlatformChoice();
    void realProcessStaysUpAndEndsCleanly();
    void commandLineAnswers_data();
    void commandLineAnswers();
    void helpWithoutDisplay_data();
    void helpWithoutDisplay();
    void hostileConfigThroughProgram_data();
    void hostileConfigThroughProgram();
    void terminatedWhileStarting();
};

// Writes the text as UTF-8 to name inside the shared directory, replacing any earlier content, and
// returns the full path. A file that cannot be opened aborts the whole run with qFatal rather than
// failing one row.
QString TestStartup::write(const QString &name, const QString &text)
{
    const QString path = m_dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write fixture %s", qPrintable(path));
    f.write(text.toUtf8());
    return path;
}

StartupSettings TestStartup::start(const QStringList &args)
{
    // Clearing the store and resetting the global data root first keeps each call independent.
    // settings() compares ::dataRoot(), which would otherwise still hold a previous row's -d or
    // DataRoot.
    m_store.clear();
    setDataRoot(kBuiltInDataRoot);
    // The argument list is given argv-style with the program name first. The command line is
    // parsed into the store before readConfiguration reads the config file it names.
    parseCommandLine(m_store, QStringList{"qorm2"} + args);
    return readConfiguration(m_store);
}

void TestStartup::init()
{
    QVERIFY(m_dir.isValid());
    // Relative names such as the default config.cfg resolve against the current directory, so it
    // points at the shared directory. A config.cfg left by an earlier test is removed so that the
    // "no file" rows really find none.
    QDir::setCurrent(m_dir.path());
    QFile::remove(m_dir.filePath("config.cfg"));
}

void TestStartup::settings_data()
{
    QTest::addColumn<QString>("config"); // content of config.cfg, "-" for none
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("dataRoot");
    QTest::addColumn<QString>("batch"); // "-" when no batch is loaded
    QTest::addColumn<bool>("exec");
    QTest::addColumn<bool>("noWindow");
    QTest::addColumn<bool>("noTranslation");

    const QString builtIn = kBuiltInDataRoot;
    QTest::newRow("defaults") << "-" << QStringList{} << builtIn << "-" << false << false << false;
    QTest::newRow("DataRoot from file") << "DataRoot /beam/data\n"
                                        << QStringList{} << "/beam/data"
                                        << "-" << false << false << false;
    QTest::newRow("-d over DataRoot") << "DataRoot /beam/data\n"
                                      << QStringList{"-d", "/other"} << "/other"
                                      << "-" << false << false << false;
    // -d as the last argument yields an empty data root instead of keeping the file's DataRoot, so
    // the empty expected value is a real expectation.
    QTest::newRow("-d without a value") << "DataRoot /beam/data\n"
                                        << QStringList{"-d"} << ""
                                        << "-" << false << false << false;
    // -b followed by another option loads a batch with an empty name rather than taking -x as the
    // name, and -x is still read as the exec flag.
    QTest::newRow("-b without a name")
        << "-" << QStringList{"-b", "-x"} << builtIn << "" << true << false << false;
    QTest::newRow("-b with a name")
        << "-" << QStringList{"-b", "run.bat"} << builtIn << "run.bat" << false << false << false;
    QTest::newRow("-x without -b")
        << "-" << QStringList{"-x"} << builtIn << "-" << true << false << false;
    // -nw may come from the config file as well as from the arguments.
    QTest::newRow("-nw in the file") << "-nw\n"
                                     << QStringList{} << builtIn << "-" << false << true << false;
    // Unlike DataRoot, which -d overrides, a -b line in the file wins over -b on the command line:
    // the batch is fromfile.bat, not cmd.bat.
    QTest::newRow("file value replaces option")
        << "-b fromfile.bat\n"
        << QStringList{"-b", "cmd.bat"} << builtIn << "fromfile.bat" << false << false << false;
    QTest::newRow("-e and -nw") << "-" << QStringList{"-e", "-nw"} << builtIn << "-" << false
                                << true << true;
}

void TestStartup::settings()
{
    QFETCH(QString, config);
    QFETCH(QStringList, args);
    QFETCH(QString, dataRoot);
    QFETCH(QString, batch);
    QFETCH(bool, exec);
    QFETCH(bool, noWindow);
    QFETCH(bool, noTranslation);

    // With no config file the program logs a debug message naming config.cfg. ignoreMessage both
    // allows that message and fails the row if it is not emitted.
    if (config != "-")
        write("config.cfg", config);
    else
        QTest::ignoreMessage(QtDebugMsg, "Can't open config file :  \"config.cfg\"");
    const StartupSettings s = start(args);
    QCOMPARE(s.configFile, QString("config.cfg"));
    QCOMPARE(s.dataRoot, dataRoot);
    // The data root must reach both the returned settings and the global that readConfiguration
    // sets.
    QCOMPARE(::dataRoot(), dataRoot);
    QCOMPARE(s.loadBatch, batch != "-");
    // batchFile is only compared when a batch is loaded, because "-" marks the rows without one.
    if (s.loadBatch)
        QCOMPARE(s.batchFile, batch);
    QCOMPARE(s.execBatch, exec);
    QCOMPARE(s.noWindow, noWindow);
    QCOMPARE(s.noTranslation, noTranslation);
}

void TestStartup::configReadOnlyFromConfigOption()
{
    write("a.cfg", "DataRoot /from/a\nfromA 1\n");
    write("b.cfg", "DataRoot /from/b\n");
    // When -c and -config both appear, the last one names the file and the first file is never
    // read, so no key of a.cfg reaches the store.
    const StartupSettings s = start({"-c", "a.cfg", "-config", "b.cfg"});
    QCOMPARE(s.configFile, QString("b.cfg"));
    QCOMPARE(s.dataRoot, QString("/from/b"));
    QVERIFY(!m_store.hasKey("fromA"));
}

void TestStartup::missingConfigNameStillStarts()
{
    write("config.cfg", "DataRoot /not/read\n");
    QTest::ignoreMessage(QtDebugMsg, "Can't open config file :  \"\"");
    // -c takes no value when the next argument is an option. The name is therefore empty, -nw
    // still counts, and config.cfg is not read: the data root stays built in and the debug message
    // quotes an empty name.
    const StartupSettings s = start({"-c", "-nw"});
    QCOMPARE(s.configFile, QString());
    QCOMPARE(s.dataRoot, QString(kBuiltInDataRoot));
    QVERIFY(s.noWindow);
}

void TestStartup::windowShownUnlessNoWindow()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    QVERIFY(app);
    // Both cases build a window from the same QApplication; each Body is deleted by its unique_ptr
    // before the next one is made.
    for (const bool noWindow : {true, false}) {
        StartupSettings s;
        s.noWindow = noWindow;
        std::unique_ptr<Body> body(createMainWindow(*app, s));
        QCOMPARE(body->windowTitle(), QString("QO Rm2"));
        QCOMPARE(body->isVisible(), !noWindow);

        // Closing must emit finishing exactly once, whether or not the window was ever shown.
        QSignalSpy finishing(body.get(), &Body::finishing);
        body->close();
        QCOMPARE(finishing.count(), 1);
    }
}

void TestStartup::batchRequestsInOrder()
{
    Body body;
    QStringList seen;
    // The two lambdas record the order in which requestBatch emits its requests.
    connect(&body, &Body::callBatchLoad, this, [&](const QString &f) { seen << "load:" + f; });
    connect(&body, &Body::callBatchExec, this, [&] { seen << "exec"; });

    StartupSettings s;
    s.loadBatch = true;
    s.batchFile = "";
    s.execBatch = true;
    // An empty batchFile still produces a load request, with an empty name, ahead of the exec
    // request.
    requestBatch(body, s);
    QCOMPARE(seen, (QStringList{"load:", "exec"}));

    seen.clear();
    s.loadBatch = false;
    // Without loadBatch only the exec request is emitted.
    requestBatch(body, s);
    QCOMPARE(seen, QStringList{"exec"});
}

void TestStartup::translationInstalled()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    QTranslator translator;
    // installTranslation loads the catalogue into translator and installs it on the application.
    // After removal the same lookup falls back to the source text, which shows the translation
    // came from this translator.
    QVERIFY(installTranslation(*app, translator));
    QCOMPARE(QCoreApplication::translate("Body", "Calc"), QString::fromUtf8("計算"));
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(QCoreApplication::translate("Body", "Calc"), QString("Calc"));
}

void TestStartup::headlessPlatformChoice_data()
{
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("config");
    QTest::addColumn<bool>("offscreen");

    QTest::newRow("no display, -nw") << QByteArray() << QStringList{"-nw"} << "-" << true;
    QTest::newRow("no display, -nw in file") << QByteArray() << QStringList{} << "-nw\n" << true;
    // other.cfg, written by every row, holds -nw, so naming it with -c counts as asking for no
    // window.
    QTest::newRow("no display, -nw in named file")
        << QByteArray() << QStringList{"-c", "other.cfg"} << "-" << true;
    QTest::newRow("no display, window wanted") << QByteArray() << QStringList{} << "-" << false;
    // With DISPLAY set, the platform is left alone even for -nw.
    QTest::newRow("display, -nw") << QByteArray(":0") << QStringList{"-nw"} << "-" << false;
}

void TestStartup::headlessPlatformChoice()
{
    QFETCH(QByteArray, display);
    QFETCH(QStringList, args);
    QFETCH(QString, config);
    QFETCH(bool, offscreen);

    write("other.cfg", "-nw\n");
    if (config != "-")
        write("config.cfg", config);
    // chooseOffscreenIfHeadless reads and writes process-wide environment variables. The three
    // variables are saved, set to a known headless or display state, and restored right after the
    // call, before any QCOMPARE can return early and leave them changed.
    const QByteArray savedPlatform = qgetenv("QT_QPA_PLATFORM");
    const QByteArray savedDisplay = qgetenv("DISPLAY");
    const QByteArray savedWayland = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("QT_QPA_PLATFORM");
    qunsetenv("WAYLAND_DISPLAY");
    if (display.isEmpty())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", display);

    const bool chosen = chooseOffscreenIfHeadless(QStringList{"qorm2"} + args);
    // Read before the restore below, which would overwrite what the call set.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");

    qputenv("QT_QPA_PLATFORM", savedPlatform);
    qputenv("DISPLAY", savedDisplay);
    qputenv("WAYLAND_DISPLAY", savedWayland);

    QCOMPARE(chosen, offscreen);
    // When offscreen is not chosen, the function must leave QT_QPA_PLATFORM unset, which qgetenv
    // reports as an empty array.
    QCOMPARE(platform, offscreen ? QByteArray("offscreen") : QByteArray());
}

void TestStartup::realProcessStaysUpAndEndsCleanly()
{
    write("run.cfg", "DataRoot /tmp\n");
    QProcess proc;
    // No display at all: "-nw" must still run.
    proc.setProcessEnvironment(headlessEnvironment());
    proc.setWorkingDirectory(m_dir.path());
    proc.start(QORM2_BINARY, {"-nw", "-c", "run.cfg"});
    QVERIFY(proc.waitForStarted(10000));
    // The child must still be running after two seconds; an early exit fails here with its stderr
    // as the message.
    QVERIFY2(!proc.waitForFinished(2000), proc.readAllStandardError().constData());
    // On Unix, terminate sends SIGTERM. The program is expected to handle it and leave through a
    // normal exit with code 0, not be killed by the signal.
    proc.terminate();
    QVERIFY(proc.waitForFinished(20000));
    const QByteArray err = proc.readAllStandardError();
    QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
    QCOMPARE(proc.exitCode(), 0);
    // The absence of the message shows that run.cfg was found in the working directory set above.
    QVERIFY2(!err.contains("Can't open config file"), err.constData());
}

void TestStartup::commandLineAnswers_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QStringList>("warnings");
    QTest::newRow("plain start") << QStringList{"-nw", "-c", "a.cfg", "-d", "/data"} << false
                                 << QStringList{};
    QTest::newRow("help") << QStringList{"-nw", "--help"} << true << QStringList{};
    QTest::newRow("-h") << QStringList{"-h"} << true << QStringList{};
    QTest::newRow("version") << QStringList{"--version"} << true << QStringList{};
    // A missing option value produces a warning in said but does not answer the command line, so
    // start-up goes on.
    QTest::newRow("-d alone") << QStringList{"-nw", "-d"} << false
                              << QStringList{"Option -d needs an argument"};
    QTest::newRow("-c before an option")
        << QStringList{"-c", "-nw"} << false << QStringList{"Option -c needs an argument"};
    QTest::newRow("unknown") << QStringList{"-q", "-nw"} << false
                             << QStringList{"Unknown option: -q"};
    // -b may name a file or stand alone at the end, and may repeat; neither form is a warning.
    QTest::newRow("-b with and without file")
        << QStringList{"-b", "run.bat", "-x", "-b"} << false << QStringList{};
}

void TestStartup::commandLineAnswers()
{
    QFETCH(QStringList, args);
    QFETCH(bool, answered);
    QFETCH(QStringList, warnings);
    QString out;
    QStringList said;
    // answerCommandLine returns true only when it handled the request itself, as for help and
    // version, and then fills out. Warnings go to said, one string each.
    QCOMPARE(answerCommandLine(QStringList{"qorm2"} + args, out, said), answered);
    QCOMPARE(said, warnings);
    // Text is produced exactly when the command line was answered.
    QCOMPARE(out.isEmpty(), !answered);
}

void TestStartup::helpWithoutDisplay_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expected");
    QTest::newRow("--help") << "--help"
                            << "Usage: qorm2";
    QTest::newRow("-h") << "-h"
                        << "-nw";
    // String-literal concatenation joins the version macro onto the expected prefix at compile
    // time.
    QTest::newRow("--version") << "--version"
                               << "qoRm2 " QORM2_VERSION;
}

void TestStartup::helpWithoutDisplay()
{
    QFETCH(QString, option);
    QFETCH(QString, expected);
    // Answered before any window system is touched, with no display at all.
    QProcess proc;
    proc.setProcessEnvironment(headlessEnvironment());
    proc.setWorkingDirectory(m_dir.path());
    proc.start(QORM2_BINARY, {option});
    // The child must finish by itself, exit 0 and print the expected text on stdout.
    QVERIFY(proc.waitForFinished(20000));
    QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
    QCOMPARE(proc.exitCode(), 0);
    QVERIFY(QString::fromLocal8Bit(proc.readAllStandardOutput()).contains(expected));
}

void TestStartup::hostileConfigThroughProgram_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message"); // told exactly once; empty: no message
    QTest::newRow("FIFO") << "fifo"
                          << "Config file is not a regular file";
    QTest::newRow("/dev/zero") << "zero"
                               << "Config file is not a regular file";
    QTest::newRow("INCLUDE /dev/zero") << "include zero"
                                       << "Config file is not a regular file";
    QTest::newRow("INCLUDE a FIFO") << "include fifo"
                                    << "Config file is not a regular file";
    QTest::newRow("100 MB file") << "huge"
                                 << "Config file too large";
    QTest::newRow("2 MiB line") << "long line"
                                << "Config file line too long";
    // Also a data root and working directory of 20000 files, as a beamline's
    // data directory holds.
    QTest::newRow("INCLUDE chain 20000 deep") << "deep"
                                              << "Config files included too deeply";
    QTest::newRow("not UTF-8") << "latin1"
                               << "Config file holds bytes that are not UTF-8";
    // The only row expected to load: about 48 MB of ordinary settings, checked for silence and for
    // memory.
    QTest::newRow("48 MB of settings") << "large"
                                       << "";
}

// The program itself, with no display, ending through a batch: every hostile
// configuration is refused with one message, the batch still runs to its
// end, and the memory stays within a few bytes per byte read.
void TestStartup::hostileConfigThroughProgram()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // quit.bat ends the program through the batch, so each run ends without a signal; "cmd quit"
    // in the output shows the batch reached that line.
    const QString quit = dir.filePath("quit.bat");
    {
        QFile f(quit);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("quit\n");
    }
    const auto writeBytes = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    // A FIFO with no writer: a program that opened it for reading would block, and the two-minute
    // limit with the timedOut check would catch that.
    const auto fifo = [&](const QString &name) {
        return ::mkfifo(QFile::encodeName(dir.filePath(name)).constData(), 0600) == 0;
    };
    // Every kind except zero and deep reads c.cfg here. bytesRead stays 0 unless the program is
    // expected to read a lot, and it feeds the memory allowance below.
    QString config = dir.filePath("c.cfg");
    qint64 bytesRead = 0;
    if (kind == "fifo") {
        QVERIFY(fifo("c.cfg"));
    } else if (kind == "zero") {
        config = "/dev/zero";
    } else if (kind == "include zero") {
        // The INCLUDE sits between ordinary lines, so the refusal has to happen in the middle of
        // the file.
        QVERIFY(writeBytes("c.cfg", "a 1\nINCLUDE /dev/zero\nb 2\n"));
    } else if (kind == "include fifo") {
        QVERIFY(fifo("f.cfg"));
        QVERIFY(
            writeBytes("c.cfg", "a 1\nINCLUDE " + QFile::encodeName(dir.filePath("f.cfg")) + "\n"));
    } else if (kind == "huge") {
        QFile f(config);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Resizing to 100 MiB makes a file that is large on paper but cheap on disk, to be refused
        // by its size.
        QVERIFY(f.resize(qint64(100) << 20)); // sparse
    } else if (kind == "long line") {
        // 2 << 20 is 2,097,152 bytes of y on one line between two short ones.
        QVERIFY(writeBytes("c.cfg", "a 1\nx " + QByteArray(2 << 20, 'y') + "\nb 2\n"));
        bytesRead = 2 << 20;
    } else if (kind == "deep") {
        // Files d0 to d19999 each include the next, and the last one names d20000.cfg, which is
        // never written, so only the nesting depth can stop the read.
        for (int i = 0; i < 20000; ++i) {
            const QByteArray next =
                QFile::encodeName(dir.filePath(QStringLiteral("d%1.cfg").arg(i + 1)));
            QVERIFY(writeBytes(QStringLiteral("d%1.cfg").arg(i), "INCLUDE " + next + "\n"));
        }
        config = dir.filePath("d0.cfg");
    } else if (kind == "latin1") {
        // These bytes are not valid UTF-8, and the program must say so exactly once.
        QVERIFY(writeBytes("c.cfg", "DataRoot /data/r\xe9sultats\nhost h\xf4te 6078\n"));
    } else if (kind == "large") {
        QByteArray text;
        text.reserve(48 << 20);
        // Lines are added until the text reaches 48 << 20 = 50,331,648 bytes, with i % 997 varying
        // the values; reserve avoids regrowing the buffer.
        for (int i = 0; text.size() < (48 << 20); ++i)
            text += "key_" + QByteArray::number(i) + " value_" + QByteArray::number(i % 997)
                    + " and some rest # a comment\n";
        QVERIFY(writeBytes("c.cfg", text));
        bytesRead = text.size();
    }

    // -d points the data root at the temporary directory, and -b with -x loads and runs quit.bat,
    // so the program always has its own way to end.
    const QStringList args{"-nw", "-c", config, "-d", dir.path(), "-b", quit, "-x"};
    // runChild is given 120,000 ms. Failure messages show only the last 2000 characters of its
    // output.
    const ChildResult r = runChild(QORM2_BINARY, args, headlessEnvironment(), dir.path(), 120000);
    QVERIFY(r.started);
    QVERIFY2(!r.timedOut, r.output.right(2000).constData());
    QVERIFY2(r.exited && r.exitCode == 0, r.output.right(2000).constData());
    QVERIFY2(r.output.contains("cmd quit"), r.output.right(2000).constData());
    // An empty message column means no config complaint at all. Otherwise the message must appear
    // exactly once, even when the file is reached through INCLUDE.
    if (message.isEmpty())
        QVERIFY2(!r.output.contains("Config file"), r.output.left(2000).constData());
    else
        QCOMPARE(r.output.count(message.toUtf8()), 1);

    // Peak memory is only compared when kMemoryComparable allows it.
    if (!kMemoryComparable)
        return;
    // Static, so the baseline is measured once per test process, with an empty config, and reused
    // by every later row.
    static long baselineKiB = 0;
    if (baselineKiB == 0) {
        QVERIFY(writeBytes("empty.cfg", ""));
        const ChildResult base =
            runChild(QORM2_BINARY, {"-nw", "-c", dir.filePath("empty.cfg"), "-b", quit, "-x"},
                     headlessEnvironment(), dir.path(), 120000);
        QVERIFY(base.exited && base.exitCode == 0);
        baselineKiB = base.maxRssKiB;
    }
    // The allowance is the baseline plus 32 MiB plus four KiB per KiB read. For the long line,
    // bytesRead = 2,097,152, so 4 * 2,097,152 / 1024 = 8192 KiB and the limit is baseline + 32768
    // + 8192 = baseline + 40960 KiB.
    const long allowedKiB = baselineKiB + 32 * 1024 + long(4 * bytesRead / 1024);
    QVERIFY2(
        r.maxRssKiB <= allowedKiB,
        qPrintable(QStringLiteral("peak %1 KiB, allowed %2 KiB").arg(r.maxRssKiB).arg(allowedKiB)));
}

// A signal while the configuration is still being read ends the program at
// once rather than after the start-up.
void TestStartup::terminatedWhileStarting()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile f(dir.filePath("c.cfg"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    const QByteArray line = "key value and a long rest of words to read # comment\n";
    // The line is 53 bytes, so (60 << 20) / 53 = 1,187,067 lines, about 62.9 MB: enough that
    // reading is still under way when the signal comes.
    for (qint64 i = 0; i < (qint64(60) << 20) / line.size(); ++i)
        f.write(line);
    f.close();
    QFile quit(dir.filePath("quit.bat"));
    QVERIFY(quit.open(QIODevice::WriteOnly));
    quit.write("quit\n");
    quit.close();
    const QStringList args{"-nw", "-c", f.fileName(), "-b", quit.fileName(), "-x"};
    // runChild is asked to send SIGTERM to the child; the checks below expect it to die of that
    // signal before the batch's quit line is logged.
    const ChildResult r =
        runChild(QORM2_BINARY, args, headlessEnvironment(), dir.path(), 120000, SIGTERM, 100);
    QVERIFY(r.started);
    QVERIFY(!r.timedOut);
    QVERIFY2(!r.output.contains("cmd quit"), "the start-up ran to its end first");
    // Death by the signal, rather than a normal exit, shows the signal was not held back until
    // start-up ended.
    QVERIFY2(!r.exited && r.signal == SIGTERM, r.output.right(2000).constData());
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
