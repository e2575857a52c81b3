#pragma once

#include "imagedata/imageformat.h"
#include "imagedata/pixelview.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// HDF5 files in the Data Exchange layout used at synchrotrons:
//   /exchange/data        projections, 3-D (projections x rows x columns),
//                         integers of 8, 16 or 32 bits or 32/64-bit floats
//   /exchange/data_white  flats (beam without sample), 3-D or 2-D, optional
//   /exchange/data_dark   darks, 3-D or 2-D, optional
//   /exchange/theta       one angle in degrees per projection, optional
// Every size is checked against the image bounds before anything is
// allocated; pixels are read one frame at a time through hyperslabs.

// Projections one file may claim; a header beyond it is taken as a lie.
constexpr qint64 kMaxDataExchangeProjections = qint64(1) << 20;
// Flats or darks one file may claim.
constexpr qint64 kMaxDataExchangeReferenceFrames = 65536;
// Samples and frames an average of flats or darks reads at most: the first
// frames within both are averaged, so a claim of thousands of frames, large
// or small, costs a fraction of a second on the window's thread. A thousand
// frames take the noise far below any detector's calibration.
constexpr qint64 kMaxDataExchangeReferenceReadBytes = qint64(256) << 20;
constexpr int kMaxDataExchangeAveragedFrames = 1024;

// What the layout check found.
struct DataExchangeInfo
{
    bool ok = false;
    QString problem; // why the file is refused, when not ok
    int projections = 0;
    int height = 0;
    int width = 0;
    PixelKind kind = PixelKind::None;
    int whiteFrames = 0; // 0: none usable
    int darkFrames = 0;
    // The first frames the averages take (kMaxDataExchangeReferenceReadBytes).
    int whiteUsed = 0;
    int darkUsed = 0;
    // Why a flat or dark dataset present in the file is not used.
    QString referenceNote;
    // One angle per projection, in degrees; empty when the file has none
    // usable (see thetaNote).
    std::vector<double> thetaDeg;
    QString thetaNote;
};

// The first 8 bytes are the HDF5 signature.
bool isHdf5File(const QString &path);

// Checks the layout and reads the angles; opens the file and closes it again.
// Projections, flats, darks or angles kept outside the file (external
// links, external raw storage, virtual datasets) and chunks far larger than
// a frame refuse the file. The result is kept for the file as it is (path,
// size, times, inode), so listing it frame by frame probes it once.
DataExchangeInfo probeDataExchange(const QString &path);

// libhdf5 can crash on a corrupt file in ways no check beforehand can
// foresee. So a file not read before (path, size, times, inode) is first
// probed by this program in a child process (qorm2-h5probe, beside the
// running program unless set here), which reads its layout and its first
// projection within `timeoutMs`; a file whose probe crashed or did not end
// is refused with a message, and only one it came through is opened here.
// An empty program probes in this process alone.
void setHdf5ProbeProgram(const QString &program, int timeoutMs = 10000);

// Reads projection `index` into `out` (rows x columns samples of info.kind,
// little-endian). False with `why` when it cannot be read.
bool readDataExchangeProjection(const QString &path, const DataExchangeInfo &info, int index,
                                QByteArray &out, QString *why);

// The file a projection was read from last stays open for the next frame;
// this closes it (at the end of a file's listing).
void releaseDataExchangeFile();

// The average of the flats (role Flat) or darks (Dark), rows x columns
// doubles.
bool readDataExchangeReferenceAverage(const QString &path, const DataExchangeInfo &info,
                                      ImageRole role, std::vector<double> &out, QString *why);

// How evenly angles are spread: the step of an even spread from the first
// to the last angle, and the largest distance of an angle from it.
struct AngleSpread
{
    bool even = true;
    double step = 0;  // degrees
    double worst = 0; // degrees
    int worstIndex = 0;
    // The turn the angles cover: count x step.
    double range = 0;
};
AngleSpread angleSpread(const std::vector<double> &deg);

// Writes a Data Exchange file: `projections` frames of rows x columns
// unsigned 16-bit counts (chunked one frame a chunk, deflated), one white and
// one dark frame, and the angles when not empty. frame(k, row) gives row
// `row` of projection k; the white and dark rows come from white(row) and
// dark(row). Used by the generator.
struct DataExchangeWriteSpec
{
    int projections = 0;
    int height = 0;
    int width = 0;
    std::vector<double> thetaDeg;
    std::function<void(int k, int row, quint16 *out)> frame;
    std::function<void(int row, quint16 *out)> white;
    std::function<void(int row, quint16 *out)> dark;
};
bool writeDataExchange(const QString &path, const DataExchangeWriteSpec &layout, QString *error);

// Lines to tell when a file is listed: flats, darks or angles the file lacks
// or that are not used, and angles that are not evenly spread, with how far.
QStringList dataExchangeListingNotes(const DataExchangeInfo &info, const QString &path);
