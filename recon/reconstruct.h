#pragma once

#include "recon/sinogramgen.h"

#include <QMetaType>

#include <atomic>

class ImgDatas;
class SinogramBlocks;
class SliceKernel;
struct CalcConds;
struct HSgm;
struct ReconParams;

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

// Reconstructs one slice of a loaded set into kernel's result: the
// absorbance sinogram with the set's I0/BG images into hSgm, then
// reconstructRows with the angles of the run in `conds` (rowAngles) and the
// set's image count as the filter's projections.
//
// Returns false, leaving no result, when the request gives no usable
// sinogram. A set `cancel` flag abandons the slice within a row or a tile
// (false; the result is partial). The set must not change while this runs;
// several calls may run at once on their own hSgm and kernel.
bool reconstructSlice(const ImgDatas &set, const CalcConds &conds, const SliceRequest &req,
                      HSgm &hSgm, SliceKernel &kernel, CalcRegion &region, int threads,
                      const std::atomic<bool> *cancel = nullptr);

struct RowAngles;
// The steps after the sinogram, the same for the engines and the plain core
// API (ring removal comes before, on the detector lines: generateSinogram):
// the rows of the sinogram sgm (rows x w, row-major), cut to n = w / 2 * 2
// samples, are ramp-filtered with the window of `params`, divided by the
// transform length x `projections` (the rows when not positive), and made
// into the n x n slice by the method of `params`, into `region` (set to the
// whole slice when it was never set) at the angles of `a`. False, with a
// message, when w < 2 or the slice is refused.
bool reconstructRows(double *sgm, int w, int rows, const RowAngles &a, const ReconParams &params,
                     int projections, SliceKernel &kernel, CalcRegion &region, int threads,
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
// Evenly spread angles: `images` images over rangeDeg degrees, the first
// row being image `start`, all turned by originDeg degrees.
RowAngles evenRowAngles(double rangeDeg, int images, int start, double originDeg);
// The same for the set: the images' own angles (ImgDatas::projectionAngles)
// plus the angle origin when every image has one, a row past the last image
// adding the turn the angles cover (their count x their mean step); the
// even spread otherwise.
RowAngles rowAngles(const CalcConds &conds, const ImgDatas &set);

// The weights above for angles in radians; empty when they are evenly
// spread over their turn (a hundredth of a step).
std::vector<double> angleWeights(const std::vector<double> &theta);

Q_DECLARE_METATYPE(CalcRegion)
