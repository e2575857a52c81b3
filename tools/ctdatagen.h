#pragma once

#include "imagedata/ctphantom.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Synthetic CT data sets written as ITEX files (see ctphantom.h for the
// geometry). Projection k: I = I0 * exp(-integral) + BG, optionally with
// Poisson noise on I0 * exp(-integral); the I0 file holds I0 + BG, the BG file BG.
struct CtGenOptions
{
    QString outDir;
    QString name = QStringLiteral("sample");
    int width = 256;  // image columns
    int height = 256; // image rows
    int projections = 180;
    int rangeDegrees = 180;
    bool axisVertical = true;
    double corOffset = 0; // pixels from the detector middle (Nu - 1) / 2
    int pixelType = 2;
    bool multiFrame = false; // one ".his" per energy instead of ".img" files
    double i0 = 10000;
    double bg = 100;
    bool noise = false;
    quint64 seed = 1;
    // Detector pixels across the axis whose gain differs in the projections
    // but not in the I0 image, as a miscalibrated pixel does: each is off by
    // +-gainError (relative, sign drawn from the seed). They lie in the
    // middle 70 % of the line, at least 3 pixels apart.
    int badColumns = 0;
    double gainError = 0.03;
    QList<double> energiesKeV{7.112};
    // The energies as the user wrote them, for the meta file; when their
    // count differs from energiesKeV, the numbers are written instead.
    QStringList energyTexts;
    bool energyDirs = false; // a sub-directory per energy, named by its eV
    // Facility meta-file layout when not empty: <metaName>.txt listing the
    // energies, energy k's projections in <metaName>_<k>.his and its I0 in
    // <metaName>_<k>_I0.his, k from 1 padded to the digit width of the count.
    QString metaName;
    // The beam of energy j (0-based) is i0 * (1 + i0Drift * j), in its
    // projections and its I0 image alike.
    double i0Drift = 0;
    double edgeKeV = 7.112;
    QList<int> truthSlices;
    bool truthBinary = false;
    int threads = 0; // 0: one per hardware thread
    // Also the same projections per energy as one multi-page TIFF and as an
    // HDF5 Data Exchange file (the I0 file as its flat, BG as its dark, the
    // angles in /exchange/theta); 16-bit pixels only.
    bool tiffStack = false;
    bool hdf5 = false;
    // Replaces the standard phantom when not empty (centres and semi-axes in
    // pixels, attenuation per pixel at the first energy).
    QList<Ellipsoid> parts;
};

// "7_112keV" for 7.112: the energy field of CT-XAFS file names.
QString energyFieldText(double keV);

// Sub-directory name of an energy: its value in eV, "_" as decimal point.
QString energyDirName(double keV);

// File name of projection k (0-based) of one energy, or of its ".his".
QString projectionFileName(const CtGenOptions &o, double keV, int k);

// Names of the meta-file layout: the meta file, and energy j's (0-based)
// projection and I0 files.
QString metaFileName(const CtGenOptions &o);
QString metaImageFileName(const CtGenOptions &o, int energyIndex);
QString metaI0FileName(const CtGenOptions &o, int energyIndex);

// "<name>-<energy>-stack.tif" and "<name>-<energy>.h5".
QString stackFileName(const CtGenOptions &o, double keV);
QString hdf5FileName(const CtGenOptions &o, double keV);

// Beam factor of energy j (0-based): 1 + i0Drift * j.
double beamFactor(const CtGenOptions &o, int energyIndex);

// Gain of every detector pixel across the axis (acrossPixels values): 1,
// or 1 +- gainError for the bad ones; the same for the same options.
QList<double> detectorGains(const CtGenOptions &o);

// Angle of projection k in radians.
double projectionAngle(const CtGenOptions &o, int k);

// Detector position of the rotation axis along the line across it.
double axisPosition(const CtGenOptions &o);

// Detector extent across (nu) and along (nv) the rotation axis.
int acrossPixels(const CtGenOptions &o);
int alongPixels(const CtGenOptions &o);

// Writes the data set. The log gets one line per finished file group.
bool generateCtData(const CtGenOptions &o, QString *error,
                    const std::function<void(const QString &)> &log = {});
