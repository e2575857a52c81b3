/*
 * Qt Test suite that runs generateCtData on a small sphere phantom in temporary directories and
 * reads the written projection, flat (I0) and dark (BG) images back through ImgData. Most checks
 * compare the per-pixel absorbance ln((I0 - BG) / (P - BG)) with the chord integral computed by
 * hand in sphereIntegral. Other cases cover file and directory naming, the multi-energy meta-file
 * layout and its reader, beam drift between energies, truth-slice output, Poisson noise
 * statistics, and the phantom's closed-form line integrals against quadrature. Invalid options
 * must fail with a message and leave the output directory empty. The anonymous-namespace helpers
 * build the shared options, open one image frame and pull one detector line.
 */
#include "dataselect/rx4metafile.h"
#include "imagedata/imgdatas.h"
#include "tests/numeric.h"
#include "tools/ctdatagen.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// Turns projection indices into angles: theta = k * range * kPi / 180 / projections.
constexpr double kPi = 3.141592653589793;

// The sphere of the read-back tests, in pixels relative to the axis.
const double kR = 6, kCx = 5, kCy = 2, kCz = -3, kMu = 0.05;

// Absorbance through the sphere by hand: chord 2 sqrt(R^2 - d^2).
double sphereIntegral(double theta, double u, double c, double y)
{
    // Detector coordinate of the sphere centre after rotating by theta, x cos - z sin; at theta 0
    // this is kCx = 5, so the centre ray lands at u = c + 5.
    const double s0 = kCx * std::cos(theta) - kCz * std::sin(theta);
    // R^2 minus the squared distance from the ray to the centre; it is positive only for rays that
    // cross the sphere. For theta 0, u = c + 5 and y = 2 it is 36, giving 2 * 0.05 * 6 = 0.6, the
    // peak absorbance.
    const double d2 = kR * kR - (u - c - s0) * (u - c - s0) - (y - kCy) * (y - kCy);
    // Tangent and missing rays give zero rather than the square root of a negative number.
    return d2 > 0 ? 2 * kMu * std::sqrt(d2) : 0.0;
}

// Options shared by most tests: a 40 x 24 detector, 12 projections and one ellipsoid whose three
// semi-axes are all kR, i.e. the sphere sphereIntegral models. Callers override fields after this
// returns.
CtGenOptions sphereOptions(const QString &dir)
{
    CtGenOptions o;
    o.outDir = dir;
    o.width = 40;
    o.height = 24;
    o.projections = 12;
    o.threads = 2;
    o.parts = {Ellipsoid{kCx, kCy, kCz, kR, kR, kR, 0.0, kMu, 1.0}};
    o.edgeKeV = 8.0; // below the edge: the attenuation is kMu
    return o;
}

// Returns null when makeImgData finds no reader for the path or when open fails for the frame.
// Tests rely on that null to probe frame counts, e.g. frame 12 of a 12-frame file. filePath is set
// before open is called.
std::unique_ptr<ImgData> openImage(const QString &path, int frame = 0)
{
    std::unique_ptr<ImgData> img = makeImgData(path);
    if (!img)
        return nullptr;
    img->filePath = path;
    return img->open(frame) ? std::move(img) : nullptr;
}

// Takes row slice when the axis is vertical and column slice otherwise. The result therefore
// always runs across the rotation axis, and slice is the position along it.
std::vector<double> line(const ImgData &img, bool vertical, int slice)
{
    std::vector<double> out(size_t(vertical ? img.width : img.height));
    if (vertical)
        img.readRow(slice, out.data());
    else
        img.readColumn(slice, out.data());
    return out;
}

} // namespace

class TestCtGen : public QObject
{
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void readBack_data();
    void readBack();
    void energySeries();
    void metaLayoutNames_data();
    void metaLayoutNames();
    void metaLayoutContent();
    void beamDrift();
    void trueSlice_data();
    void trueSlice();
    void noiseIsPoisson();
    void phantomAgainstQuadrature_data();
    void phantomAgainstQuadrature();
    void invalidOptions_data();
    void invalidOptions();
    void invalidLayouts_data();
    void invalidLayouts();
};

// Expected text for an energy: the keV field uses an underscore for the decimal point, and the
// directory name is the energy in eV, e.g. 7.1125 keV gives 7112_5.
void TestCtGen::names_data()
{
    QTest::addColumn<double>("keV");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("dir");
    QTest::newRow("7.112") << 7.112 << "7_112keV"
                           << "7112";
    QTest::newRow("7") << 7.0 << "7keV"
                       << "7000";
    QTest::newRow("7.1125") << 7.1125 << "7_1125keV"
                            << "7112_5";
}

void TestCtGen::names()
{
    QFETCH(double, keV);
    QFETCH(QString, field);
    QFETCH(QString, dir);
    QCOMPARE(energyFieldText(keV), field);
    QCOMPARE(energyDirName(keV), dir);
    CtGenOptions o;
    o.name = "sample";
    // Projection index 0 becomes the one-based number 0001.
    QCOMPARE(projectionFileName(o, keV, 0), "sample-" + field + "-0001.img");
    o.projections = 12000;
    // With 12000 projections the number widens to five digits, so the last index 11999 is written
    // 12000.
    QCOMPARE(projectionFileName(o, keV, 11999), "sample-" + field + "-12000.img");
    o.multiFrame = true;
    // In multi-frame mode index 5 still gives number 00001, because one .his file holds all
    // projections.
    QCOMPARE(projectionFileName(o, keV, 5), "sample-" + field + "-00001.his");
}

void TestCtGen::readBack_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<int>("range");
    QTest::addColumn<double>("offset");
    QTest::addColumn<int>("pixelType");
    QTest::addColumn<bool>("his");
    QTest::addColumn<double>("tolerance");
    // Integer pixels round the counts: about 0.5 / I in absorbance.
    QTest::newRow("vertical, u16 files") << true << 180 << 0.0 << 2 << false << 2e-3;
    // Float pixels hold the counts without rounding, so the tolerance drops to 1e-5.
    QTest::newRow("vertical, float his, 360") << true << 360 << 3.5 << 4 << true << 1e-5;
    QTest::newRow("horizontal, i32, offset") << false << 180 << -2.25 << 3 << false << 2e-3;
    QTest::newRow("horizontal, u16 his") << false << 360 << 1.0 << 2 << true << 2e-3;
}

// Generates a data set with the row's options, checks the exact file list, loads every projection
// into one ImgDatas set and compares each pixel's absorbance with sphereIntegral.
void TestCtGen::readBack()
{
    QFETCH(bool, vertical);
    QFETCH(int, range);
    QFETCH(double, offset);
    QFETCH(int, pixelType);
    QFETCH(bool, his);
    QFETCH(double, tolerance);
    QTemporaryDir dir;
    CtGenOptions o = sphereOptions(dir.path());
    o.axisVertical = vertical;
    o.rangeDegrees = range;
    o.corOffset = offset;
    o.pixelType = pixelType;
    o.multiFrame = his;
    QString error;
    QVERIFY2(generateCtData(o, &error), qPrintable(error));

    // Name order puts BG and I0 first, so projection k sits at expected[k + 2].
    QStringList expected{"BG-0001.img", "I0-7_112keV-0001.img"};
    if (his)
        expected << "sample-7_112keV-0001.his";
    else
        for (int k = 1; k <= 12; ++k)
            expected << QString("sample-7_112keV-%1.img").arg(k, 4, 10, QChar('0'));
    // Must match exactly: any extra or missing file fails the test.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), expected);

    ImgDatas set;
    for (int k = 0; k < 12; ++k)
        QVERIFY(his ? set.add(dir.filePath("sample-7_112keV-0001.his"), k)
                    : set.add(dir.filePath(expected[k + 2]), 0));
    QCOMPARE(set.width, 40);
    QCOMPARE(set.height, 24);
    auto i0 = openImage(dir.filePath("I0-7_112keV-0001.img"));
    auto bg = openImage(dir.filePath("BG-0001.img"));
    QVERIFY(i0 && bg);

    // nu counts pixels across the axis and nv along it.
    const int nu = vertical ? 40 : 24, nv = vertical ? 24 : 40;
    // Axis position on the detector: centre plus corOffset, e.g. 40 wide with offset 3.5 gives c =
    // 19.5 + 3.5 = 23.
    const double c = (nu - 1) / 2.0 + offset;
    double worst = 0, peak = 0;
    for (int k = 0; k < 12; ++k) {
        // Angles are spaced evenly and exclude the end of the range: 180 over 12 gives 15 degree
        // steps.
        const double theta = k * range * kPi / 180.0 / 12;
        for (int v = 0; v < nv; ++v) {
            const auto p = line(*set.image(k), vertical, v);
            const auto a = line(*i0, vertical, v);
            const auto b = line(*bg, vertical, v);
            for (int u = 0; u < nu; ++u) {
                const double absorbance = std::log((a[u] - b[u]) / (p[u] - b[u]));
                // Height is measured from the detector centre, (24 - 1) / 2 = 11.5 for a vertical
                // axis.
                const double truth = sphereIntegral(theta, u, c, v - (nv - 1) / 2.0);
                worst = std::max(worst, std::abs(absorbance - truth));
                peak = std::max(peak, truth);
            }
        }
    }
    QVERIFY2(worst < tolerance, qPrintable(QString::number(worst)));
    // Keeps the test from passing vacuously when the sphere is off the detector.
    QVERIFY(peak > 0.5); // the sphere is in view
}

// Two energies on either side of an absorption edge at 7.1 keV, each written to its own
// subdirectory; I0 and BG stay in the top directory.
void TestCtGen::energySeries()
{
    QTemporaryDir dir;
    CtGenOptions o = sphereOptions(dir.path());
    o.pixelType = 4;
    o.energiesKeV = {7.0, 7.2};
    o.edgeKeV = 7.1;
    o.energyDirs = true;
    QString error;
    QVERIFY2(generateCtData(o, &error), qPrintable(error));
    // Subdirectories carry energyDirName, the energy in eV.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList({"7000", "7200"}));
    const QString low = dir.filePath("7000/sample-7keV-0001.img");
    const QString high = dir.filePath("7200/sample-7_2keV-0001.img");
    QVERIFY(QFile::exists(dir.filePath("7200/sample-7_2keV-0012.img")));

    // Centre ray of projection 0 at the sphere's height.
    const int v = int(std::lround(kCy + 23 / 2.0 - 0.5));
    // v = lround(2 + 11.5 - 0.5) = 13, i.e. 1.5 above centre, near kCy; c is the centre of the
    // 40-wide detector, and u = lround(24.5) = 25 is the column of the sphere centre at theta 0.
    const double c = 19.5;
    const int u = int(std::lround(c + kCx));
    auto absorbance = [&](const QString &proj, const QString &i0Path) {
        auto p = openImage(proj), a = openImage(i0Path), b = openImage(dir.filePath("BG-0001.img"));
        const auto lp = line(*p, true, v), la = line(*a, true, v), lb = line(*b, true, v);
        // Dark-subtracted flat over dark-subtracted projection at one pixel.
        return std::log((la[u] - lb[u]) / (lp[u] - lb[u]));
    };
    const double aLow = absorbance(low, dir.filePath("I0-7keV-0001.img"));
    const double aHigh = absorbance(high, dir.filePath("I0-7_2keV-0001.img"));
    // Below the edge the reading must equal the hand value: at u 25 and height 1.5, d2 = 36 - 0.25
    // - 0.25 = 35.5, about 0.596.
    QVERIFY(std::abs(aLow - sphereIntegral(0, u, c, v - 11.5)) < 1e-5);
    // Above the edge the part absorbs twice, scaled by (E0 / E)^3.
    const double ratio = 2 * std::pow(7.0 / 7.2, 3);
    // The expected ratio is 2 * (7 / 7.2)^3, about 1.838.
    QVERIFY2(std::abs(aHigh / aLow - ratio) < 1e-4, qPrintable(QString::number(aHigh / aLow)));
}

void TestCtGen::metaLayoutNames_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("images");
    // Rows list the first and last expected image; eleven energies zero-pad the number to two
    // digits, ten do not.
    QTest::newRow("one energy") << 1 << QStringList{"scan_1.his"};
    QTest::newRow("ten energies") << 10 << QStringList{"scan_1.his", "scan_10.his"};
    QTest::newRow("eleven energies") << 11 << QStringList{"scan_01.his", "scan_11.his"};
}

void TestCtGen::metaLayoutNames()
{
    QFETCH(int, count);
    QFETCH(QStringList, images);
    QTemporaryDir dir;
    CtGenOptions o = sphereOptions(dir.path());
    o.width = 16;
    o.height = 8;
    o.projections = 2;
    // A radius-3 sphere that fits the smaller 16 x 8 detector.
    o.parts = {Ellipsoid{1, 0, 0, 3, 3, 3, 0.0, kMu, 1.0}};
    o.metaName = "scan";
    o.energiesKeV.clear();
    for (int j = 0; j < count; ++j) {
        o.energiesKeV << 7.0 + 0.01 * j;
        // Texts written verbatim into the meta file: 7.000, 7.001 and so on.
        o.energyTexts << QString("7.%1").arg(j, 3, 10, QChar('0'));
    }
    QString error;
    QVERIFY2(generateCtData(o, &error), qPrintable(error));

    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    QCOMPARE(files.size(), 2 + 2 * count); // BG, meta file, image and I0 per energy
    QVERIFY(files.contains("BG-0001.img"));
    QVERIFY(files.contains("scan.txt"));
    for (const QString &image : images) {
        QVERIFY2(files.contains(image), qPrintable(image));
        // Each energy's flat is its image name with _I0 before the extension.
        QVERIFY(files.contains(QString(image).replace(".his", "_I0.his")));
    }

    QFile meta(dir.filePath("scan.txt"));
    QVERIFY(meta.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = meta.readAll().split('\n');
    QCOMPARE(lines.size(), count + 2); // header, one per energy, empty after the last feed
    QVERIFY(lines.first().startsWith('F'));
    // Data line format: one-based index, energy text, projection count.
    QCOMPARE(lines.at(1), QByteArray("1 7.000 2"));
    // For eleven energies the last line is "11 7.010 2".
    QCOMPARE(lines.at(count), QByteArray::number(count) + " 7."
                                  + QByteArray::number(count - 1).rightJustified(3, '0') + " 2");

    // The reader finds every point of it.
    Rx4MetaFile reader;
    QVERIFY(reader.read(dir.filePath("scan.txt"), QString()));
    QCOMPARE(reader.count(), count);
    // The reader resolves each entry's image path; its file name must be the last expected image.
    QCOMPARE(QFileInfo(reader.entry(count - 1).imagePath).fileName(), images.last());
    QCOMPARE(reader.entry(0).energy, "7.000");
}

// Meta layout without energy texts: energies are written as plain numbers, and each energy gets a
// multi-frame .his plus a one-frame I0 file.
void TestCtGen::metaLayoutContent()
{
    QTemporaryDir dir;
    CtGenOptions o = sphereOptions(dir.path());
    o.pixelType = 4;
    o.energiesKeV = {7.0, 7.2};
    o.edgeKeV = 7.1;
    o.metaName = "run";
    QString error;
    QVERIFY2(generateCtData(o, &error), qPrintable(error));
    // Default name order; BG stays a single .img beside the .his files.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             (QStringList{"BG-0001.img", "run.txt", "run_1.his", "run_1_I0.his", "run_2.his",
                          "run_2_I0.his"}));
    // Written as numbers when no texts are given.
    QFile meta(dir.filePath("run.txt"));
    QVERIFY(meta.open(QIODevice::ReadOnly));
    // Drops the header; 7.0 is written as 7 and each energy has 12 projections.
    QCOMPARE(meta.readAll().split('\n').mid(1), (QList<QByteArray>{"1 7 12", "2 7.2 12", ""}));

    auto bg = openImage(dir.filePath("BG-0001.img"));
    auto i0Low = openImage(dir.filePath("run_1_I0.his")),
         i0High = openImage(dir.filePath("run_2_I0.his"));
    QVERIFY(bg && i0Low && i0High);
    QVERIFY(!openImage(dir.filePath("run_1_I0.his"), 1)); // one frame only
    // Twelve projections occupy frames 0 to 11, so frame 12 must fail to open.
    QVERIFY(openImage(dir.filePath("run_2.his"), 11));
    QVERIFY(!openImage(dir.filePath("run_2.his"), 12));

    // Frame k of each energy against its own I0; projection 3 at 90 degrees.
    const int v = int(std::lround(kCy + 23 / 2.0 - 0.5));
    // u = lround(19.5 + 5 * cos(pi/4) + 3 * sin(pi/4)) = lround(25.16) = 25, the column crossing
    // the sphere centre at this angle.
    const double c = 19.5, theta = 3 * kPi / 12;
    const int u = int(std::lround(c + kCx * std::cos(theta) - kCz * std::sin(theta)));
    auto absorbance = [&](const QString &his, const ImgData &i0) {
        auto p = openImage(dir.filePath(his), 3);
        const auto lp = line(*p, true, v), la = line(i0, true, v), lb = line(*bg, true, v);
        return std::log((la[u] - lb[u]) / (lp[u] - lb[u]));
    };
    const double aLow = absorbance("run_1.his", *i0Low);
    const double aHigh = absorbance("run_2.his", *i0High);
    // About 0.598 here; the next check keeps the pixel inside the sphere.
    const double truth = sphereIntegral(theta, u, c, v - 11.5);
    QVERIFY(truth > 0.3);
    QVERIFY2(std::abs(aLow - truth) < 1e-5, qPrintable(QString::number(aLow - truth)));
    // Past the edge the part absorbs twice, scaled by (E0 / E)^3.
    QVERIFY2(std::abs(aHigh / aLow - 2 * std::pow(7.0 / 7.2, 3)) < 1e-4,
             qPrintable(QString::number(aHigh / aLow)));
}

// Generates the same three-energy scan twice, steady and with i0Drift 0.25, then compares
// absorbances of the 7.4 keV projection against each energy's flat.
void TestCtGen::beamDrift()
{
    QTemporaryDir steady, drifting;
    CtGenOptions o = sphereOptions(steady.path());
    o.pixelType = 4;
    o.projections = 2;
    o.energiesKeV = {7.0, 7.2, 7.4};
    QString error;
    QVERIFY2(generateCtData(o, &error), qPrintable(error));
    o.outDir = drifting.path();
    o.i0Drift = 0.25;
    QVERIFY2(generateCtData(o, &error), qPrintable(error));

    const QString bgName = "BG-0001.img";
    const QStringList i0Names{"I0-7keV-0001.img", "I0-7_2keV-0001.img", "I0-7_4keV-0001.img"};
    const QString proj = "sample-7_4keV-0002.img";
    auto absorbances = [](const QDir &d, const QString &p, const QString &i0, const QString &b) {
        auto ip = openImage(d.filePath(p)), ia = openImage(d.filePath(i0)),
             ib = openImage(d.filePath(b));
        std::vector<double> out;
        for (int v = 0; v < 24; ++v) {
            const auto lp = line(*ip, true, v), la = line(*ia, true, v), lb = line(*ib, true, v);
            for (int u = 0; u < 40; ++u)
                out.push_back(std::log((la[u] - lb[u]) / (lp[u] - lb[u])));
        }
        return out;
    };
    const QDir a(steady.path()), b(drifting.path());
    // Steady data with the matching flat is the drift-free reference.
    const auto reference = absorbances(a, proj, i0Names[2], bgName);
    // The beams are 1, 1.25 and 1.5 times the first: the matching I0 cancels
    // it, another one leaves ln of the ratio.
    const double shifts[] = {std::log(1.5 / 1.0) /* I0 of 7 keV */,
                             std::log(1.5 / 1.25) /* I0 of 7.2 keV */, 0.0};
    double peak = 0;
    for (int j = 0; j < 3; ++j) {
        const auto got = absorbances(b, proj, i0Names[j], bgName);
        double worst = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            // With drift, ln(b_j I0 / (1.5 P)) = reference - ln(1.5 / b_j), where b_j is the beam
            // factor of flat j.
            worst = std::max(worst, std::abs(got[i] - (reference[i] - shifts[j])));
            peak = std::max(peak, reference[i]);
        }
        QVERIFY2(worst < 1e-5, qPrintable(QString("I0 %1: %2").arg(j).arg(worst)));
    }
    // Ensures the sphere contributes, so the shifts are tested where absorbance is non-zero.
    QVERIFY(peak > 0.3);
    // Without drift every energy has the same beam.
    const auto steadyOther = absorbances(a, proj, i0Names[0], bgName);
    // Steady flats of different energies are interchangeable to within 1e-5.
    for (size_t i = 0; i < steadyOther.size(); ++i)
        QVERIFY(near(steadyOther[i], reference[i], 0, 1e-5));
}

// Rows cover text and binary truth output, the latter with the axis off centre.
void TestCtGen::trueSlice_data()
{
    QTest::addColumn<bool>("binary");
    QTest::addColumn<double>("offset");
    QTest::newRow("text, centred") << false << 0.0;
    QTest::newRow("binary, offset axis") << true << 2.5;
}

void TestCtGen::trueSlice()
{
    QFETCH(bool, binary);
    QFETCH(double, offset);
    QTemporaryDir dir;
    CtGenOptions o = sphereOptions(dir.path());
    o.projections = 2;
    o.corOffset = offset;
    // Asks for the attenuation map of slice 13, written with a five-digit number.
    o.truthSlices = {13};
    o.truthBinary = binary;
    QString error;
    QVERIFY2(generateCtData(o, &error), qPrintable(error));

    const double c = 19.5 + offset;
    // Side of the square map: 2 * floor(min(c, 39 - c)) - 2, e.g. c = 19.5 gives 36 and c = 22
    // gives 2 * 17 - 2 = 32.
    const int n = 2 * int(std::floor(std::min(c, 39 - c))) - 2;
    QFile f(dir.filePath(binary ? "truth-7_112keV-00013.f64" : "truth-7_112keV-00013.txt"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    std::vector<double> values;
    if (binary) {
        const QByteArray raw = f.readAll();
        // Binary output is exactly n * n doubles, row z then column x, read in native byte order.
        QCOMPARE(raw.size(), qsizetype(n) * n * 8);
        values.resize(size_t(n) * n);
        std::memcpy(values.data(), raw.constData(), size_t(raw.size()));
    } else {
        for (const QByteArray &l : f.readAll().split('\n')) {
            // Lines starting with # are header lines; the trailing empty line after the last feed
            // is skipped too.
            if (l.startsWith('#') || l.isEmpty())
                continue;
            const auto items = l.split(' ');
            QCOMPARE(items.size(), n);
            for (const QByteArray &i : items)
                values.push_back(i.toDouble());
        }
        QCOMPARE(values.size(), size_t(n) * n);
    }
    // Slice 13 sits 1.5 above the detector centre 11.5.
    const double y = 13 - 11.5;
    int inside = 0;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            // Voxel coordinates are measured from the map centre n / 2, and the sphere centre is
            // subtracted.
            const double dx = x - n / 2.0 - kCx, dz = z - n / 2.0 - kCz, dy = y - kCy;
            const double r2 = dx * dx + dy * dy + dz * dz;
            // Voxels exactly on the surface are skipped, since either value would be defensible
            // there.
            if (std::abs(r2 - kR * kR) < 1e-9)
                continue;
            inside += r2 < kR * kR;
            // Values must be exactly kMu inside and exactly 0 outside.
            QCOMPARE(values[size_t(z) * n + x], r2 < kR * kR ? kMu : 0.0);
        }
    // At dy = -0.5 the cut circle has radius about 5.98, so roughly 112 voxels lie inside.
    QVERIFY(inside > 50);
}

// Same scan with and without noise; the per-pixel difference must average near zero and have
// variance close to the dark-subtracted mean count, as Poisson counts do.
void TestCtGen::noiseIsPoisson()
{
    QTemporaryDir clean, noisy;
    CtGenOptions o = sphereOptions(clean.path());
    o.projections = 1;
    o.pixelType = 4;
    o.i0 = 400; // low counts keep the exact Poisson branch in play too
    o.bg = 10;
    QString error;
    QVERIFY(generateCtData(o, &error));
    o.outDir = noisy.path();
    o.noise = true;
    QVERIFY(generateCtData(o, &error));
    for (const QString name : {"I0-7_112keV-0001.img", "sample-7_112keV-0001.img"}) {
        auto a = openImage(clean.filePath(name)), b = openImage(noisy.filePath(name));
        auto dark = openImage(clean.filePath("BG-0001.img"));
        double sumD = 0, sumD2 = 0, sumMean = 0;
        int n = 0;
        std::vector<double> ra(40), rb(40), rd(40);
        for (int y = 0; y < 24; ++y) {
            a->readRow(y, ra.data());
            b->readRow(y, rb.data());
            dark->readRow(y, rd.data());
            for (int x = 0; x < 40; ++x, ++n) {
                const double d = rb[x] - ra[x];
                sumD += d;
                sumD2 += d * d;
                sumMean += ra[x] - rd[x];
            }
        }
        const double mean = sumD / n, var = sumD2 / n - mean * mean, counts = sumMean / n;
        // Four standard errors of the mean, sqrt(counts / n) with n = 960 pixels.
        QVERIFY2(std::abs(mean) < 4 * std::sqrt(counts / n), qPrintable(QString::number(mean)));
        // Allows 15 percent deviation of the variance-to-mean ratio from 1.
        QVERIFY2(std::abs(var / counts - 1) < 0.15, qPrintable(QString::number(var / counts)));
    }
}

void TestCtGen::phantomAgainstQuadrature_data()
{
    QTest::addColumn<double>("s");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("theta");
    QTest::newRow("centre ray") << 0.0 << 0.0 << 0.0;
    QTest::newRow("off centre, tilted") << 20.0 << 10.0 << 0.7;
    QTest::newRow("through the element") << 30.0 << 5.0 << 2.0;
    QTest::newRow("high, negative side") << -25.0 << -30.0 << 4.0;
}

// Checks lineIntegral against brute-force sampling of attenuation, then checks that project writes
// the same integral at a pixel.
void TestCtGen::phantomAgainstQuadrature()
{
    QFETCH(double, s);
    QFETCH(double, y);
    QFETCH(double, theta);
    // Midpoint quadrature of point membership along the ray, independent of
    // the closed-form chord lengths.
    const CtPhantom ph = CtPhantom::standard(128, 96, 0.0);
    // Step 0.002 over t in -100 to 100 gives 100000 midpoint samples.
    const double h = 0.002;
    double sum = 0;
    for (double t = -100 + h / 2; t < 100; t += h) {
        // The point at distance t along the ray with detector offset s; it satisfies x cos - z sin
        // = s, the same rotation sphereIntegral uses.
        const double x = s * std::cos(theta) + t * std::sin(theta);
        const double z = -s * std::sin(theta) + t * std::cos(theta);
        sum += ph.attenuation(x, y, z, 0) * h;
    }
    const double exact = ph.lineIntegral(s, y, theta, 0);
    // Each row's ray must hit the phantom, or equality would prove nothing.
    QVERIFY(exact > 0.1);
    // 1e-3 absorbs the quadrature error where the ray crosses a boundary between samples.
    QVERIFY2(std::abs(exact - sum) < 1e-3, qPrintable(QString("%1 vs %2").arg(exact).arg(sum)));

    std::vector<double> proj(128 * 96);
    const double c = 63.5;
    // The projection is row-major, v * 128 + u, with the axis at 63.5, the centre of 128 columns.
    ph.project(theta, 128, 96, c, 0, proj.data());
    // Nearest pixel to the row's ray, e.g. s 20 and y 10 give u = lround(83.5) = 84 and v =
    // lround(57.5) = 58; project must equal lineIntegral at that pixel's own coordinates.
    const int u = int(std::lround(c + s)), v = int(std::lround(y + 47.5));
    QVERIFY(std::abs(proj[size_t(v) * 128 + u] - ph.lineIntegral(u - c, v - 47.5, theta, 0))
            < 1e-9);
}

void TestCtGen::invalidOptions_data()
{
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("pixelType");
    QTest::addColumn<double>("offset");
    // Rejected cases: a 90 degree range, pixel type 7, and an offset of 30 putting the axis at
    // 49.5, beyond the 40-wide detector.
    QTest::newRow("range 90") << 90 << 2 << 0.0;
    QTest::newRow("pixel type 7") << 180 << 7 << 0.0;
    QTest::newRow("axis off the detector") << 180 << 2 << 30.0;
}

void TestCtGen::invalidLayouts_data()
{
    QTest::addColumn<QString>("metaName");
    QTest::addColumn<bool>("energyDirs");
    QTest::addColumn<double>("drift");
    // Meta names may not contain a dot or slash, and meta layout cannot be combined with energy
    // directories.
    QTest::newRow("meta name with a dot") << "scan.run" << false << 0.0;
    QTest::newRow("meta name with a slash") << "sub/scan" << false << 0.0;
    QTest::newRow("meta and energy dirs") << "scan" << true << 0.0;
    // Drift -0.5 over three energies gives beams 1, 0.5 and 0, so the last energy has no beam; NaN
    // drift is also refused.
    QTest::newRow("drift to no beam") << "" << false << -0.5;
    QTest::newRow("drift not a number") << "" << false << std::nan("");
}

void TestCtGen::invalidLayouts()
{
    QFETCH(QString, metaName);
    QFETCH(bool, energyDirs);
    QFETCH(double, drift);
    QTemporaryDir dir;
    CtGenOptions o = sphereOptions(dir.path());
    o.energiesKeV = {7.0, 7.1, 7.2};
    o.metaName = metaName;
    o.energyDirs = energyDirs;
    o.i0Drift = drift;
    QString error;
    QVERIFY(!generateCtData(o, &error));
    QVERIFY(!error.isEmpty());
    // Validation happens before writing: not even BG or an energy directory may appear.
    QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

void TestCtGen::invalidOptions()
{
    QFETCH(int, range);
    QFETCH(int, pixelType);
    QFETCH(double, offset);
    QTemporaryDir dir;
    CtGenOptions o = sphereOptions(dir.path());
    o.rangeDegrees = range;
    o.pixelType = pixelType;
    o.corOffset = offset;
    QString error;
    QVERIFY(!generateCtData(o, &error));
    QVERIFY(!error.isEmpty());
    // Only files are checked here, since none of these rows request directories.
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestCtGen)
#include "tst_ctgen.moc"
