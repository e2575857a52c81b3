/*
 * Starts the program and runs it to its exit code. Help and version requests are answered first,
 * before any display is needed. The command line then fills the shared ConfigStore, and Qt's
 * offscreen platform is chosen if no display is available. After that come the application object,
 * signal handling, message routing, the configuration, the translation and the main window. Any
 * batch is queued and the event loop runs. The order carries rules: the platform must be set
 * before QApplication exists, and the connections that end a failed windowless batch are made
 * before the batch is requested.
 */
#include "app/startup.h"

#include "common/configstore.h"
#include "common/dataroot.h"
#include "common/messagelog.h"
#include "common/sessionreport.h"
#include "mainwindow/body.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

// Serves both as the name used when neither -c nor -config is given and as the default handed to
// the store's argument parser.
static const QString kDefaultConfig = QStringLiteral("config.cfg");

// Shared by the real start-up and by the early look in chooseOffscreenIfHeadless, so both read the
// command line the same way.
void parseCommandLine(ConfigStore &store, const QStringList &args)
{
    store.initFromArgs(args, false, kDefaultConfig,
                       {QStringLiteral("-c"), QStringLiteral("-config")});
}

QString configFileName(const ConfigStore &store)
{
    QString name = kDefaultConfig;
    // -config is checked last, so it wins when both are given: "-c a.cfg -config b.cfg" reads
    // b.cfg.
    if (store.hasKey(QStringLiteral("-c")))
        name = store.valueOf(QStringLiteral("-c"));
    if (store.hasKey(QStringLiteral("-config")))
        name = store.valueOf(QStringLiteral("-config"));
    return name;
}

StartupSettings readConfiguration(ConfigStore &store)
{
    StartupSettings s;
    s.configFile = configFileName(store);
    // The file is read into the same store that holds the command-line keys, so keys from both are
    // seen by the hasKey tests below.
    store.readConfigFile(s.configFile);

    // The configuration's DataRoot, or the built-in default when it has none; a -d from the
    // command line overrides either.
    QString root = store.valueOf(QStringLiteral("DataRoot"), QString::fromLatin1(kBuiltInDataRoot));
    if (store.hasKey(QStringLiteral("-d")))
        root = store.valueOf(QStringLiteral("-d"), root);
    setDataRoot(root);
    s.dataRoot = root;

    // Each flag is only the presence of its key, whatever value it holds.
    s.noTranslation = store.hasKey(QStringLiteral("-e"));
    s.loadBatch = store.hasKey(QStringLiteral("-b"));
    s.execBatch = store.hasKey(QStringLiteral("-x"));
    s.noWindow = store.hasKey(QStringLiteral("-nw"));
    if (s.loadBatch)
        s.batchFile = store.valueOf(QStringLiteral("-b"), QStringLiteral("batchFile.bat"));
    return s;
}

// The caller keeps ownership of the translator, which must outlive its use by the application.
bool installTranslation(QApplication &app, QTranslator &translator)
{
    // A missing catalogue is not reported: the interface stays in English.
    const bool ok = translator.load(QStringLiteral(":qoRm2_ja_JP"), app.applicationDirPath());
    // Installed even when loading failed; the result only tells the caller.
    app.installTranslator(&translator);
    return ok;
}

Body *createMainWindow(QApplication &app, const StartupSettings &settings)
{
    // Made without a parent: the caller deletes it after the event loop.
    auto *body = new Body;
    // The window's finishing signal ends the event loop, which is how both the window and a
    // windowless run leave app.exec().
    QObject::connect(body, &Body::finishing, &app, &QCoreApplication::quit);
    // Without a window the Body is still made, because it carries the batch and the session
    // report, but it is never shown.
    if (!settings.noWindow) {
        body->show();
        body->resize(1, 1);
        body->placeWindows();
    }
    return body;
}

void requestBatch(Body &body, const StartupSettings &settings)
{
    // Load is requested before exec, so "-b file -x" starts the file just loaded.
    if (settings.loadBatch)
        body.batchLoad(settings.batchFile);
    if (settings.execBatch)
        body.batchExec();
}

void endFailedHeadlessBatch(Body &body, const StartupSettings &settings)
{
    if (!settings.noWindow || !settings.execBatch)
        return;
    // The flag lives in a shared_ptr held by both lambdas, so it survives this function and both
    // see one value.
    const auto ended = std::make_shared<bool>(false);
    // Quits only once the batch has ended and failures exist. A failure during the batch waits for
    // batchEnded; one noted after it quits at once. Body is captured by reference, and both
    // connections use body as their context, so they go away with it.
    const auto endIfFailed = [&body, ended] {
        if (*ended && body.sessionReport()->hasFailures())
            body.quitWhenIdle();
    };
    QObject::connect(&body, &Body::batchEnded, &body, [ended, endIfFailed] {
        *ended = true;
        endIfFailed();
    });
    QObject::connect(&body, &Body::failuresUpdated, &body, endIfFailed);
}

int sessionExitCode(int loopCode, const SessionReport &report)
{
    if (!report.hasFailures())
        return loopCode;
    // Written after message routing has stopped, so the summary reaches the terminal.
    qWarning().noquote() << report.summary();
    return report.exitCode();
}

bool chooseOffscreenIfHeadless(const QStringList &args)
{
    // A platform already chosen, or an X11 or Wayland display, leaves the choice to Qt; for
    // example, DISPLAY set returns false even with -nw.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return false;

    // A store of its own, so the global store is not filled before the real read in
    // readConfiguration.
    ConfigStore peek;
    parseCommandLine(peek, args);
    bool noWindow = peek.hasKey(QStringLiteral("-nw"));
    if (!noWindow) {
        // Only a look: the real read, with its messages, comes later in order.
        const QString name = configFileName(peek);
        if (!name.isEmpty() && QFile::exists(name)) {
            // A handler that drops everything silences the file's messages during this look; the
            // previous handler is put back right after.
            const QtMessageHandler previous = qInstallMessageHandler(
                [](QtMsgType, const QMessageLogContext &, const QString &) {});
            peek.readConfigFile(name);
            qInstallMessageHandler(previous);
            noWindow = peek.hasKey(QStringLiteral("-nw"));
        }
    }
    // Must happen before QApplication is constructed, which is when Qt reads QT_QPA_PLATFORM.
    if (noWindow)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return noWindow;
}

namespace {
// SIGTERM and SIGINT end the event loop normally so that every worker thread
// is joined and nothing half-written is left behind. Before the loop runs
// (reading the configuration, building the window) there is nothing to
// finish, and nobody would read the pipe: the signal ends the process at once.
int g_signalFd[2] = {-1, -1};
// Set by a zero-delay timer, which fires only once the event loop runs; read by the signal
// handler.
volatile sig_atomic_t g_loopRunning = 0;

// Uses only calls allowed in a signal handler. Before the loop, it restores the default action and
// raises the signal again, so the process ends as if no handler existed. During the loop, it
// writes one byte to the socket pair, which turns the signal into an event.
void onTerminateSignal(int sig)
{
    if (!g_loopRunning) {
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalFd[0], &c, 1);
}

void installTerminationHandler(QApplication &app)
{
    // If the pair can't be made, no handler is installed and both signals keep their default
    // action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFd) != 0)
        return;
    // Watches the read end; the handler writes to the other end, g_signalFd[0].
    auto *notifier = new QSocketNotifier(g_signalFd[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        // Disabled so that later bytes no longer wake it: one quit is enough.
        notifier->setEnabled(false);
        char c;
        [[maybe_unused]] const ssize_t n = ::read(g_signalFd[1], &c, 1);
        QCoreApplication::quit();
    });
    QTimer::singleShot(0, &app, [] { g_loopRunning = 1; });
    struct sigaction sa = {};
    sa.sa_handler = onTerminateSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}
} // namespace

bool answerCommandLine(const QStringList &args, QString &out, QStringList &warnings)
{
    static const QStringList withArgument{QStringLiteral("-c"), QStringLiteral("-config"),
                                          QStringLiteral("-d")};
    static const QStringList known = withArgument
                                     + QStringList{QStringLiteral("-e"), QStringLiteral("-b"),
                                                   QStringLiteral("-x"), QStringLiteral("-nw")};
    // Starts at 1 to skip the program name. The first help or version request returns at once, and
    // warnings for the arguments before it are already collected.
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            out = QStringLiteral(
                "Usage: qorm2 [-c file | -config file] [-d dir] [-e] [-b batchfile] [-x] [-nw]\n"
                "  -c file, -config file  configuration file to read (default config.cfg)\n"
                "  -d dir                 data root: where every file dialog starts\n"
                "  -e                     English interface (no Japanese translation)\n"
                "  -b file                load this batch file at start\n"
                "  -x                     start the loaded batch\n"
                "  -nw                    no window; the batch and the configuration drive the run\n"
                "  -h, --help             this text\n"
                "  --version              the version\n");
            return true;
        }
        if (a == QLatin1String("--version")) {
            out = QStringLiteral("qoRm2 %1\n").arg(QStringLiteral(QORM2_VERSION));
            return true;
        }
        // An option with a value takes the next argument unless none is left or it begins with
        // '-'. In "-c -nw" a warning is added, and -nw is then checked as its own option.
        if (withArgument.contains(a)) {
            if (i + 1 >= args.size() || args.at(i + 1).startsWith(QLatin1Char('-')))
                warnings << QStringLiteral("Option %1 needs an argument").arg(a);
            else
                ++i;
            continue;
        }
        // -b has an optional value: with none, nothing is said.
        if (a == QLatin1String("-b")) {
            if (i + 1 < args.size() && !args.at(i + 1).startsWith(QLatin1Char('-')))
                ++i;
            continue;
        }
        // Words that are no option, and values already taken, pass without a warning.
        if (a.startsWith(QLatin1Char('-')) && !known.contains(a))
            warnings << QStringLiteral("Unknown option: %1").arg(a);
    }
    return false;
}

int runQoRm2(int argc, char **argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    QString answer;
    QStringList warnings;
    // Answered before QApplication exists, so help and version work without any display.
    const bool answered = answerCommandLine(args, answer, warnings);
    for (const QString &w : warnings)
        std::fprintf(stderr, "%s\n", qPrintable(w));
    if (answered) {
        std::fputs(qPrintable(answer), stdout);
        return 0;
    }

    ConfigStore &store = configStore();
    // Parsed into the global store before the offscreen look, which makes its own copy from the
    // same args.
    parseCommandLine(store, args);

    chooseOffscreenIfHeadless(args);
    QApplication app(argc, argv);
    QTranslator translator;
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Installed right after the application exists. Until the loop starts, a signal still ends the
    // process directly.
    installTerminationHandler(app);

    // Routed before the configuration is read, so that the window shows what
    // reading it said; without a window the terminal alone gets the messages.
    MessageLog log;
    routeMessagesTo(&log);
    const StartupSettings settings = readConfiguration(store);
    if (settings.noWindow)
        stopRoutingMessages();
    if (!settings.noTranslation)
        installTranslation(app, translator);

    Body *body = createMainWindow(app, settings);
    if (!settings.noWindow)
        body->setMessageLog(&log);
    // Read after the window is gone: results still written while it ends
    // are counted.
    const std::shared_ptr<const SessionReport> report = body->sessionReport();
    // Connected before any batch is requested, so its batchEnded can't pass unseen.
    endFailedHeadlessBatch(*body, settings);
    requestBatch(*body, settings);

    // Returns when the window finishes or a SIGTERM/SIGINT arrives through the socket pair.
    const int rc = app.exec();
    // The worker threads, which may still log, end with the window.
    delete body;
    stopRoutingMessages();
    // The report's shared_ptr keeps it alive past the delete of the Body.
    return sessionExitCode(rc, *report);
}
