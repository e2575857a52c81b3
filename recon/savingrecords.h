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
    QString number; // slice number, "%05d"
    QByteArray bytes; // the complete file content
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

// Slice number as it appears in file names: at least five characters,
// zero-padded ("-0003", "00012", "123456").
QString sliceNumberText(int slice);

// Text of a CT data file for the region (x0, z0)-(x1, z1) (exclusive ends)
// of a result of `rows` rows of `cols` values, row-major. Pixels outside the
// result read 0; values outside [lower, upper] become 0; then `offset` is
// added. Returns an empty array when the region is not finite or would
// exceed maxLines lines.
QByteArray ctDataText(const double *result, int rows, int cols, double x0, double z0,
                      double x1, double z1, double upper, double lower, double offset,
                      qint64 maxLines = qint64(1) << 26);
