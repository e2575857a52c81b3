#pragma once

#include "recon/sinogramgen.h"

#include <QMetaType>

#include <atomic>

class CtFbp;
class ImgDatas;
class SinogramBlocks;
struct CalcConds;
struct HSgm;

// A calculation region in result pixels; x1 and z1 are exclusive. A region
// never set by anybody stands for the whole result.
struct CalcRegion
{
    double x0 = 0;
    double z0 = 0;
    double x1 = 2047;
    double z1 = 2047;
    bool set = false;
};

// One slice to reconstruct.
struct SliceRequest
{
    bool rotAxIsV = false;
    double cor = 0;
    int slice = 0;
    // A range's block sinograms, asked first; the slice's own sinogram is
    // made when they do not hold it.
    SinogramBlocks *blocks = nullptr;
};

// Reconstructs one slice of a loaded set into fbp.result: the absorbance
// sinogram with the set's I0/BG images into hSgm, its stripes removed as
// `conds` asks (ring removal), the ramp filter with the window of `conds` on
// every row, and the back-projection into `region` (set to the whole n x n result
// when it was never set) with the angles of the run in `conds`.
//
// fbp is sized for the sinogram's rows and length when needed; its divisor
// stays what the run's set-up gave it. Returns false, leaving the previous
// result, when the request gives no usable sinogram or fbp was never set up
// (CtFbp::setup) with the run's projections. A set `cancel` flag
// abandons the slice within a row or a tile (false; the result is partial).
// The set must not change while this runs; several calls may run at once on
// their own hSgm and fbp.
bool reconstructSlice(const ImgDatas &set, const CalcConds &conds, const SliceRequest &req,
                      HSgm &hSgm, CtFbp &fbp, CalcRegion &region, int threads,
                      const std::atomic<bool> *cancel = nullptr);

// The images a run's sinograms use.
PartialDataSet partialOf(const CalcConds &conds);

// Threads one slice may use so that the engines of a run together stay
// within the run's "Threads": all of them for a single slice, an equal share
// when a slice range keeps several engines busy at once.
int threadsPerSlice(const CalcConds &conds);

// Angle of sinogram row 0 and the step between rows, in radians, for a set
// of `images` images: row r is image (start + r) mod images, where start is
// the first image the sinogram actually uses.
struct RowAngles
{
    double theta0 = 0;
    double dTheta = 0;
    // Each row's own angle, in radians, when the images carry theirs; the
    // even spread above is used when empty.
    std::vector<double> theta;
    // With angles not evenly spread, each row's share of the half turn it
    // stands for (the mean of the gaps to its neighbours, modulo pi, over
    // the mean gap): a row's filtered values are scaled by it so that a
    // crowd of close angles does not outweigh a sparse stretch. Empty: 1.
    std::vector<double> weight;
    double at(int r) const { return theta.empty() ? dTheta * r + theta0 : theta[size_t(r)]; }
    // Row r of the sinogram, n samples, as the filter is to see it.
    const double *weighted(int r, const double *row, int n, std::vector<double> &buffer) const;
};
RowAngles rowAngles(const CalcConds &conds, int images);
// The same for the set: the images' own angles (ImgDatas::projectionAngles)
// plus the angle origin when every image has one, a row past the last image
// adding the turn the angles cover (their count x their mean step); the
// even spread otherwise.
RowAngles rowAngles(const CalcConds &conds, const ImgDatas &set);

// The weights above for angles in radians; empty when they are evenly
// spread over their turn (a hundredth of a step).
std::vector<double> angleWeights(const std::vector<double> &theta);

Q_DECLARE_METATYPE(CalcRegion)
