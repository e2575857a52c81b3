#pragma once

#include <fftw3.h>

// FFTW plans by kind and length, made once and shared by the whole process.
// Only the planner takes the lock: executing a plan on other arrays
// (fftw_execute_dft*) is thread-safe when they are aligned as fftw_malloc
// aligns them.
enum class PlanKind {
    R2c,
    C2r,
    DftForward,
    DftBackward,
};

// Null when FFTW could not make the plan.
fftw_plan cachedPlan(PlanKind kind, int length);
// The same in single precision.
fftwf_plan cachedPlanF(PlanKind kind, int length);
