#pragma once

// Planning a cluster run: the tasks of a setup, each task's batch file, the
// job-array script and the sbatch line.

#include "automation/clustersetup.h"

#include <QList>
#include <QString>
#include <QStringList>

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
