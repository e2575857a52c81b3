#pragma once

#include <QString>
#include <QStringList>

class Body;
class ConfigStore;
class QApplication;
class QTranslator;
class SessionReport;

// What the command line and the configuration file decided for this run.
struct StartupSettings
{
    QString configFile;
    QString dataRoot;
    bool noTranslation = false;
    bool loadBatch = false;
    QString batchFile;
    bool execBatch = false;
    bool noWindow = false;
};

// The start-up steps, in the order the program runs them. Split up so that
// tests can drive the logic without a second application object.
void parseCommandLine(ConfigStore &store, const QStringList &args);
QString configFileName(const ConfigStore &store);
StartupSettings readConfiguration(ConfigStore &store);
bool installTranslation(QApplication &app, QTranslator &translator);
Body *createMainWindow(QApplication &app, const StartupSettings &settings);
void requestBatch(Body &body, const StartupSettings &settings);
// With "-nw -x" a batch that ends after a failure ends the program (a task
// on a cluster must not wait for ever on a failed run); a failure noted
// after the batch has ended (a result written late) ends it then. Without
// a failure the program stays up until "quit" or a signal.
void endFailedHeadlessBatch(Body &body, const StartupSettings &settings);
// The process's exit code: the event loop's when nothing failed, else the
// report's, with its summary line on the debug output.
int sessionExitCode(int loopCode, const SessionReport &report);

// Picks Qt's offscreen platform when there is no display and "-nw" is asked
// for, on the command line or in the configuration file it names.
bool chooseOffscreenIfHeadless(const QStringList &args);

// Looks at the command line before any window system is touched: "-h",
// "--help" and "--version" are answered in `out` and end the program
// (true); unknown options and options without their argument get one line
// each in `warnings`, and the program goes on.
bool answerCommandLine(const QStringList &args, QString &out, QStringList &warnings);

// The whole start-up and event loop; returns the process exit code.
int runQoRm2(int argc, char **argv);
