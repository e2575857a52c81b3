#pragma once

#include <QString>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

struct CalcRegion;

// The ways a slice is made from its ramp-filtered sinogram rows. A method
// is one class derived from ReconMethod, its value here and in
// kReconAlgorithms, and its row (value, name, class) in the method table of
// reconmethod.cpp, which the name functions and makeReconMethod read.
enum class ReconAlgorithm {
    Fbp,     // back-projection with linear interpolation
    Gridrec, // Fourier gridding
};

constexpr std::array<ReconAlgorithm, 2> kReconAlgorithms{ReconAlgorithm::Fbp,
                                                         ReconAlgorithm::Gridrec};

// "fbp", "gridrec": the word of batch and setup files and of the plain core API.
QString reconAlgorithmName(ReconAlgorithm a);
// "FBP", "Gridrec": the choice's text in the window.
QString reconAlgorithmLabel(ReconAlgorithm a);
// Regardless of case and surrounding blanks; false in *ok (and Fbp) for a
// name that is none.
ReconAlgorithm reconAlgorithmFromName(const QString &name, bool *ok = nullptr);

// The filtered rows a method reconstructs from: `count` rows of n samples,
// row r seen at the angle theta[r] (radians). The sample n / 2 of a row lies
// on the rotation axis, which is the middle of the n x n result.
struct FilteredRows
{
    const double *const *rows = nullptr;
    int count = 0;
    int n = 0;
    const double *theta = nullptr;
};

// The smallest and largest value of a result; min > max when there is none.
struct ValueRange
{
    double min = 0;
    double max = 0;
    bool valid() const { return min <= max; }
};

// One slice reconstruction method. Every method takes the rows after the
// ramp filter all methods share (SliceKernel), so that the filter windows,
// the angle weights and the scaling to twice the attenuation per pixel are
// the same whichever method runs.
//
// One object serves one slice at a time; several objects may run at once.
class ReconMethod
{
public:
    virtual ~ReconMethod() = default;

    virtual ReconAlgorithm algorithm() const = 0;

    // An n x n result of zeros for a slice of `rows` rows; false, with a
    // message, when it cannot be had (too large, out of memory), leaving
    // size() 0.
    virtual bool prepare(int n, int rows) = 0;
    // Reconstructs the rows into the pixels of `region` (result pixels,
    // x1 and z1 exclusive) that the method covers; the others keep their
    // values. Up to `threads` threads; a set `cancel` flag abandons the work
    // (the result is then partial). The result must not depend on `threads`.
    virtual void reconstruct(const FilteredRows &rows, const CalcRegion &region, int threads,
                             const std::atomic<bool> *cancel) = 0;

    // A method whose result is a sum of one term per row may add the rows
    // one at a time, so that a panel shows the slice growing; addRow is
    // called only when addsRows() says so.
    virtual bool addsRows() const { return false; }
    virtual void addRow(const double *row, int n, double theta, const CalcRegion &region);

    // Rows are result()[z * size() + x].
    const std::vector<double> &result() const { return m_result; }
    int size() const { return m_n; }
    // Something was reconstructed since prepare.
    bool hasResult() const { return m_valid; }
    // Over the whole result; none before anything was reconstructed.
    ValueRange range() const;

protected:
    // For prepare: the zeros, or size 0 and a message when they cannot be had.
    bool clearResult(int n, int rows);

    std::vector<double> m_result;
    int m_n = 0;
    bool m_valid = false;
};

std::unique_ptr<ReconMethod> makeReconMethod(ReconAlgorithm a);
