#pragma once

#include "recon/calcconds.h"

#include <QMetaType>

#include <atomic>
#include <memory>

// One calculation run as its engines see it: the conditions as they were
// when its first slice was handed out, and the flag that abandons its
// slices. The controller makes one per run and never changes its conditions
// afterwards, so engines read them without locks; a stopped run stays
// stopped, so nothing of it survives into a later run.
struct CalcRun
{
    quint64 id = 0;
    CalcConds conds;
    // A CoR preview strip of this many slices: the engines reconstruct the
    // whole slice, save nothing and report the result by previewReady.
    int previewSlices = 0;
    mutable std::atomic<bool> stopped{false};
};

using CalcRunPtr = std::shared_ptr<const CalcRun>;

Q_DECLARE_METATYPE(CalcRunPtr)
