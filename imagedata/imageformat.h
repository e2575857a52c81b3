#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class ImgData;

// What an image is taken as: a projection, or the beam (flat) or dark
// reference of an I0 or BG selector.
enum class ImageRole { Projection, Flat, Dark };

// How a file's frames are listed, found before any frame is read.
struct FrameListing
{
    // Frames the file offers; 0 when it is refused or unreadable (then read
    // as one image, which tells why).
    int frames = 0;
    // Every frame is listed as "path(k)", even a file's only one; otherwise
    // only a file of several frames is.
    bool framesNamed = false;
    // Why the file is refused before its first frame; already told.
    QString problem;
    // What its frames would take of the set's memory, weighed before they
    // are listed (claimFrames 0: nothing to weigh); a refusal begins with
    // `claimRefusal`, such as "TIFF stack refused: its ".
    int claimFrames = 0;
    int claimWidth = 0;
    int claimHeight = 0;
    qint64 claimFrameBytes = 0;
    QString claimRefusal;
    // Lines told when the file is listed.
    QStringList notes;
    // The file holds its own flats or darks (see ImageFormat::frameOf).
    bool hasFlats = false;
    bool hasDarks = false;
    // The turn its own angles span, degrees; 0 when it tells none.
    double angleRangeDeg = 0;

    bool named() const { return framesNamed || frames > 1; }
};

// One image file format the program reads: one row of the table
// `imageFormats()`.
struct ImageFormat
{
    const char *name;   // "ITEX"
    const char *filter; // the file dialog's, untranslated (context "ImageFormat")
    // The file is of this format (its first bytes tell).
    bool (*recognises)(const QString &path);
    FrameListing (*listFrames)(const QString &path);
    // A reader of this format, not yet opened.
    std::unique_ptr<ImgData> (*make)();
    // Lets go of what reading a listed file's frames kept open; may be null.
    void (*endListing)();
    // The frame a selector of the flat or dark reference opens: the
    // average of those the file holds, or frame 0 for a file that is the
    // reference itself.
    int flatFrame;
    int darkFrame;

    int frameOf(ImageRole role) const
    {
        return role == ImageRole::Flat ? flatFrame : role == ImageRole::Dark ? darkFrame : 0;
    }
};

// Every format, in the order a file is tried against them.
const std::vector<ImageFormat> &imageFormats();

// The first format that accepts `path`, without a word; null for none.
const ImageFormat *recognisedFormat(const QString &path);

// The format that reads `path`; null, after telling why (and with the
// message in `why` when given), for none.
const ImageFormat *imageFormatOf(const QString &path, QString *why = nullptr);

// The format of that name ("ITEX", "TIFF", "HDF5"); null for none.
const ImageFormat *imageFormatNamed(const QString &name);

// A reader for `path`, not yet opened; null, told, when no format reads it.
std::unique_ptr<ImgData> makeImgData(const QString &path, QString *why = nullptr);

// The file dialog's filters, translated: one per format, then any file.
QStringList imageFileFilters();

template <class Reader> std::unique_ptr<ImgData> makeReader()
{
    auto img = std::make_unique<Reader>();
    img->init();
    return img;
}
