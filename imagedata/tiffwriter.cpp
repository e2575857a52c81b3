/*
 * Writes a multi-page TIFF of unsigned 16-bit grey samples through libtiff. The caller's row
 * callback is asked for every row of every page in order, and each row is written as a scanline
 * into a temporary ".part" file. Once all pages are written and the file closed, the temporary
 * file replaces the target; on any failure it is removed, and the reason goes to `error` when
 * given.
 */
#include "imagedata/tiffwriter.h"

#include <QFile>

#include <tiffio.h>

#include <vector>

bool writeTiffStackU16(const QString &path, int width, int height, int pages,
                       const std::function<void(int, int, quint16 *)> &row, QString *error)
{
    const auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (width < 1 || height < 1 || pages < 1 || !row)
        return fail(QStringLiteral("Nothing to write to %1").arg(path));
    const QString tmp = path + QStringLiteral(".part");
    // The pixel bytes must exceed 2 GiB strictly: 64 pages of 4096 x 4096 make exactly 2 GiB and
    // still get a classic TIFF. "w8" asks libtiff for BigTIFF.
    const bool big = qint64(width) * height * 2 * pages > (qint64(2) << 30);
    TIFF *t = TIFFOpen(QFile::encodeName(tmp).constData(), big ? "w8" : "w");
    if (!t)
        return fail(QStringLiteral("Can not create %1").arg(tmp));
    std::vector<quint16> line(size_t(width), 0);
    bool ok = true;
    for (int p = 0; p < pages && ok; ++p) {
        // Each page is a new directory, so every tag is set again for every page.
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, quint32(width));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, quint32(height));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(t, TIFFTAG_PAGENUMBER, p, pages);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
        for (int y = 0; y < height && ok; ++y) {
            row(p, y, line.data());
            // TIFFWriteScanline returns -1 on error; the first failure ends both loops.
            ok = TIFFWriteScanline(t, line.data(), quint32(y), 0) >= 0;
        }
        // Writing the directory closes this page and starts the next one.
        ok = ok && TIFFWriteDirectory(t);
    }
    TIFFClose(t);
    if (!ok) {
        QFile::remove(tmp);
        return fail(QStringLiteral("Can not write %1").arg(path));
    }
    // QFile::rename fails when the target exists, so an older file of that name is removed first.
    QFile::remove(path);
    if (!QFile::rename(tmp, path)) {
        QFile::remove(tmp);
        return fail(QStringLiteral("Can not rename %1 to %2").arg(tmp, path));
    }
    return true;
}
