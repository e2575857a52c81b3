#include "view3d/slicedatas.h"

#include <QColor>
#include <QDebug>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <mutex>
#include <new>

namespace {
constexpr double kBig = std::numeric_limits<double>::max();
}

SliceDatas::SliceDatas(QObject *parent) : QObject(parent) {}

SliceDatas::~SliceDatas() = default;

void SliceDatas::clear()
{
    // Readers in the GUI thread look at the flags first, under the lock.
    std::unique_lock<std::shared_mutex> lock(readLock);
    loaded = false;
    histReady = false;
    slices.clear();
    voxels.clear();
    m_used = 0;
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
    loadFiles(files);

    if (dMin < kBig && dMax > -kBig) {
        // A stack of one value still gets a scale to set thresholds on.
        if (!(dMax > dMin))
            dMax = dMin + 1;
        wMin = dMin;
        wMax = dMax;
        makeVoxels();
        loaded = true;
        try {
            makeHistogram();
        } catch (const std::bad_alloc &) {
            qWarning() << "Slice files: out of memory, no histogram";
        }
    }
    emit loadFilesFinished();
}

void SliceDatas::loadFiles(const QStringList &files)
{
    bool sizeFixed = false;
    for (const QString &fname : files) {
        // Every allocation of a load is counted against the budget, but the
        // system may still refuse one: that file is then refused.
        try {
            if (loadFile(fname, m_used, sizeFixed))
                emit loadedNewFile(fname);
        } catch (const std::bad_alloc &) {
            warnSliceRefused(fname, QStringLiteral("out of memory"));
        }
    }
}

// True when the slice of the file joins the stack; `used` grows by its
// memory.
bool SliceDatas::loadFile(const QString &fname, qint64 &used, bool &sizeFixed)
{
    // Each slice also costs its share of the view's copy, known once the
    // set's size is.
    auto slice = std::make_unique<SliceData>();
    const qint64 viewShare = sizeFixed ? VoxelSet::bytesFor(nx, ny, 1) : 0;
    if (!slice->load(fname, std::max<qint64>(0, m_budget - used - viewShare)))
        return false;
    // The first slice read fixes the size, even if it is refused below.
    if (!sizeFixed) {
        nx = slice->nx;
        ny = slice->ny;
        sizeFixed = true;
    } else if (slice->nx != nx || slice->ny != ny) {
        warnSliceRefused(fname, QStringLiteral("size %1 x %2 differs from the set's %3 x %4")
                                    .arg(slice->nx)
                                    .arg(slice->ny)
                                    .arg(nx)
                                    .arg(ny));
        return false;
    }
    // A slice of one value (air at the ends of a stack) is kept: the stack
    // keeps its ends and its slices their places.
    const qint64 cost = slice->bytes + VoxelSet::bytesFor(nx, ny, 1);
    if (used + cost > m_budget) {
        warnSliceRefused(
            fname, QStringLiteral("with the view's copy of its values over the memory "
                                  "left to the slice set (%1 MiB)")
                       .arg(double(std::max<qint64>(0, m_budget - used)) / (1 << 20), 0, 'f', 1));
        return false;
    }
    const SliceData &s = *slice;
    slices.push_back(std::move(slice));
    used += cost;
    dMin = std::min(dMin, s.vMin);
    dMax = std::max(dMax, s.vMax);
    return true;
}

// The view's float copy of the stack. The slices were admitted with their
// share of it counted, so it fits the budget; the system may still refuse.
void SliceDatas::makeVoxels()
{
    QString why;
    const int ns = int(slices.size());
    const qint64 left = m_budget - m_used + VoxelSet::bytesFor(nx, ny, ns);
    if (!voxels.allocate(nx, ny, ns, left, &why)) {
        qWarning().noquote()
            << QStringLiteral("Slice set of %1 slices not drawn: %2").arg(ns).arg(why);
        return;
    }
    std::vector<double> row(static_cast<size_t>(nx));
    for (int j = 0; j < ns; ++j) {
        float *out = voxels.slice(j);
        for (int y = 0; y < ny; ++y) {
            slices[size_t(j)]->rowValues(y, row.data());
            for (int x = 0; x < nx; ++x)
                out[size_t(y) * nx + x] = float(row[size_t(x)]);
        }
    }
    voxels.finish();
}

void SliceDatas::makeHistogram()
{
    histReady = false;
    binW = (dMax - dMin) / (nBins - 1);
    const double low = dMin - 0.5 * binW;
    // Counted in 64 bits: a deep stack of large slices can pass INT_MAX.
    std::vector<qint64> n(size_t(nBins), 0);
    std::vector<qint64> rowCounts(size_t(nBins), 0);
    std::vector<double> row(static_cast<size_t>(nx));
    for (const auto &slice : slices) {
        const double *previous = nullptr;
        for (int y = 0; y < ny; ++y) {
            // Rows that share their values (the zeros of rows no data line
            // named) are counted once per run.
            const double *shared = slice->isImage ? nullptr : slice->rows[y].constData();
            if (!shared || shared != previous) {
                std::fill(rowCounts.begin(), rowCounts.end(), 0);
                slice->rowValues(y, row.data());
                for (double v : row) {
                    const double k = (v - low) / binW;
                    // Compared as a double first: a NaN or huge k has no int.
                    const int bin = !(k >= 0) ? 0 : k >= nBins ? nBins - 1 : int(k);
                    ++rowCounts[size_t(bin)];
                }
            }
            previous = shared;
            for (int k = 0; k < nBins; ++k)
                n[size_t(k)] += rowCounts[size_t(k)];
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
