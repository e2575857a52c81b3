#pragma once

// SLURM's answers (sbatch, squeue, sacct) and the status of a run's tasks.

#include "automation/clusterrun.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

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
