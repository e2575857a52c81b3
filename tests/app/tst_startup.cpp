#include "common/configstore.h"
#include "common/dataroot.h"
#include "app/startup.h"
#include "mainwindow/body.h"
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

class TestStartup : public QObject
{
    Q_OBJECT

private:
    QString write(const QString &name, const QString &text);
    StartupSettings start(const QStringList &args);
    QTemporaryDir m_dir;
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
};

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
    m_store.clear();
    setDataRoot(kBuiltInDataRoot);
    parseCommandLine(m_store, QStringList{"qorm2"} + args);
    return readConfiguration(m_store);
}

void TestStartup::init()
{
    QVERIFY(m_dir.isValid());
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
    QTest::newRow("DataRoot from file")
        << "DataRoot /beam/data\n" << QStringList{} << "/beam/data" << "-" << false << false
        << false;
    QTest::newRow("-d over DataRoot")
        << "DataRoot /beam/data\n" << QStringList{"-d", "/other"} << "/other" << "-" << false
        << false << false;
    QTest::newRow("-d without a value") << "DataRoot /beam/data\n" << QStringList{"-d"} << ""
                                        << "-" << false << false << false;
    QTest::newRow("-b without a name") << "-" << QStringList{"-b", "-x"} << builtIn << "" << true
                                       << false << false;
    QTest::newRow("-b with a name") << "-" << QStringList{"-b", "run.bat"} << builtIn << "run.bat"
                                    << false << false << false;
    QTest::newRow("-x without -b") << "-" << QStringList{"-x"} << builtIn << "-" << true << false
                                   << false;
    QTest::newRow("-nw in the file") << "-nw\n" << QStringList{} << builtIn << "-" << false << true
                                     << false;
    QTest::newRow("file value replaces option")
        << "-b fromfile.bat\n" << QStringList{"-b", "cmd.bat"} << builtIn << "fromfile.bat"
        << false << false << false;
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

    if (config != "-")
        write("config.cfg", config);
    else
        QTest::ignoreMessage(QtDebugMsg, "Can't open config file :  \"config.cfg\"");
    const StartupSettings s = start(args);
    QCOMPARE(s.configFile, QString("config.cfg"));
    QCOMPARE(s.dataRoot, dataRoot);
    QCOMPARE(::dataRoot(), dataRoot);
    QCOMPARE(s.loadBatch, batch != "-");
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
    const StartupSettings s = start({"-c", "a.cfg", "-config", "b.cfg"});
    QCOMPARE(s.configFile, QString("b.cfg"));
    QCOMPARE(s.dataRoot, QString("/from/b"));
    QVERIFY(!m_store.hasKey("fromA"));
}

void TestStartup::missingConfigNameStillStarts()
{
    write("config.cfg", "DataRoot /not/read\n");
    QTest::ignoreMessage(QtDebugMsg, "Can't open config file :  \"\"");
    const StartupSettings s = start({"-c", "-nw"});
    QCOMPARE(s.configFile, QString());
    QCOMPARE(s.dataRoot, QString(kBuiltInDataRoot));
    QVERIFY(s.noWindow);
}

void TestStartup::windowShownUnlessNoWindow()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    QVERIFY(app);
    for (const bool noWindow : {true, false}) {
        StartupSettings s;
        s.noWindow = noWindow;
        std::unique_ptr<Body> body(createMainWindow(*app, s));
        QCOMPARE(body->windowTitle(), QString("QO Rm2"));
        QCOMPARE(body->isVisible(), !noWindow);

        QSignalSpy finishing(body.get(), &Body::finishing);
        body->close();
        QCOMPARE(finishing.count(), 1);
    }
}

void TestStartup::batchRequestsInOrder()
{
    Body body;
    QStringList seen;
    connect(&body, &Body::callBatchLoad, this, [&](const QString &f) { seen << "load:" + f; });
    connect(&body, &Body::callBatchExec, this, [&] { seen << "exec"; });

    StartupSettings s;
    s.loadBatch = true;
    s.batchFile = "";
    s.execBatch = true;
    requestBatch(body, s);
    QCOMPARE(seen, (QStringList{"load:", "exec"}));

    seen.clear();
    s.loadBatch = false;
    requestBatch(body, s);
    QCOMPARE(seen, QStringList{"exec"});
}

void TestStartup::translationInstalled()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    QTranslator translator;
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
    QTest::newRow("no display, -nw in named file")
        << QByteArray() << QStringList{"-c", "other.cfg"} << "-" << true;
    QTest::newRow("no display, window wanted") << QByteArray() << QStringList{} << "-" << false;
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
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");

    qputenv("QT_QPA_PLATFORM", savedPlatform);
    qputenv("DISPLAY", savedDisplay);
    qputenv("WAYLAND_DISPLAY", savedWayland);

    QCOMPARE(chosen, offscreen);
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
    QVERIFY2(!proc.waitForFinished(2000), proc.readAllStandardError().constData());
    proc.terminate();
    QVERIFY(proc.waitForFinished(20000));
    const QByteArray err = proc.readAllStandardError();
    QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
    QCOMPARE(proc.exitCode(), 0);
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
    QTest::newRow("-d alone") << QStringList{"-nw", "-d"} << false
                              << QStringList{"Option -d needs an argument"};
    QTest::newRow("-c before an option") << QStringList{"-c", "-nw"} << false
                                         << QStringList{"Option -c needs an argument"};
    QTest::newRow("unknown") << QStringList{"-q", "-nw"} << false
                             << QStringList{"Unknown option: -q"};
    QTest::newRow("-b with and without file") << QStringList{"-b", "run.bat", "-x", "-b"} << false
                                               << QStringList{};
}

void TestStartup::commandLineAnswers()
{
    QFETCH(QStringList, args);
    QFETCH(bool, answered);
    QFETCH(QStringList, warnings);
    QString out;
    QStringList said;
    QCOMPARE(answerCommandLine(QStringList{"qorm2"} + args, out, said), answered);
    QCOMPARE(said, warnings);
    QCOMPARE(out.isEmpty(), !answered);
}

void TestStartup::helpWithoutDisplay_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expected");
    QTest::newRow("--help") << "--help" << "Usage: qorm2";
    QTest::newRow("-h") << "-h" << "-nw";
    QTest::newRow("--version") << "--version" << "qoRm2 " QORM2_VERSION;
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
    QVERIFY(proc.waitForFinished(20000));
    QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
    QCOMPARE(proc.exitCode(), 0);
    QVERIFY(QString::fromLocal8Bit(proc.readAllStandardOutput()).contains(expected));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
