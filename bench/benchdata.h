#pragma once

// What the benchmarks share: the peak memory and a generated data set
// (files sample-*, I0-*, BG-*, as qorm2-ctgen writes them) opened as the
// window would.
#include "imagedata/imgdatas.h"

#include <QDir>

#include <sys/resource.h>

#include <memory>

inline double peakMiB()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024.0;
}

// A data set: the projections in the set, the I0 and BG images held here.
struct BenchSet
{
    explicit BenchSet(const QDir &dir)
    {
        for (const QString &f :
             dir.entryList({QStringLiteral("sample-*")}, QDir::Files, QDir::Name))
            set.add(dir.filePath(f), 0);
        i0 = openOne(dir, QStringLiteral("I0-*"));
        bg = openOne(dir, QStringLiteral("BG-*"));
        i0Slot = i0.get();
        bgSlot = bg.get();
        set.setRefSlots(&i0Slot, &bgSlot);
    }
    BenchSet(const BenchSet &) = delete;
    BenchSet &operator=(const BenchSet &) = delete;

    static std::unique_ptr<ImgData> openOne(const QDir &dir, const QString &pattern)
    {
        const QStringList names = dir.entryList({pattern}, QDir::Files, QDir::Name);
        if (names.isEmpty())
            return nullptr;
        const QString path = dir.filePath(names.first());
        std::unique_ptr<ImgData> img = makeImgData(path);
        if (!img)
            return nullptr;
        img->filePath = path;
        return img->open(0) ? std::move(img) : nullptr;
    }

    ImgDatas set;
    std::unique_ptr<ImgData> i0, bg;
    ImgData *i0Slot = nullptr, *bgSlot = nullptr;
};
