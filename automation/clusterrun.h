#pragma once

// The record of a cluster run in its folder (run.json), and the folder's
// files written from a plan.

#include "automation/clusterplan.h"

#include <QList>
#include <QString>
#include <QStringList>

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
