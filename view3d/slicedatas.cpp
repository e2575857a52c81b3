#include "view3d/slicedatas.h"

#include <QColor>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace {
constexpr double kBig = std::numeric_limits<double>::max();
}

SliceDatas::SliceDatas(QObject *parent) : QObject(parent) {}

SliceDatas::~SliceDatas() = default;

void SliceDatas::clear()
{
    // Readers in the GUI thread look at the flags first.
    loaded = false;
    histReady = false;
    slices.clear();
    nx = ny = 0;
    dMin = wMin = 0;
    dMax = wMax = 1;
    counts.clear();
    binW = 1;
    maxCount = 0;
    histImage = QImage();
}

void SliceDatas::filesSelected(QStringList files)
{
    clear();
    emit cleared();

    dMin = kBig;
    dMax = -kBig;
    bool sizeFixed = false;
    for (const QString &fname : files) {
        auto slice = std::make_unique<SliceData>();
        if (!slice->load(fname)) continue;
        // The first slice read fixes the size, even if it is refused below.
        if (!sizeFixed) {
            nx = slice->nx;
            ny = slice->ny;
            sizeFixed = true;
        } else if (slice->nx != nx || slice->ny != ny) {
            continue;
        }
        if (!(slice->vMax > slice->vMin)) continue;
        dMin = std::min(dMin, slice->vMin);
        dMax = std::max(dMax, slice->vMax);
        slices.push_back(std::move(slice));
        emit loadedNewFile(fname);
    }

    if (dMin < kBig && dMax > -kBig) {
        wMin = dMin;
        wMax = dMax;
        loaded = true;
        makeHistogram();
    }
    emit loadFilesFinished();
}

void SliceDatas::makeHistogram()
{
    histReady = false;
    binW = (dMax - dMin) / (nBins - 1);
    const double low = dMin - 0.5 * binW;
    // Counted in 64 bits: a deep stack of large slices can pass INT_MAX.
    std::vector<qint64> n(size_t(nBins), 0);
    std::vector<double> row(static_cast<size_t>(nx));
    for (const auto &slice : slices) {
        for (int y = 0; y < ny; ++y) {
            slice->rowValues(y, row.data());
            for (double v : row) {
                const double k = (v - low) / binW;
                // Compared as a double first: a NaN or huge k has no int.
                const int bin = !(k >= 0) ? 0 : k >= nBins ? nBins - 1 : int(k);
                ++n[size_t(bin)];
            }
        }
    }
    counts = QList<int>(nBins, 0);
    for (int k = 0; k < nBins; ++k)
        counts[k] = int(std::min<qint64>(n[size_t(k)], INT_MAX));
    maxCount = *std::max_element(counts.cbegin(), counts.cend());

    // Pixels are set directly rather than painted: the bar ends are then
    // exact, and no paint engine is needed in the worker thread. Only
    // columns 0..nBins-2 and rows 0..histH-2 are shown; the rest is black
    // so that the image holds no undefined pixels.
    QImage img(nBins, histH, QImage::Format_RGB32);
    img.fill(QColor(0, 0, 0));
    const QRgb white = qRgb(255, 255, 255);
    const QRgb bar = qRgb(0, 220, 160);
    for (int y = 0; y < histH - 1; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        std::fill(line, line + nBins - 1, white);
    }
    for (int k = 0; k < nBins; ++k) {
        const double top = std::trunc(histH - 1 - counts[k] / maxCount * (histH - 1));
        const int first = std::clamp(int(top), 0, histH - 1);
        for (int y = first; y < histH; ++y)
            reinterpret_cast<QRgb *>(img.scanLine(y))[k] = bar;
    }
    histImage = img;
    histReady = true;
}
