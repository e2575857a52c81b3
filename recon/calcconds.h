#pragma once

#include "recon/reconparams.h"

// The conditions of one calculation run. The main window owns the one record
// and fills it when a run starts; engines read it during the run, while it
// does not change.
struct CalcConds : ReconParams
{
    bool calcCt1 = false;
    bool calcCt2 = false;
    bool rotAxIsV = false;
    int sliceNo = 0;
    double cor = 0;
    double recordedCor1 = 0;
    double recordedCor2 = 0;
    int recordedSlice1 = -1;
    int recordedSlice2 = -1;
    double angleOrigin = 0;    // degrees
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
    double upperLimit = 10.0;
    double lowerLimit = -10.0;
    double offset = 10.0;
    bool calculating = false;
    bool startedByBatch = false;
};
