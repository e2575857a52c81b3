// Writes synthetic parallel-beam CT data sets as ITEX files.
#include "tools/ctdatagen.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <cstdio>

namespace {

// Shown after the description in the --help text and parsed by nothing; it is there for users. A
// worked case: width 256, vertical axis and cor-offset 0 give Nu = 256, c = 127.5 and a truth grid
// of n = 2 * floor(127.5) - 2 = 252 pixels.
const char *kGeometry =
    "Geometry: projection k of N has the angle k * range / N. The rotation axis is\n"
    "seen at detector position c = (Nu - 1) / 2 + cor-offset, Nu being the detector\n"
    "length across the axis (the width for a vertical axis, the height for a\n"
    "horizontal one). Detector pixel u holds the line integral along\n"
    "X cos(a) - Z sin(a) = u - c; a slice is an image row (vertical axis) or an\n"
    "image column (horizontal axis). A true slice is written on the reconstruction\n"
    "grid of CoR c: n = 2 floor(min(c, Nu - 1 - c)) - 2, pixel (x, z) at\n"
    "X = x - n/2, Z = z - n/2, attenuation per pixel.\n"
    "Files: <name>-<energy>-<number>.img (numbers from 0001) or one\n"
    "<name>-<energy>-0001.his, I0-<energy>-0001.img and BG-0001.img in the output\n"
    "directory, truth-<energy>-<slice>.txt or .f64 (n x n little-endian doubles).\n"
    "The energy field is written like 7_112keV; energy sub-directories are named\n"
    "by the energy in eV (7112).\n"
    "With --meta NAME: NAME.txt (a header line starting with F, then per energy\n"
    "\"k energy_keV frames\", k from 1), energy k's projections in NAME_<k>.his and\n"
    "its I0 in NAME_<k>_I0.his, k padded to ceil(log10(number of energies))\n"
    "digits; BG-0001.img as always.\n"
    "With --tiff-stack and --hdf5 each energy's projections are also written as\n"
    "<name>-<energy>-stack.tif (one page per projection) and <name>-<energy>.h5\n"
    "(/exchange/data, data_white = the I0 file, data_dark = BG, theta in degrees).";

// Splits a comma list into doubles, dropping empty items, so "1,,2" gives two values and empty
// text gives an empty list with *ok true. *ok ends false if any item fails to convert.
QList<double> numberList(const QString &text, bool *ok, QStringList *written = nullptr)
{
    QList<double> out;
    *ok = true;
    for (const QString &item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool good = false;
        out << item.trimmed().toDouble(&good);
        // `written` is appended to, never cleared, and gets the trimmed text exactly as typed, for
        // later use in the meta file.
        if (written)
            *written << item.trimmed();
        *ok = *ok && good;
    }
    return out;
}

} // namespace

// Reads every option into a CtGenOptions and calls generateCtData. Exit code 2 means a missing or
// non-numeric option, 1 means generation failed, and 0 means success.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qorm2-ctgen"));
    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Writes a synthetic CT data set of an ellipsoid phantom as ITEX files:\n"
                       "I = I0 * exp(-line integral) + BG, optionally with Poisson noise.\n\n")
        + QString::fromLatin1(kGeometry));
    p.addHelpOption();
    // A default-built options object, used only so that the default of --name comes from the
    // struct. The other defaults are repeated here as literals and must match CtGenOptions by
    // hand.
    const CtGenOptions d;
    // Names separated by '|' become aliases, so "o|out" gives -o and --out. An empty value name
    // makes a plain flag that is tested with isSet. The option is returned so that its value can
    // be read after process().
    auto opt = [&p](const QString &names, const QString &help, const QString &value = {},
                    const QString &def = {}) {
        QCommandLineOption o(names.split(QLatin1Char('|')), help, value, def);
        p.addOption(o);
        return o;
    };
    const auto out = opt("o|out", "Output directory (required).", "dir");
    const auto name = opt("name", "Sample name (default sample).", "text", d.name);
    const auto width = opt("width", "Image width in pixels (default 256).", "n", "256");
    const auto height = opt("height", "Image height in pixels (default 256).", "n", "256");
    const auto proj = opt("projections", "Number of projections (default 180).", "n", "180");
    const auto range =
        opt("range", "Angular range, 180 or 360 degrees (default 180).", "deg", "180");
    const auto axis =
        opt("axis", "Rotation axis: v (vertical, default) or h (horizontal).", "v|h", "v");
    const auto cor =
        opt("cor-offset", "Axis offset from the detector middle in pixels (default 0).", "px", "0");
    const auto type = opt(
        "pixel-type", "ITEX pixel type: 0 u8, 1 i16, 2 u16 (default), 3 i32, 4 float.", "t", "2");
    const auto his =
        opt("his", "Write one multi-frame .his file per energy instead of .img files.");
    const auto i0 = opt("i0", "Beam intensity I0 in counts (default 10000).", "counts", "10000");
    const auto bg = opt("bg", "Dark level BG in counts (default 100).", "counts", "100");
    const auto noise = opt("noise", "Add Poisson noise to the beam counts.");
    const auto seed =
        opt("seed", "Seed of the noise and of the bad columns (default 1).", "n", "1");
    const auto bad = opt(
        "bad-columns",
        "Detector pixels across the axis with a gain error in the projections, not in I0 (default 0).",
        "n", "0");
    const auto gainError =
        opt("gain-error", "Relative gain error of each bad column, drawn + or - (default 0.03).",
            "F", "0.03");
    const auto energies =
        opt("energies", "Comma-separated energies in keV (default 7.112).", "list", "7.112");
    const auto dirs =
        opt("energy-dirs", "Put each energy's projections into a sub-directory named by its eV.");
    const auto meta = opt(
        "meta", "Facility meta-file layout: NAME.txt and NAME_<k>.his, NAME_<k>_I0.his per energy.",
        "NAME");
    const auto drift = opt(
        "i0-drift",
        "The beam of energy j (from 0) is i0 * (1 + FRACTION * j), in projections and I0 alike (default 0).",
        "FRACTION", "0");
    const auto edge =
        opt("edge",
            "Absorption edge in keV: marked parts absorb twice as much from there (default 7.112).",
            "keV", "7.112");
    const auto truth =
        opt("truth", "Comma-separated slice numbers whose true slice is written.", "list");
    const auto binary = opt("truth-binary", "Write true slices as binary doubles instead of text.");
    const auto stack = opt(
        "tiff-stack",
        "Also write each energy's projections as one multi-page TIFF, <name>-<energy>-stack.tif (pixel type 2 only).");
    const auto h5 = opt(
        "hdf5",
        "Also write each energy's projections as an HDF5 Data Exchange file, <name>-<energy>.h5: /exchange/data, data_white (the I0 file), data_dark (BG), theta in degrees (pixel type 2 only).");
    const auto threads =
        opt("threads", "Worker threads (default: all hardware threads).", "n", "0");
    // process() handles --help and rejects unknown options by exiting before anything below runs.
    p.process(app);

    QTextStream err(stderr);
    CtGenOptions o;
    o.outDir = p.value(out);
    if (o.outDir.isEmpty()) {
        err << "An output directory is required (--out).\n";
        return 2;
    }
    // `good` is overwritten by each conversion, and `ok` collects them all. Every value is
    // therefore converted before one shared message reports that something failed, without naming
    // which option.
    bool ok = true, good = true;
    auto toInt = [&](const QCommandLineOption &x) {
        const int v = p.value(x).toInt(&good);
        ok = ok && good;
        return v;
    };
    auto toDouble = [&](const QCommandLineOption &x) {
        const double v = p.value(x).toDouble(&good);
        ok = ok && good;
        return v;
    };
    o.name = p.value(name);
    o.width = toInt(width);
    o.height = toInt(height);
    o.projections = toInt(proj);
    o.rangeDegrees = toInt(range);
    // Any value other than exactly "h" means a vertical axis.
    o.axisVertical = p.value(axis) != QLatin1String("h");
    o.corOffset = toDouble(cor);
    o.pixelType = toInt(type);
    o.multiFrame = p.isSet(his);
    o.i0 = toDouble(i0);
    o.bg = toDouble(bg);
    o.noise = p.isSet(noise);
    // The seed is read as a signed int and then cast, so it cannot exceed the int range.
    o.seed = quint64(toInt(seed));
    o.badColumns = toInt(bad);
    o.gainError = toDouble(gainError);
    // The energy texts are kept for the meta file. Because numberList keeps failed items, their
    // count matches energiesKeV whenever conversion succeeds.
    o.energiesKeV = numberList(p.value(energies), &good, &o.energyTexts);
    // numberList reports through `good` directly, so its result must be folded into `ok` here.
    ok = ok && good;
    o.energyDirs = p.isSet(dirs);
    o.metaName = p.value(meta);
    o.i0Drift = toDouble(drift);
    o.edgeKeV = toDouble(edge);
    // int(s) truncates, so "3.7" selects slice 3. Without --truth the list is empty and no true
    // slices are written.
    for (double s : numberList(p.value(truth), &good))
        o.truthSlices << int(s);
    ok = ok && good;
    o.truthBinary = p.isSet(binary);
    o.threads = toInt(threads);
    o.tiffStack = p.isSet(stack);
    o.hdf5 = p.isSet(h5);
    if (!ok) {
        err << "An option value is not a number.\n";
        return 2;
    }

    QElapsedTimer timer;
    timer.start();
    QString error;
    // Each progress line is flushed at once, so it shows up while generation is still running and
    // not only at exit.
    const bool done = generateCtData(o, &error, [&err](const QString &line) {
        err << line << '\n';
        err.flush();
    });
    if (!done) {
        err << error << '\n';
        return 1;
    }
    // elapsed() counts milliseconds, so for example 2345 is printed as 2.345 s.
    err << "Done in " << timer.elapsed() / 1000.0 << " s\n";
    return 0;
}
