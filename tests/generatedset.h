#pragma once

// Projection files of a generated phantom data set for window tests.
#include "tools/ctdatagen.h"

#include <QDir>
#include <QStringList>
#include <QtGlobal>

// `count` projections of width x height in `dir`, the rotation axis along
// the image rows (slices are columns); the file names, in order.
inline QStringList generatedProjections(const QString &dir, int width, int height, int count)
{
    CtGenOptions o;
    o.outDir = dir;
    o.width = width;
    o.height = height;
    o.projections = count;
    o.axisVertical = false;
    o.threads = 1;
    QString error;
    if (!generateCtData(o, &error))
        qFatal("generator: %s", qPrintable(error));
    QStringList files;
    for (int k = 0; k < count; ++k)
        files << QDir(o.outDir).filePath(projectionFileName(o, o.energiesKeV.first(), k));
    return files;
}
