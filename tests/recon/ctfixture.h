#pragma once

// Small image sets for reconstruction tests, written as float ITEX files so
// the values read back exactly.
#include "imagedata/imgdata.h"
#include "imagedata/imgdatas.h"
#include "imagedata/itexwriter.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// pixel(x, y) of a w x h image.
inline QString writeFloatImage(const QString &path, int w, int h,
                               const std::function<double(int, int)> &pixel)
{
    std::vector<double> px(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[size_t(y) * size_t(w) + size_t(x)] = pixel(x, y);
    return writeItexImage(path, w, h, 4, px.data()) ? path : QString();
}

inline std::unique_ptr<ImgData> openImage(const QString &path)
{
    std::unique_ptr<ImgData> img = imageFormatNamed("ITEX")->make();
    img->filePath = path;
    img->open(0);
    return img;
}

// Fills `set` with `count` images; pixel(k, x, y) of image k.
inline bool fillSet(ImgDatas &set, const QString &dir, int count, int w, int h,
                    const std::function<double(int, int, int)> &pixel)
{
    for (int k = 0; k < count; ++k) {
        const QString p = writeFloatImage(QDir(dir).filePath(QStringLiteral("p%1.img").arg(k)), w,
                                          h, [&](int x, int y) { return pixel(k, x, y); });
        if (p.isEmpty() || !set.add(p, 0))
            return false;
    }
    return true;
}

// A set whose slices are image columns (horizontal axis): `count` images of
// `columns` x `line` pixels with I0 and BG images. An absorber moves along
// the line with the image and with the column, the references vary over the
// pixels and one pixel lies below BG, so a mixed-up sample or reference
// shows in the sinograms.
struct ColumnSet
{
    ColumnSet(int count, int columns, int line)
    {
        const auto bgAt = [](int x, int y) { return 100.0 + (x + 3 * y) % 7; };
        const auto i0At = [bgAt](int x, int y) {
            return bgAt(x, y) + 10000 + 50 * std::sin(0.3 * x + 0.1 * y);
        };
        i0 = openImage(writeFloatImage(dir.filePath("i0.img"), columns, line, i0At));
        bg = openImage(writeFloatImage(dir.filePath("bg.img"), columns, line, bgAt));
        i0Slot = i0.get();
        bgSlot = bg.get();
        set.setRefSlots(&i0Slot, &bgSlot);
        ok = i0->ready && bg->ready
             && fillSet(set, dir.path(), count, columns, line, [&](int k, int x, int y) {
                    if (k == 3 && x == 2 && y == 5)
                        return 50.0;
                    const double u = (y - line / 2.0 - 4 * std::sin(0.4 * k) + 0.3 * x) / 5;
                    return bgAt(x, y)
                           + (i0At(x, y) - bgAt(x, y)) * std::exp(-1.5 * std::exp(-u * u));
                });
    }
    QTemporaryDir dir;
    std::unique_ptr<ImgData> i0, bg;
    ImgData *i0Slot = nullptr, *bgSlot = nullptr;
    ImgDatas set;
    bool ok = false;
};
