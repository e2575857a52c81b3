#pragma once

// A run of a setup on a SLURM cluster: the setup's work split into tasks of
// a job array, each a headless run of its own batch file that saves its
// results where a local run would. No scheduler of our own: SLURM places
// and retries the tasks; this only splits, writes and reads back.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The settings of a setup file as far as a cluster run needs them, and the
// lines every task runs before its own.
class ClusterSetup
{
public:
    static constexpr qint64 kMaxBytes = qint64(1) << 20;

    // False, with the reason, for a file that cannot be read as a setup.
    bool read(const QString &path, QString *error);
    void parse(const QString &text);

    // The setup's lines without those that run or end something (a task
    // adds its own) and without "ct_threads" (a task takes its threads from
    // SLURM); lines after "quit" are not part of it, as when it is loaded.
    const QStringList &taskLines() const { return m_lines; }
    // Lines left out, with why.
    const QStringList &notes() const { return m_notes; }

    // The last value of a setting; empty when the setup has none.
    QStringList args(const QString &keyword) const { return m_args.value(keyword.toLower()); }
    QString text(const QString &keyword) const { return args(keyword).value(0); }
    bool has(const QString &keyword) const { return m_args.contains(keyword.toLower()); }
    bool flag(const QString &keyword, bool byDefault = false) const;
    int integer(const QString &keyword, int byDefault = 0) const;

    enum Kind { EngDirs, KveStd, Rx4Std };
    Kind kind() const { return m_kind; }
    bool rotAxisVertical() const { return m_rotAxV; }
    // The engines (CT2) calculate; the single-engine panel (CT1) saves
    // nothing. A setup saved with CT2 says "calc_ct1 0", which a fresh
    // window would not act on, so tasks then choose CT2 themselves.
    bool usesEngines() const { return m_ct2; }
    bool needsCt2Line() const { return m_ct2 && !m_ct2Chosen; }

private:
    QStringList m_lines, m_notes;
    QHash<QString, QStringList> m_args; // by lower-case keyword
    Kind m_kind = KveStd;
    bool m_rotAxV = false;
    bool m_ct2 = false;
    bool m_ct2Chosen = false; // by a "calc_ct2 1" line
};

// One data set of a run: the tag its results are named by, and one of its
// image files, whose size bounds the slices.
struct ClusterDataSet
{
    QString tag;
    QString imageFile;
};

// The data sets the setup names, in the order a local run takes them, with
// relative paths taken from `workDir`: those of its series (`series` true),
// or the one set of its "images_load" line. False, with the reason, when
// there is none.
bool listClusterDataSets(const ClusterSetup &setup, const QString &workDir,
                         QList<ClusterDataSet> *sets, bool *series, QString *error);

// The slices a run calculates on images of `lines` slices, in order, as the
// calculation clips them: From .. To by Step with auto execution on the
// engines, else the one current slice.
QList<int> clusterRunSlices(const ClusterSetup &setup, int lines);

struct ClusterTask
{
    int id = 0;        // the array index, from 1
    int setIndex = -1; // in the series, from 0; -1 for a run of one set
    QString tag;
    QList<int> slices;
    bool ownRange = false;   // a block of the range: the task sets From and To
    QStringList resultFiles; // absolute
    QString label() const;
};

struct ClusterOptions
{
    int slicesPerTask = 0; // 0: one task per data set
    QString partition, time, memory;
    int cpusPerTask = 1;
    int throttle = 0; // most tasks at once; 0 no limit
    // Most tasks a run may make: SLURM's default MaxArraySize of 1001 takes
    // array indices up to 1000.
    int maxTasks = kDefaultMaxTasks;
    static constexpr int kDefaultMaxTasks = 1000;
    QStringList sbatchExtra;
    QString qorm2;   // the program the tasks run, absolute
    QString workDir; // where tasks run; relative paths of the setup start here
};

// Checks the options; false, with the reason, for a value SLURM would not
// take or that could change what the command line says.
bool checkClusterOptions(const ClusterOptions &options, QString *error);

// The tasks of a run. False, with the reason, when the setup saves nothing,
// calculates nothing on the images, or cannot be split as asked.
bool planClusterTasks(const ClusterSetup &setup, const ClusterOptions &options,
                      QList<ClusterTask> *tasks, QString *error);

// The batch file of one task: the setup's lines, the task's set and slices,
// "calc_exec" and "quit".
QString clusterTaskBatch(const ClusterSetup &setup, const ClusterTask &task, int taskCount);

// A text as one word of a POSIX shell, in single quotes where needed.
QString shellQuote(const QString &text);

// The job-array script: task N runs task-N.bat headless in the work
// directory with "Threads" from SLURM_CPUS_PER_TASK, and records its exit
// code in task-N.exit.
QString clusterJobScript(const QString &runDir, const QString &workDir, const QString &qorm2);

// SLURM's array list of task ids ("1-3", "2,5-6"), with "%throttle".
QString clusterArraySpec(QList<int> ids, int throttle);

// The arguments of sbatch for the script of a run folder; sbatch runs in
// that folder, so no path of the user's is among them.
QStringList clusterSbatchArguments(const QStringList &slurmOptions, const QString &arraySpec);
// The SLURM options of a run (partition, time, cpus, memory, extras).
QStringList clusterSlurmOptions(const ClusterOptions &options);

constexpr const char *kClusterScript = "qorm2-array.sh";
constexpr const char *kClusterManifest = "run.json";

// What a run folder records: its tasks and the jobs that ran them.
struct ClusterRun
{
    struct Job
    {
        QString id;
        QList<int> tasks;
    };
    QString workDir, qorm2;
    QStringList slurmOptions;
    int throttle = 0;
    QList<ClusterTask> tasks;
    QList<Job> jobs;

    // The newest job that ran task `id`; empty when none did.
    QString jobOf(int id) const;
};

// Writes the batch files, the script and the manifest into `runDir`, which
// must not hold a run already. False, with the reason, on failure.
bool writeClusterRun(const QString &runDir, const ClusterSetup &setup, const ClusterRun &run,
                     QString *error);
bool saveClusterManifest(const QString &runDir, const ClusterRun &run, QString *error);
bool readClusterManifest(const QString &runDir, ClusterRun *run, QString *error);

// The job id sbatch --parsable prints ("123" or "123;cluster"); empty when
// the text holds none.
QString parseSbatchJobId(const QByteArray &output);
// Task states of job `jobId` from lines "JOBID_TASK|STATE" as squeue -r
// -o "%i|%T" or sacct -P -X -o JobID,State print them; pending ranges such
// as "123_[2-4,7%2]" count for each of their tasks.
QHash<int, QString> parseSlurmTaskStates(const QByteArray &output, const QString &jobId);

struct ClusterTaskStatus
{
    int id = 0;
    QString state;       // SLURM's, or from the task's exit record
    bool live = false;   // still queued or running
    bool failed = false; // its last run ended with an exit code not 0
    int present = 0, expected = 0;
    QStringList missing;
};

// The state of every task: `live` and `ended` are SLURM's states per job
// id (squeue, sacct), each task's exit record and its result files.
QList<ClusterTaskStatus> clusterStatus(const QString &runDir, const ClusterRun &run,
                                       const QHash<QString, QHash<int, QString>> &live,
                                       const QHash<QString, QHash<int, QString>> &ended);
// Tasks to run again: not queued nor running, and with results missing or a
// failed last run.
QList<int> clusterTasksToResubmit(const QList<ClusterTaskStatus> &status);
QString clusterStatusText(const ClusterRun &run, const QList<ClusterTaskStatus> &status);
