/*
 * Tests reconstructSinogram, the entry point that takes a ready absorbance sinogram, in three
 * ways: against the engines' own path through reconstructSlice and SliceKernel, against the true
 * slice of a Phantom, and for the errors it returns on bad input; it also round-trips the
 * algorithm names. absorbanceLines builds, by the engines' formula, the same sinogram the engines
 * would use, so any difference comes from the reconstruction alone. Thread counts vary across the
 * rows, including 0, which is passed to reconstructSinogram unchanged.
 */
#include "enginefixture.h"
#include "imagedata/imgdata.h"
#include "recon/reconapi.h"
#include "recon/sinogramgen.h"
#include "recon/slicekernel.h"
#include "tests/numeric.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// The plain core API against the engines' own path and against the
// phantom's true slice, and what it says to bad input.
class TestReconApi : public QObject
{
    Q_OBJECT

private slots:
    void sameAsEngines_data();
    void sameAsEngines();
    void ownAngles_data();
    void ownAngles();
    void refusals_data();
    void refusals();
    void algorithmNames();
};

namespace {
// The absorbance of whole detector lines of `slice`, one row per image, with
// the set's references, by the engines' formula; width x images values.
std::vector<double> absorbanceLines(const ImgDatas &set, int slice, int &width)
{
    // Rows are laid out one after another: row r holds samples r·width to (r+1)·width - 1.
    width = lineLength(set, true);
    std::vector<double> i0(size_t(width), 1.0), bg(size_t(width), 0.0);
    std::vector<double> raw(static_cast<size_t>(width));
    readLine(*set.i0Image(), true, slice, i0.data());
    readLine(*set.bgImage(), true, slice, bg.data());
    std::vector<double> out;
    for (int r = 0; r < set.count(); ++r) {
        readLine(*set.image(r), true, slice, raw.data());
        for (int k = 0; k < width; ++k) {
            // Absorbance is log((I0 - bg) / (raw - bg)).
            double a = i0[size_t(k)] - bg[size_t(k)];
            double t = raw[size_t(k)] - bg[size_t(k)];
            // A numerator or denominator that is zero or less is set to 1 so the log stays finite;
            // e.g. a raw value equal to the background gives log(I0 - bg).
            if (a <= 0)
                a = 1.0;
            if (t <= 0)
                t = 1.0;
            out.push_back(std::log(a / t));
        }
    }
    return out;
}
} // namespace

void TestReconApi::sameAsEngines_data()
{
    QTest::addColumn<int>("range");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("rings");
    QTest::addColumn<int>("threads");
    QTest::newRow("ramp, no ring removal, 1 thread") << 180 << "ramp"
                                                     << "none" << 1;
    QTest::newRow("shepp-logan, sorting, 3 threads") << 180 << "shepp-logan"
                                                     << "sorting" << 3;
    QTest::newRow("hann, wavelet-fft, full turn") << 360 << "hann"
                                                  << "wavelet-fft" << 2;
    // Threads 0 asks reconstructSinogram for all threads.
    QTest::newRow("unpadded, all threads") << 180 << "unpadded"
                                           << "none" << 0;
}

// At a whole-pixel CoR the engines' sinogram is the absorbance of the lines
// at the same pixels: the values are the same to the bit. With a ring
// removal the engines carry the filter's change through the intensities
// (exp, then log): the same to rounding.
void TestReconApi::sameAsEngines()
{
    QFETCH(int, range);
    QFETCH(QString, filter);
    QFETCH(QString, rings);
    QFETCH(int, threads);
    Phantom p(64, 90, range, 0.5, 3);
    QVERIFY(p.ok);
    const double cor = p.axis();
    // A whole-pixel CoR is what allows the bit-for-bit comparison below.
    QCOMPARE(cor, std::floor(cor));
    ReconParams params;
    bool ok = false;
    params.rampFilter = rampFilterFromName(filter, &ok);
    QVERIFY(ok);
    params.ringRemoval = {ringMethodFromName(rings, &ok), 0};
    QVERIFY(ok);

    CalcConds conds;
    // Assigning through the ReconParams base copies only the shared filter and ring settings into
    // the engines' conditions, so both paths reconstruct with the same settings.
    static_cast<ReconParams &>(conds) = params;
    conds.rotAxIsV = true;
    conds.dataSetImages = 90;
    conds.dataSetRange = range;
    HSgm h;
    SliceKernel kernel;
    CalcRegion region;
    // reconstructSlice gets at least one thread, while reconstructSinogram below receives the
    // row's count as given, 0 included.
    QVERIFY(reconstructSlice(p.set, conds, SliceRequest{true, cor, p.slice}, h, kernel, region,
                             std::max(threads, 1)));

    int width = 0;
    const std::vector<double> sgm = absorbanceLines(p.set, p.slice, width);
    ReconGeometry g;
    g.cor = cor;
    g.rangeDeg = range;
    const SliceResult r = reconstructSinogram(sgm.data(), 90, width, g, params, threads);
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(r.n, kernel.n());
    const std::vector<double> &engine = kernel.method().result();
    QCOMPARE(r.values.size(), engine.size());
    if (params.ringRemoval.method == RingMethod::None) {
        // QCOMPARE on doubles allows a small fuzz; memcmp demands identical bits.
        QVERIFY(std::memcmp(r.values.data(), engine.data(), engine.size() * sizeof(double)) == 0);
        const ValueRange v = kernel.method().range();
        QCOMPARE(r.min, v.min);
        QCOMPARE(r.max, v.max);
    } else {
        // The largest absolute difference is measured against the largest value, so the bound is
        // relative: most / largest must not exceed 1e-12.
        double most = 0, largest = 0;
        for (size_t i = 0; i < engine.size(); ++i) {
            most = std::max(most, std::abs(r.values[i] - engine[i]));
            largest = std::max(largest, std::abs(engine[i]));
        }
        QVERIFY2(most <= 1e-12 * largest, qPrintable(QString::number(most / largest)));
    }
    // And it is a slice of the phantom (the unpadded ramp leaves an offset).
    QVERIFY(p.error(r.values, r.n, cor).relativeWithoutOffset < 0.2);
}

void TestReconApi::ownAngles_data()
{
    // keepEvery 3 keeps all 180 rows; keepEvery 2 drops every row with r % 3 == 2, which leaves
    // 120 rows with gaps in the angles.
    QTest::addColumn<int>("keepEvery"); // of each three rows, keep those with index % 3 < keepEvery
    QTest::newRow("all rows") << 3;
    QTest::newRow("two rows of three") << 2;
}

// Rows given with their own angles, evenly spread or with gaps, reconstruct
// the phantom; evenly spread ones as the range does, but for the rounding
// of the angles.
void TestReconApi::ownAngles()
{
    QFETCH(int, keepEvery);
    Phantom p(64, 180, 180, 0.5);
    QVERIFY(p.ok);
    int width = 0;
    const std::vector<double> all = absorbanceLines(p.set, p.slice, width);
    std::vector<double> sgm, angles;
    for (int r = 0; r < 180; ++r) {
        if (r % 3 >= keepEvery)
            continue;
        sgm.insert(sgm.end(), all.begin() + qsizetype(r) * width,
                   all.begin() + qsizetype(r + 1) * width);
        // Row r was taken at r degrees: 180 rows over 180 degrees.
        angles.push_back(r * 1.0);
    }
    const int rows = int(angles.size());
    ReconGeometry g;
    g.cor = p.axis();
    g.anglesDeg = angles;
    const SliceResult r = reconstructSinogram(sgm.data(), rows, width, g, ReconParams{}, 2);
    QVERIFY2(r.ok(), qPrintable(r.error));
    const double rmse = p.error(r.values, r.n, g.cor).relative;
    QVERIFY2(rmse < 0.2, qPrintable(QString::number(rmse)));
    if (keepEvery == 3) {
        ReconGeometry even;
        even.cor = g.cor;
        // The same rows with no list of angles, so they are spread evenly over the geometry's
        // range; with all rows kept, both must agree to 1e-9.
        const SliceResult e = reconstructSinogram(sgm.data(), rows, width, even, ReconParams{}, 2);
        QVERIFY(e.ok());
        QVERIFY(nearSlice(r.values, e.values, 1e-9));
    }
}

void TestReconApi::refusals_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("cor");
    QTest::addColumn<double>("range");
    // -1 leaves the list of angles empty; any other count adds angles 10 degrees apart.
    QTest::addColumn<int>("angles");   // -1: none
    QTest::addColumn<double>("value"); // written into one sample
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<QString>("error");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("no rows") << 0 << 16 << 7.0 << 180.0 << -1 << 1.0 << false
                             << "No sinogram: 0 rows of 16 samples";
    QTest::newRow("CoR at the edge") << 8 << 16 << 0.0 << 180.0 << -1 << 1.0 << false
                                     << "The CoR 0 leaves no sinogram on rows of 16 samples";
    QTest::newRow("CoR beyond the row") << 8 << 16 << 40.0 << 180.0 << -1 << 1.0 << false
                                        << "The CoR 40 leaves no sinogram on rows of 16 samples";
    QTest::newRow("CoR not a number") << 8 << 16 << nan << 180.0 << -1 << 1.0 << false
                                      << "The CoR nan leaves no sinogram on rows of 16 samples";
    QTest::newRow("angles not one per row") << 8 << 16 << 7.0 << 180.0 << 5 << 1.0 << false
                                            << "5 angles for 8 rows: one angle per row is needed";
    QTest::newRow("range 0") << 8 << 16 << 7.0 << 0.0 << -1 << 1.0 << false
                             << "The range 0 is no positive number of degrees";
    QTest::newRow("a value not finite") << 8 << 16 << 7.0 << 180.0 << -1 << nan << false
                                        << "The sinogram holds values that are not finite numbers";
    QTest::newRow("cancelled") << 8 << 16 << 7.0 << 180.0 << -1 << 1.0 << true << "Cancelled";
}

void TestReconApi::refusals()
{
    QFETCH(int, rows);
    QFETCH(int, width);
    QFETCH(double, cor);
    QFETCH(double, range);
    QFETCH(int, angles);
    QFETCH(double, value);
    QFETCH(bool, cancelled);
    QFETCH(QString, error);
    // The buffer holds at least one row, so writing sample 3 stays inside it even for the row with
    // 0 rows.
    std::vector<double> sgm(size_t(std::max(rows, 1)) * size_t(width), 0.5);
    sgm[3] = value;
    ReconGeometry g;
    g.cor = cor;
    g.rangeDeg = range;
    if (angles >= 0)
        for (int i = 0; i < angles; ++i)
            g.anglesDeg.push_back(i * 10.0);
    // The cancel flag is set before the call, so a cancelled run returns "Cancelled".
    const std::atomic<bool> cancel{cancelled};
    const SliceResult r =
        reconstructSinogram(sgm.data(), rows, width, g, ReconParams{}, 1, &cancel);
    // Every refusal returns no values and n = 0, along with its message.
    QVERIFY(!r.ok());
    QCOMPARE(r.error, error);
    QVERIFY(r.values.empty());
    QCOMPARE(r.n, 0);
}

void TestReconApi::algorithmNames()
{
    for (const ReconAlgorithm a : kReconAlgorithms) {
        bool ok = false;
        // The name is padded with blanks and upper-cased before it is parsed back, so case and
        // surrounding blanks must not matter.
        QCOMPARE(reconAlgorithmFromName(QStringLiteral(" %1 ").arg(reconAlgorithmName(a).toUpper()),
                                        &ok),
                 a);
        QVERIFY(ok);
        // The method made for each algorithm must report that same algorithm.
        QCOMPARE(makeReconMethod(a)->algorithm(), a);
    }
    QCOMPARE(reconAlgorithmName(ReconAlgorithm::Fbp), QString("fbp"));
    bool ok = true;
    // An unknown name falls back to Fbp and sets ok to false.
    QCOMPARE(reconAlgorithmFromName("art", &ok), ReconAlgorithm::Fbp);
    QVERIFY(!ok);
}

QTEST_GUILESS_MAIN(TestReconApi)
#include "tst_reconapi.moc"
