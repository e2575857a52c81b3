#pragma once

#include <atomic>

// The back-projection kernels behind CtFbp::backProjectAll.
//
// Every path visits the pixels the plain loop visits (calculation region and
// reconstruction circle) and adds bin k = floor(v) only when 0 <= k < n - 1,
// deciding both with the plain loop's arithmetic. Inside that, the vector
// paths interpolate with fused multiply-adds, so their sums differ from the
// plain loop's in the last bits only. A pixel adds the rows in the order
// 0, 1, ... whatever the thread count, so each path gives the same bits on
// every run.
enum class BpPath { Auto, Portable, Avx2, Avx512 };

struct BpJob
{
    int n = 0;
    int rows = 0;
    const double *const *filtered = nullptr; // `rows` rows of n values
    const double *co = nullptr;              // cos and sin of each row's angle
    const double *si = nullptr;
    double x0 = 0, x1 = 0, z0 = 0, z1 = 0; // calculation region
};

// Whether this processor runs the path; Auto and Portable always run.
bool bpPathAvailable(BpPath path);
// The fastest available path.
BpPath bpBestPath();

// Adds every row's share to result (n x n, rows result[z * n + x]) with the
// given path (Auto picks the best; an unavailable one falls back to it).
// A set `cancel` flag skips the tiles not yet started.
void backProjectRows(const BpJob &job, double *result, BpPath path, int threads,
                     const std::atomic<bool> *cancel = nullptr);
