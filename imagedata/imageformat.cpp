/*
 * Keeps the table of image formats and maps a path, a name or the file dialog to its entries. A
 * path is matched by trying each row's recognises check in table order; when none accepts it,
 * imageFormatOf builds a message from the file's existence, readability and suffix. Only the HDF5
 * row carries an end-of-listing hook and its own flat and dark frame numbers; the ITEX and TIFF
 * rows give null and 0.
 */
#include "imagedata/imageformat.h"

#include "imagedata/dxchange.h"
#include "imagedata/imgdata.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>

namespace {

// The formats a file is tried against, in this order: the first whose
// check accepts it reads it. A new reader adds its row here.
const std::vector<ImageFormat> kImageFormats = {
    {"ITEX", QT_TRANSLATE_NOOP("ImageFormat", "Itex File (*.img *.his)"), isItexFile,
     listItexFrames, makeReader<ImgDataITEX>, nullptr, 0, 0},
    {"TIFF", QT_TRANSLATE_NOOP("ImageFormat", "Tiff File (*.tif *.tiff)"), isTiffFile,
     listTiffFrames, makeReader<ImgDataTiff>, nullptr, 0, 0},
    {"HDF5", QT_TRANSLATE_NOOP("ImageFormat", "HDF5 File (*.h5 *.hdf5)"), isHdf5File,
     listHdf5Frames, makeReader<ImgDataH5>, releaseDataExchangeFile, ImgDataH5::kWhiteFrame,
     ImgDataH5::kDarkFrame},
};

// Appended by imageFileFilters after every format's filter, so it is always the dialog's last
// choice.
const char *const kAnyFile = QT_TRANSLATE_NOOP("ImageFormat", "Any Files (* *.*)");

} // namespace

const std::vector<ImageFormat> &imageFormats()
{
    return kImageFormats;
}

// The pointer is into the static table and stays valid for the program's life; the first accepting
// row wins, so an earlier row shadows a later one for a file both accept.
const ImageFormat *recognisedFormat(const QString &path)
{
    for (const ImageFormat &f : kImageFormats)
        if (f.recognises(path))
            return &f;
    return nullptr;
}

const ImageFormat *imageFormatOf(const QString &path, QString *why)
{
    // A path that is not a regular file is refused here before any recogniser is tried on it.
    if (refusedAsNotRegular(path)) {
        if (why)
            *why = QStringLiteral("Not a regular file, not read : ") + path;
        return nullptr;
    }
    if (const ImageFormat *f = recognisedFormat(path))
        return f;
    // That no format reads it does not tell a user what is wrong with the file.
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    const bool itexName = suffix == QLatin1String("img") || suffix == QLatin1String("his");
    // The detail is chosen in this order: missing, unreadable, an .img or .his suffix (any case)
    // that failed the ITEX check, else the list of accepted kinds; e.g. an existing, readable
    // "scan.HIS" gets the ITEX header message.
    const QString detail = !info.exists()       ? QStringLiteral("no such file")
                           : !info.isReadable() ? QStringLiteral("not readable")
                           : itexName
                               ? QStringLiteral("named as an ITEX image, but its header is not an "
                                                "ITEX header: it does not begin with \"IM\"")
                               : QStringLiteral("expected an ITEX image (.img, .his), "
                                                "a TIFF image (.tif, .tiff) or an "
                                                "HDF5 file (.h5)");
    const QString text = QStringLiteral("Unknown file type : %1 (%2)").arg(path, detail);
    qWarning().noquote() << text;
    if (why)
        *why = text;
    return nullptr;
}

const ImageFormat *imageFormatNamed(const QString &name)
{
    // The match is exact and case-sensitive, so "hdf5" finds no row.
    for (const ImageFormat &f : kImageFormats)
        if (name == QLatin1String(f.name))
            return &f;
    return nullptr;
}

std::unique_ptr<ImgData> makeImgData(const QString &path, QString *why)
{
    const ImageFormat *f = imageFormatOf(path, why);
    // The reader comes back from makeReader with init() already called, but not yet opened on
    // `path`.
    return f ? f->make() : nullptr;
}

QStringList imageFileFilters()
{
    QStringList filters;
    for (const ImageFormat &f : kImageFormats)
        filters << QCoreApplication::translate("ImageFormat", f.filter);
    // Translation runs on each call, so a language installed later shows on the next call.
    return filters << QCoreApplication::translate("ImageFormat", kAnyFile);
}
