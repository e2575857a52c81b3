#pragma once

#include <QMetaType>

#include <algorithm>
#include <cstddef>
#include <vector>

// A sinogram: absorbance and the resampled raw intensities of one detector
// line, one row per projection, row-major.
struct HSgm
{
    std::vector<double> sgm;
    std::vector<double> raw;
    int width = 0;
    int height = 0;
    int slice = 0;

    void resize(int w, int h)
    {
        // The same size again (slice after slice of a run): zeros in the
        // arrays it has, rather than new ones the system must map and clear.
        const size_t count = size_t(std::max(w, 0)) * size_t(std::max(h, 0));
        if (w > 0 && h > 0 && w == width && h == height && sgm.size() == count
            && raw.size() == count) {
            std::fill(sgm.begin(), sgm.end(), 0.0);
            std::fill(raw.begin(), raw.end(), 0.0);
            return;
        }
        sgm.clear();
        raw.clear();
        sgm.shrink_to_fit();
        raw.shrink_to_fit();
        width = w;
        height = h;
        if (w > 0 && h > 0) {
            sgm.resize(size_t(w) * size_t(h));
            raw.resize(size_t(w) * size_t(h));
        }
    }
    void clear() { resize(0, 0); }
    bool holdsSinogram() const { return !raw.empty(); }
    const double *sgmRow(int r) const { return sgm.data() + size_t(r) * size_t(width); }
    const double *rawRow(int r) const { return raw.data() + size_t(r) * size_t(width); }
};

Q_DECLARE_METATYPE(HSgm *)
