// qorm2-submit: runs a setup of qoRm2 as a SLURM job array of headless
// runs, and shows or repairs such a run afterwards.
#include "automation/clustersubmit.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

#include <cstdio>

namespace {
// A function-local static, so every caller writes through one buffered stream on stdout. Qt::endl
// flushes it.
QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

// Prints the message with the program name to stderr and returns 1, so callers can write `return
// fail(...)`.
int fail(const QString &message)
{
    std::fprintf(stderr, "qorm2-submit: %s\n", qPrintable(message));
    return 1;
}

// Result of one SLURM command. ok holds only for a normal exit with code 0, output is the raw
// stdout, and why holds a readable reason on failure.
struct Ran
{
    bool ok = false;
    QByteArray output;
    QString why;
};

// A SLURM command, by its argument list: no shell sees a path or a value.
Ran runSlurm(const QString &program, const QStringList &args, const QString &workDir)
{
    Ran r;
    QProcess p;
    p.setWorkingDirectory(workDir);
    // Keeping stderr separate leaves stdout clean for parsing the job id and the task states.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    // Fails here if the program cannot be launched, for example when it is not on PATH on a
    // machine without SLURM.
    if (!p.waitForStarted(30000)) {
        r.why = QStringLiteral("%1 could not be started (%2)").arg(program, p.errorString());
        return r;
    }
    // After 2 minutes the command is killed and given up to 5 s to end. The result stays not ok.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(5000);
        r.why = QStringLiteral("%1 did not answer within 2 minutes").arg(program);
        return r;
    }
    r.output = p.readAllStandardOutput();
    const QByteArray err = p.readAllStandardError().trimmed();
    // A crash counts as failure even when its exit code reads 0. stderr is used only for the
    // message.
    r.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!r.ok)
        r.why = QStringLiteral("%1 ended with exit code %2: %3")
                    .arg(program)
                    .arg(p.exitCode())
                    .arg(QString::fromLocal8Bit(err));
    return r;
}

// Builds the line printed by --dry-run, "cd DIR && sbatch ARGS", with every word shell-quoted so
// it can be pasted into a shell. It is only printed, never run.
QString commandLine(const QString &dir, const QStringList &args)
{
    QStringList words{QStringLiteral("cd"), shellQuote(dir), QStringLiteral("&&"),
                      QStringLiteral("sbatch")};
    for (const QString &a : args)
        words << shellQuote(a);
    return words.join(QLatin1Char(' '));
}

// Submits tasks `ids` of the run in `runDir` and records the job.
int submit(const QString &runDir, ClusterRun &run, const QList<int> &ids, bool dryRun)
{
    // The array spec covers exactly `ids`, limited by the run's throttle.
    const QStringList args =
        clusterSbatchArguments(run.slurmOptions, clusterArraySpec(ids, run.throttle));
    // A dry run returns before any job is recorded, so the manifest stays as it was.
    if (dryRun) {
        out() << commandLine(runDir, args) << Qt::endl;
        return 0;
    }
    const Ran r = runSlurm(QStringLiteral("sbatch"), args, runDir);
    if (!r.ok)
        return fail(r.why);
    // The job id comes from sbatch's stdout. If none can be parsed, this counts as a failure even
    // though sbatch itself succeeded.
    const QString job = parseSbatchJobId(r.output);
    if (job.isEmpty())
        return fail(
            QStringLiteral("sbatch gave no job id: %1").arg(QString::fromLocal8Bit(r.output)));
    // Appended together with its task ids so that status can map array tasks back to the run. Each
    // resubmission adds a further job for the same ids.
    run.jobs << ClusterRun::Job{job, ids};
    QString error;
    // At this point the job is already queued, so the message names the job id to let the user
    // follow it by hand.
    if (!saveClusterManifest(runDir, run, &error))
        return fail(QStringLiteral("job %1 submitted, but not recorded: %2").arg(job, error));
    // Only the job id goes to stdout, which lets scripts capture it.
    out() << job << Qt::endl;
    return 0;
}

// Asks squeue for queued and running tasks and sacct for finished ones, per recorded job id, and
// lets clusterStatus merge both with the run folder. *queueRead is false only when squeue failed,
// and it stays true when no job is recorded.
QList<ClusterTaskStatus> statusOf(const QString &runDir, const ClusterRun &run, bool *queueRead)
{
    *queueRead = true;
    // Each job id is queried only once, even if it was recorded more than once.
    QStringList jobIds;
    for (const ClusterRun::Job &j : run.jobs)
        if (!jobIds.contains(j.id))
            jobIds << j.id;
    QHash<QString, QHash<int, QString>> live, ended;
    // With no recorded jobs, no SLURM command runs and both maps stay empty.
    if (!jobIds.isEmpty()) {
        // Without the queue (no SLURM here) the tasks' own records still tell.
        const Ran q = runSlurm(QStringLiteral("squeue"),
                               {QStringLiteral("-h"), QStringLiteral("-r"), QStringLiteral("-o"),
                                QStringLiteral("%i|%T")},
                               runDir);
        // A failed squeue is reported but not fatal: status still gets shown, and the caller
        // decides from *queueRead.
        if (!q.ok)
            std::fprintf(stderr, "qorm2-submit: %s\n", qPrintable(q.why));
        *queueRead = q.ok;
        // Only with accounting; otherwise it says so and is left out.
        const Ran a = runSlurm(QStringLiteral("sacct"),
                               {QStringLiteral("-n"), QStringLiteral("-P"), QStringLiteral("-X"),
                                QStringLiteral("-o"), QStringLiteral("JobID,State"),
                                QStringLiteral("-j"), jobIds.join(QLatin1Char(','))},
                               runDir);
        // Both outputs cover every listed job, and each is parsed once per id into a map from task
        // number to state.
        for (const QString &id : jobIds) {
            if (q.ok)
                live.insert(id, parseSlurmTaskStates(q.output, id));
            if (a.ok)
                ended.insert(id, parseSlurmTaskStates(a.output, id));
        }
    }
    return clusterStatus(runDir, run, live, ended);
}
} // namespace

// Has two modes. The first takes a run folder and either shows its status or resubmits. The second
// takes a setup and a new run folder, plans the tasks, writes them and submits them as one array.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qorm2-submit"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Runs a setup file of qoRm2 on a SLURM cluster as a job array of headless runs,\n"
        "one task per data set of its series or per block of slices, each saving its\n"
        "results where a local run would.\n\n"
        "  qorm2-submit [options] SETUP RUNFOLDER     write the tasks and submit them\n"
        "  qorm2-submit --status RUNFOLDER            tasks, their SLURM state, results\n"
        "  qorm2-submit --resubmit-failed RUNFOLDER   run again those with results missing\n\n"
        "Relative paths of the setup are taken from the current directory, where the\n"
        "tasks run too."));
    p.addHelpOption();
    const QCommandLineOption slices(QStringLiteral("slices"),
                                    QStringLiteral("One task per block of K slices of each data "
                                                   "set (default: one task per data set)."),
                                    QStringLiteral("K"));
    const QCommandLineOption maxTasks(
        QStringLiteral("max-tasks"),
        QStringLiteral("Most tasks a run may make (default %1, within SLURM's default "
                       "MaxArraySize of 1001).")
            .arg(ClusterOptions::kDefaultMaxTasks),
        QStringLiteral("N"), QString::number(ClusterOptions::kDefaultMaxTasks));
    const QCommandLineOption partition(QStringLiteral("partition"),
                                       QStringLiteral("SLURM partition."), QStringLiteral("name"));
    const QCommandLineOption time(QStringLiteral("time"),
                                  QStringLiteral("Time limit per task, e.g. 2:00:00."),
                                  QStringLiteral("limit"));
    const QCommandLineOption cpus(
        QStringLiteral("cpus-per-task"),
        QStringLiteral("Processors per task, its \"Threads\" (default 1)."), QStringLiteral("N"),
        QStringLiteral("1"));
    const QCommandLineOption mem(QStringLiteral("mem"), QStringLiteral("Memory per task, e.g. 8G."),
                                 QStringLiteral("size"));
    const QCommandLineOption throttle(QStringLiteral("throttle"),
                                      QStringLiteral("Most tasks running at once (%N of --array)."),
                                      QStringLiteral("N"));
    const QCommandLineOption extra(QStringLiteral("sbatch-option"),
                                   QStringLiteral("A further option of sbatch, e.g. "
                                                  "--sbatch-option=--account=xafs (repeatable)."),
                                   QStringLiteral("option"));
    const QCommandLineOption program(QStringLiteral("qorm2"),
                                     QStringLiteral("The qorm2 the tasks run (default: the one "
                                                    "beside qorm2-submit)."),
                                     QStringLiteral("path"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"),
                                    QStringLiteral("Write everything and print the sbatch line "
                                                   "instead of running it."));
    const QCommandLineOption status(QStringLiteral("status"),
                                    QStringLiteral("Show the tasks of a run folder."));
    const QCommandLineOption resubmit(QStringLiteral("resubmit-failed"),
                                      QStringLiteral("Submit again the tasks of a run folder whose "
                                                     "results are missing or that failed."));
    p.addOptions({slices, maxTasks, partition, time, cpus, mem, throttle, extra, program, dryRun,
                  status, resubmit});
    p.addPositionalArgument(QStringLiteral("SETUP"),
                            QStringLiteral("A setup file saved by qoRm2."));
    p.addPositionalArgument(QStringLiteral("RUNFOLDER"),
                            QStringLiteral("A new folder for the tasks' files."));
    p.process(app);
    const QStringList pos = p.positionalArguments();
    QString error;

    // These two options exclude each other and take exactly one positional argument.
    if (p.isSet(status) || p.isSet(resubmit)) {
        if (pos.size() != 1 || (p.isSet(status) && p.isSet(resubmit)))
            return fail(QStringLiteral("--status and --resubmit-failed take one run folder"));
        // Made absolute because it becomes the working directory of sbatch and of the shown
        // dry-run command.
        const QString runDir = QDir(pos.first()).absolutePath();
        ClusterRun run;
        if (!readClusterManifest(runDir, &run, &error))
            return fail(error);
        bool queueRead = true;
        const QList<ClusterTaskStatus> st = statusOf(runDir, run, &queueRead);
        if (p.isSet(status)) {
            out() << clusterStatusText(run, st);
            return 0;
        }
        // Without the queue a running task would look ended and run twice.
        if (!queueRead)
            return fail(QStringLiteral("The queue could not be read; nothing is resubmitted"));
        // Only reached with a readable queue. The tasks picked depend on clusterTasksToResubmit's
        // reading of the statuses.
        const QList<int> ids = clusterTasksToResubmit(st);
        if (ids.isEmpty()) {
            out() << "Nothing to resubmit" << Qt::endl;
            return 0;
        }
        QStringList names;
        for (int id : ids)
            names << QString::number(id);
        std::fprintf(stderr, "qorm2-submit: resubmitting task(s) %s\n",
                     qPrintable(names.join(QLatin1Char(' '))));
        return submit(runDir, run, ids, p.isSet(dryRun));
    }

    // showHelp prints the usage and exits with code 1.
    if (pos.size() != 2)
        p.showHelp(1);
    // An unset option yields its default and leaves *ok untouched. A leading '%' is stripped, so
    // --throttle=%4 and --throttle=4 both give 4.
    const auto number = [&p](const QCommandLineOption &o, int byDefault, bool *ok) {
        if (!p.isSet(o))
            return byDefault;
        QString v = p.value(o);
        if (v.startsWith(QLatin1Char('%')))
            v.remove(0, 1);
        return v.toInt(ok);
    };
    ClusterOptions o;
    // Each option has its own flag so that the matching error message can be chosen. `ok` belongs
    // to --slices.
    bool ok = true, okCpus = true, okThrottle = true, okMax = true;
    o.slicesPerTask = number(slices, 0, &ok);
    o.maxTasks = number(maxTasks, ClusterOptions::kDefaultMaxTasks, &okMax);
    if (!okMax || o.maxTasks < 1)
        return fail(QStringLiteral("--max-tasks takes a number of 1 or more"));
    o.cpusPerTask = number(cpus, 1, &okCpus);
    o.throttle = number(throttle, 0, &okThrottle);
    // The default 0 means one task per data set. An explicit --slices must be 1 or more.
    if (!ok || (p.isSet(slices) && o.slicesPerTask < 1))
        return fail(QStringLiteral("--slices takes a number of 1 or more"));
    if (!okCpus || !okThrottle)
        return fail(QStringLiteral("--cpus-per-task and --throttle take whole numbers"));
    o.partition = p.value(partition);
    o.time = p.value(time);
    o.memory = p.value(mem);
    o.sbatchExtra = p.values(extra);
    // An explicit path is resolved against the current directory. The default is the "qorm2" in
    // the directory of this program's executable.
    o.qorm2 = p.isSet(program)
                  ? QFileInfo(p.value(program)).absoluteFilePath()
                  : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("qorm2"));
    // The current directory is both where the setup's relative paths are resolved and where the
    // tasks run.
    o.workDir = QDir::currentPath();
    if (!checkClusterOptions(o, &error))
        return fail(error);

    ClusterSetup setup;
    if (!setup.read(pos[0], &error))
        return fail(error);
    // Notes from reading the setup are printed as warnings and do not stop the run.
    for (const QString &note : setup.notes())
        std::fprintf(stderr, "qorm2-submit: %s\n", qPrintable(note));
    QList<ClusterTask> tasks;
    if (!planClusterTasks(setup, o, &tasks, &error))
        return fail(error);

    const QString runDir = QDir(pos[1]).absolutePath();
    ClusterRun run;
    run.workDir = o.workDir;
    run.qorm2 = o.qorm2;
    run.slurmOptions = clusterSlurmOptions(o);
    run.throttle = o.throttle;
    run.tasks = tasks;
    // The tasks and the manifest are written before anything is submitted, so submit() can record
    // its job in the manifest.
    if (!writeClusterRun(runDir, setup, run, &error))
        return fail(error);
    qsizetype files = 0;
    QList<int> ids;
    for (const ClusterTask &t : tasks) {
        files += t.resultFiles.size();
        ids << t.id;
    }
    // Sizes are cast to long long to match %lld, since the width of qsizetype depends on the
    // platform.
    std::fprintf(stderr, "qorm2-submit: %lld task(s), %lld result file(s), in %s\n",
                 static_cast<long long>(tasks.size()), static_cast<long long>(files),
                 qPrintable(runDir));
    // All planned tasks go into a single job array.
    return submit(runDir, run, ids, p.isSet(dryRun));
}
