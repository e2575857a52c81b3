#pragma once

// A run of a setup on a SLURM cluster: the setup's work split into tasks of
// a job array, each a headless run of its own batch file that saves its
// results where a local run would. No scheduler of our own: SLURM places
// and retries the tasks; this only splits, writes and reads back.

#include "automation/clusterplan.h"
#include "automation/clusterrun.h"
#include "automation/clustersetup.h"
#include "automation/slurmstatus.h"
