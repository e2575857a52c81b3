#pragma once

#include <memory>
#include <vector>

// A strip of slices reconstructed at CoRs around a guess, with the
// variation of each slice, which tells which CoR gives the cleanest slice.
//
// A slice's variation is its total variation per pixel (mean length of the
// gradient) of the slice blurred by a Gaussian of 1.4 pixels, over the disc
// that every slice of the strip covers, centred on the axis: a wrong CoR
// turns each edge into a doubled edge with arcs, which add variation, while
// noise adds about the same to every slice. Lower is sharper. It needs no
// value range or histogram bins, so slices are compared as they arrive.
// A CoR between two pixels has its sinogram resampled halfway and so
// smoothed; the blur and the best pick (by sub-pixel phase) keep it from
// looking sharper for that alone.
class CorPreview
{
public:
    // Largest k: a strip of 2 k + 1 slices.
    static constexpr int kMaxHalf = 50;

    // CoRs cor + i step, i = -k .. k; empty for k < 0, a step that is not
    // positive or a CoR that is not finite; k is cut to kMaxHalf.
    static std::vector<double> cors(double cor, int k, double step);

    // A new strip for a detector line of `lineLength` pixels; the CoRs that
    // leave no sinogram on it are dropped. Forgets earlier results.
    void start(double cor, int k, double step, int lineLength);

    const std::vector<double> &cors() const { return m_cors; }
    int count() const { return int(m_cors.size()); }
    // The CoR's place in the strip, -1 when it is none of them.
    int indexOf(double cor) const;
    // Result size of slice i: the grid of its CoR.
    int size(int i) const;
    // Radius of the disc the variations are taken over.
    double radius() const { return m_radius; }

    // Stores slice i (size(i) x size(i) values) and its variation; false when
    // i or the size does not fit.
    bool setResult(int i, std::shared_ptr<const std::vector<double>> result, int n);
    bool hasResult(int i) const;
    const std::vector<double> *result(int i) const;
    double variation(int i) const;
    int done() const;
    // The slice with the lowest variation so far, the middle one on a tie;
    // -1 before the first.
    int lowestIndex() const;
    // The slice nearest the sharpest CoR: the minima of the variation among
    // slices of the same sub-pixel phase, each refined by a parabola,
    // averaged; the lowest variation where no phase has an inner minimum.
    int bestIndex() const;

private:
    std::vector<double> m_cors;
    std::vector<int> m_sizes;
    std::vector<std::shared_ptr<const std::vector<double>>> m_results;
    std::vector<double> m_variations;
    double m_radius = 0;
};

// Mean gradient length (central differences) of an n x n slice, blurred
// as above, over the pixels within `radius` of its axis (n / 2, n / 2)
// whose four neighbours lie in the disc too; 0 when there are none.
double sliceVariation(const double *v, int n, double radius);
