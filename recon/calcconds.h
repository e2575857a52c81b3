#pragma once

#include "recon/reconparams.h"

// What one calculation run computes: the reconstruction parameters, the
// axis, the slice or range, the CoR, the angles of the images and the
// threads. The main window fills it from the processing panel when a run
// starts; engines read a copy of it (CalcRun) during the run.
struct CalcConds : ReconParams
{
    bool rotAxIsV = false;
    int sliceNo = 0;
    double cor = 0;
    double recordedCor1 = 0;
    double recordedCor2 = 0;
    int recordedSlice1 = -1;
    int recordedSlice2 = -1;
    double angleOrigin = 0; // degrees
    int dataSetImages = 0;
    double dataSetRange = 180.0; // degrees
    bool usePartialDataSet = false;
    int usingImages = 180;
    int startImageNo = 0;
    bool autoExec = false;
    int sliceFrom = 0;
    int sliceTo = 0;
    int sliceStep = 1;
    int threads = 1;
    int currentSlice = 0;
};

// The window's side of a run, which no engine reads: the panel that
// calculates, whether a run is active, and whether "calc_exec" of a batch
// started it.
struct CalcState
{
    bool calcCt1 = false;
    bool calcCt2 = false;
    bool calculating = false;
    bool startedByBatch = false;
};
