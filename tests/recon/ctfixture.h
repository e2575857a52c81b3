#pragma once

// Small image sets for reconstruction tests, written as float ITEX files so
// the values read back exactly.
#include "imagedata/imgdata.h"
#include "imagedata/imgdatas.h"
#include "imagedata/itexwriter.h"

#include <QDir>
#include <QString>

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
    std::unique_ptr<ImgData> img(createImgData(0));
    img->filePath = path;
    img->open(0);
    return img;
}

// Fills `set` with `count` images; pixel(k, x, y) of image k.
inline bool fillSet(ImgDatas &set, const QString &dir, int count, int w, int h,
                    const std::function<double(int, int, int)> &pixel)
{
    for (int k = 0; k < count; ++k) {
        const QString p = writeFloatImage(QDir(dir).filePath(QStringLiteral("p%1.img").arg(k)),
                                          w, h, [&](int x, int y) { return pixel(k, x, y); });
        if (p.isEmpty() || !set.add(p, 0))
            return false;
    }
    return true;
}
