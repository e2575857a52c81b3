#pragma once

#include <QByteArray>
#include <QImage>
#include <QMetaType>
#include <QString>

// Save requests: an engine fills one, hands it over by a queued signal and
// never touches it again; the receiver writes and deletes it.
struct SavingData
{
    QString path;
    QString name;
    QString tag;
    QString number;                         // slice number, "%05d"
    QByteArray bytes;                       // the complete file content
    QString suffix = QStringLiteral("dat"); // "tif" for a float TIFF slice
    // Why no content could be made; the receiver then writes nothing and
    // reports it, so the file counts among those not saved.
    QString error;
};

struct SavingImg
{
    QString path;
    QString name;
    QString tag;
    QString number;
    QImage image;
};

Q_DECLARE_METATYPE(SavingData *)
Q_DECLARE_METATYPE(SavingImg *)

// Where one kind of result file of the engines goes: on or off, the folder,
// the name and the tag of the file names.
struct SaveTarget
{
    bool on = false;
    QString path;
    QString name;
    QString tag;
};

// What a data file or a float TIFF slice keeps of a result: values outside
// lower .. upper become 0, then the offset is added.
struct SaveLimits
{
    double upper = 10.0;
    double lower = -10.0;
    double offset = 10.0;
};

Q_DECLARE_METATYPE(SaveTarget)
Q_DECLARE_METATYPE(SaveLimits)

// Slice number as it appears in file names: at least five characters,
// zero-padded ("-0003", "00012", "123456").
QString sliceNumberText(int slice);

// Bounds of a CT data file, shared by its writer and its reader so that
// every file written can be read back: at most 2^26 lines (512 MiB of
// doubles once read) and 65536 columns or rows.
constexpr qint64 kCtDataMaxLines = qint64(1) << 26;
constexpr qint64 kCtDataMaxSide = 65536;

// Text of a CT data file for the region (x0, z0)-(x1, z1) (exclusive ends)
// of a result of `rows` rows of `cols` values, row-major. The lines run over
// x = trunc(x0), trunc(x0) + 1, ... while x < x1, and likewise z; the header
// names the first and last x and z the lines hold, as whole numbers. Pixels
// outside the result read 0; values outside [lower, upper] become 0; then
// `offset` is added. Returns an empty array, after a warning, when the
// region is not finite, holds no pixel, has more than kCtDataMaxSide columns
// or rows, or would exceed maxLines lines.
QByteArray ctDataText(const double *result, int rows, int cols, double x0, double z0, double x1,
                      double z1, double upper, double lower, double offset,
                      qint64 maxLines = kCtDataMaxLines);

// The same region and values as ctDataText, as a one-page little-endian TIFF
// of 32-bit floats: page pixel (i, j) holds the value of the data file's line
// for x = first x + i, z = first z + j. The region is named in the page's
// description ("qoRm2 slice x0 z0 x1 z1", first and last x and z). Empty,
// after a warning, in the cases ctDataText refuses.
QByteArray floatTiffSlice(const double *result, int rows, int cols, double x0, double z0, double x1,
                          double z1, double upper, double lower, double offset,
                          qint64 maxPixels = kCtDataMaxLines);
