#pragma once

#include "recon/savingrecords.h"

#include <QImage>
#include <QList>
#include <QString>

class QFile;

// Memory one slice set may take, all its slices together with the view's
// copy of their values: 2 GiB holds 64 slices of 2048 x 2048 or 256 of
// 1024 x 1024 as doubles, more than a volume drawn on a screen of a few
// thousand pixels can show, and leaves the rest of the machine to the
// projections and engines of the same process. Without it a few small files
// claiming huge grids, or many large slices, would take the machine's memory.
constexpr qint64 kSliceSetBudget = qint64(2) << 30;

// The budget of a slice set on this machine: kSliceSetBudget, or a quarter
// of the physical memory when that is less, so that a set never claims
// what the machine does not have.
qint64 sliceSetBudget();

// The one warning for a slice file that is not taken, naming the reason.
void warnSliceRefused(const QString &fname, const QString &why);

// One slice of a 3D stack, read from a raster image, a float TIFF (first
// page), a CT data text file ("#QORM-CTImg") or a "## 240301" text matrix. A plain record owned by
// its SliceDatas; written only while it is being loaded.
class SliceData
{
public:
    // Largest grid a text slice may declare: that of the largest CT data
    // file the program writes. A lying header is refused, not allocated.
    static constexpr qint64 kMaxSide = kCtDataMaxSide;
    static constexpr qint64 kMaxCells = kCtDataMaxLines;

    // True when the file was read as one of the three kinds. Otherwise one
    // warning names the file and the reason, and the slice is left empty.
    // The slice may take at most budgetBytes of memory; a file that would
    // need more is refused. Files that are not regular (FIFO, device,
    // directory) are refused before they are opened.
    bool load(const QString &fname, qint64 budgetBytes = sliceSetBudget());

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
    // Rows no data line named share one row of zeros, so that a file naming
    // few cells of a large grid costs little.
    QList<QList<double>> rows;
    // Memory the values take (the image's or the rows'), for the budget.
    qint64 bytes = 0;

private:
    enum class Outcome { NotThisKind, Loaded, Refused };

    QString read(const QString &fname, qint64 budgetBytes);
    Outcome loadImage(const QString &fname, qint64 budgetBytes, QString &why);
    // A TIFF of float samples (the program's own TIFF slices among them):
    // the true values, not a picture.
    Outcome loadFloatTiff(const QString &fname, qint64 budgetBytes, QString &why);
    Outcome loadCtData(QFile &file, qint64 budgetBytes, QString &why);
    Outcome loadMatrix240301(QFile &file, qint64 budgetBytes, QString &why);
    void clear();
};
