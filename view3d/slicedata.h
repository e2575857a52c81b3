#pragma once

#include <QImage>
#include <QList>
#include <QString>

// One slice of a 3D stack, read from a raster image, a CT data text file
// ("#QORM-CTImg") or a "## 240301" text matrix. A plain record owned by its
// SliceDatas; written only while it is being loaded.
class SliceData
{
public:
    // Largest grid a text slice may declare: 65536 per side and 2^26 cells
    // (512 MiB of doubles). The CT data writer stops at 2^26 lines, so no
    // file of ours is larger; a lying header is refused, not allocated.
    static constexpr qint64 kMaxSide = 65536;
    static constexpr qint64 kMaxCells = qint64(1) << 26;

    // True when the file was read as one of the three kinds.
    bool load(const QString &fname);

    // Value of pixel (x, y): rows[y][x] for a text slice, the blue byte of
    // the pixel for an image slice; 0 outside the slice.
    double value(int x, int y) const;
    // The nx values of row y (0 <= y < ny) into out.
    void rowValues(int y, double *out) const;

    int nx = 0;
    int ny = 0;
    bool isImage = false;
    QImage image;
    double vMin = 0;
    double vMax = 0;
    QList<QList<double>> rows;

private:
    bool loadCtData(const QString &fname);
    bool loadMatrix240301(const QString &fname);
    void clear();
};
