/*
 * Tests the free functions behind sinogram generation one at a time. These are the sample geometry
 * for a CoR, the sample positions, row order and absorbance of generateSinogram,
 * generateSinogramBlock against slice-by-slice results, and the helpers for images per half turn,
 * the partner image, Y offset wrapping, interpolation and the CoR guess. Image sets are written to
 * temporary directories by fillSet, writeFloatImage and ColumnSet, with pixel values chosen so
 * that each expected result can be worked out by hand. Many rows probe edge input: CoRs off the
 * line, NaN, empty sets, and negative or overflowing counts.
 */
#include "recon/sinogramgen.h"

#include "ctfixture.h"
#include "recon/hsgm.h"
#include "tests/numeric.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

class TestSinogramGen : public QObject
{
    Q_OBJECT

private slots:
    void geometry_data();
    void geometry();
    void samplePositions_data();
    void samplePositions();
    void invalidCorKeepsTarget_data();
    void invalidCorKeepsTarget();
    void rowOrder_data();
    void rowOrder();
    void absorbance_data();
    void absorbance();
    void noImagesNoRows();
    void sliceOutsideRefused();
    void blockEqualsSlices_data();
    void blockEqualsSlices();
    void halfTurn_data();
    void halfTurn();
    void partner_data();
    void partner();
    void offsetWrap_data();
    void offsetWrap();
    void interpolation_data();
    void interpolation();
    void guessFindsMirrorAxis_data();
    void guessFindsMirrorAxis();
    void guessOnBrightBeamWithoutI0();
    void guessEndsFromAnyStart();

private:
    // Shared by the tests that write their sets with fillSet; absorbance uses a directory of its
    // own for its reference images.
    QTemporaryDir m_dir;
};

void TestSinogramGen::geometry_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("cor");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("half");
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("firstX");
    // At 1000 there are 1000 samples up to the CoR, 2 × 1000 − 1 = 1999 in all, starting at 1000 −
    // 999 = 1.0. At 1023.5 the 1023 samples per side start at 1.5, and the last one, 1.5 + 2044 =
    // 2045.5, still lies on the 2048-pixel line.
    QTest::newRow("2048 at 1000") << 2048 << 1000.0 << true << 1000 << 1999 << 1.0;
    QTest::newRow("2048 at 1023.5") << 2048 << 1023.5 << true << 1023 << 2045 << 1.5;
    // A CoR that leaves no whole pixel on one side is refused, as are NaN and a line with no
    // pixels; CoR 1 is accepted with a single sample.
    QTest::newRow("2048 at 0.5") << 2048 << 0.5 << false << 0 << 0 << 0.0;
    QTest::newRow("2048 at 2047.5") << 2048 << 2047.5 << false << 0 << 0 << 0.0;
    QTest::newRow("at 1: one sample") << 2048 << 1.0 << true << 1 << 1 << 1.0;
    QTest::newRow("half 0 near the end") << 2048 << 2046.5 << false << 0 << 0 << 0.0;
    QTest::newRow("last pixel") << 2048 << 2047.0 << false << 0 << 0 << 0.0;
    QTest::newRow("nan") << 2048 << std::nan("") << false << 0 << 0 << 0.0;
    QTest::newRow("empty line") << 0 << 1.0 << false << 0 << 0 << 0.0;
}

void TestSinogramGen::geometry()
{
    QFETCH(int, n);
    QFETCH(double, cor);
    QFETCH(bool, valid);
    QFETCH(int, half);
    QFETCH(int, width);
    QFETCH(double, firstX);
    const SinogramGeometry g = sinogramGeometry(cor, n);
    QCOMPARE(g.valid, valid);
    if (!valid)
        return;
    QCOMPARE(g.half, half);
    QCOMPARE(g.width, width);
    QCOMPARE(g.firstX, firstX);
    // The middle sample lies on the CoR.
    QCOMPARE(g.firstX + (g.half - 1), cor);
}

void TestSinogramGen::samplePositions_data()
{
    QTest::addColumn<double>("cor");
    QTest::addColumn<int>("sample");
    QTest::addColumn<double>("position");
    QTest::newRow("1000: first") << 1000.0 << 0 << 1.0;
    QTest::newRow("1000: middle") << 1000.0 << 999 << 1000.0;
    QTest::newRow("1000: last") << 1000.0 << 1998 << 1999.0;
    QTest::newRow("1023.5: first") << 1023.5 << 0 << 1.5;
    QTest::newRow("1023.5: middle") << 1023.5 << 1022 << 1023.5;
    QTest::newRow("1023.5: last") << 1023.5 << 2044 << 2045.5;
}

void TestSinogramGen::samplePositions()
{
    QFETCH(double, cor);
    QFETCH(int, sample);
    QFETCH(double, position);
    // A ramp line holds its own position: the raw samples are the positions.
    ImgDatas set;
    // A ramp makes linear interpolation exact, so half-pixel positions such as 1.5 read back
    // unchanged.
    QVERIFY(fillSet(set, m_dir.path(), 1, 2048, 2, [](int, int x, int) { return x; }));
    HSgm h;
    QVERIFY(generateSinogram(h, set, true, cor, 1, {}));
    QCOMPARE(h.slice, 1);
    QCOMPARE(h.height, 1);
    QCOMPARE(h.raw[size_t(sample)], position);
}

void TestSinogramGen::invalidCorKeepsTarget_data()
{
    QTest::addColumn<double>("cor");
    QTest::newRow("0.5") << 0.5;
    QTest::newRow("N - 0.5") << 7.5;
    // On the 8-pixel line, 7.5 lies past the last pixel and 6.5 leaves only half a pixel to its
    // right.
    QTest::newRow("half width 0") << 6.5;
    QTest::newRow("negative") << -3.0;
}

void TestSinogramGen::invalidCorKeepsTarget()
{
    QFETCH(double, cor);
    ImgDatas set;
    QVERIFY(fillSet(set, m_dir.path(), 2, 8, 2, [](int, int, int) { return 5; }));
    HSgm h;
    // Preset contents that a refused call must leave as they were, down to the slice number.
    h.resize(3, 1);
    h.raw = {1, 2, 3};
    h.sgm = {4, 5, 6};
    h.slice = 9;
    QVERIFY(!generateSinogram(h, set, true, cor, 0, {}));
    QCOMPARE(h.width, 3);
    QCOMPARE(h.height, 1);
    QCOMPARE(h.slice, 9);
    QCOMPARE(h.raw, (std::vector<double>{1, 2, 3}));
    QCOMPARE(h.sgm, (std::vector<double>{4, 5, 6}));
}

void TestSinogramGen::rowOrder_data()
{
    QTest::addColumn<bool>("use");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("usingImages");
    QTest::addColumn<QList<int>>("images");
    QTest::newRow("all") << false << 5 << 3 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
    // Row r shows image (start + r) modulo 8, so 10 rows from image 5 run past the end and start
    // over at 0.
    QTest::newRow("start 5, 10 images, wraps")
        << true << 5 << 10 << QList<int>{5, 6, 7, 0, 1, 2, 3, 4, 5, 6};
    // A negative count is taken by its size. A start of 8 or −1 is taken as image 0. A count of 0
    // gives no rows, while the call still succeeds.
    QTest::newRow("negative count") << true << 2 << -3 << QList<int>{2, 3, 4};
    QTest::newRow("start past end") << true << 8 << 2 << QList<int>{0, 1};
    QTest::newRow("negative start") << true << -1 << 2 << QList<int>{0, 1};
    QTest::newRow("none") << true << 3 << 0 << QList<int>{};
}

void TestSinogramGen::rowOrder()
{
    QFETCH(bool, use);
    QFETCH(int, start);
    QFETCH(int, usingImages);
    QFETCH(QList<int>, images);
    // Image k is constant 1000 + 10 k.
    ImgDatas set;
    QVERIFY(fillSet(set, m_dir.path(), 8, 8, 2, [](int k, int, int) { return 1000 + 10 * k; }));
    HSgm h;
    // CoR 4 on the 8-pixel line leaves 3 pixels to its right, giving 2 × 3 − 1 = 5 samples. Sample
    // 2 lies on the CoR, but as every image is constant, any sample would do.
    QVERIFY(generateSinogram(h, set, true, 4, 0, {use, start, usingImages}));
    QCOMPARE(h.height, int(images.size()));
    QCOMPARE(h.width, 5);
    for (int r = 0; r < h.height; ++r)
        QCOMPARE(h.rawRow(r)[2], 1000.0 + 10 * images[r]);
}

void TestSinogramGen::absorbance_data()
{
    QTest::addColumn<double>("i0");
    QTest::addColumn<double>("bg");
    QTest::addColumn<double>("intensity");
    QTest::addColumn<double>("expected");
    const double none = std::nan("");
    // Without references the value is log(1 / I), here 1 / 50; an intensity of 0 or below gives 0.
    QTest::newRow("no refs, I 50") << none << none << 50.0 << std::log(1.0 / 50);
    QTest::newRow("no refs, I 0") << none << none << 0.0 << 0.0;
    QTest::newRow("no refs, I negative") << none << none << -4.0 << 0.0;
    // log((I0 − BG) / (I − BG)) = log(900 / 450) = log 2. The next rows fit a difference of 0 or
    // below being taken as 1: 90 − 100 gives log(900 / 1), and I0 = BG gives log(1 / 20).
    QTest::newRow("I0 1000 BG 100 I 550") << 1000.0 << 100.0 << 550.0 << std::log(2.0);
    QTest::newRow("I below BG") << 1000.0 << 100.0 << 90.0 << std::log(900.0);
    QTest::newRow("I0 equal to BG") << 100.0 << 100.0 << 120.0 << std::log(1.0 / 20);
    // A missing reference drops out of the formula: 800 / 200 with only I0, and 1 / (12 − 10) with
    // only BG.
    QTest::newRow("only I0") << 800.0 << none << 200.0 << std::log(4.0);
    QTest::newRow("only BG") << none << 10.0 << 12.0 << std::log(1.0 / 2);
}

void TestSinogramGen::absorbance()
{
    QFETCH(double, i0);
    QFETCH(double, bg);
    QFETCH(double, intensity);
    QFETCH(double, expected);
    QTemporaryDir dir;
    std::unique_ptr<ImgData> i0Img, bgImg;
    if (!std::isnan(i0))
        i0Img =
            openImage(writeFloatImage(dir.filePath("i0.img"), 8, 2, [&](int, int) { return i0; }));
    if (!std::isnan(bg))
        bgImg =
            openImage(writeFloatImage(dir.filePath("bg.img"), 8, 2, [&](int, int) { return bg; }));
    ImgData *i0Slot = i0Img.get(), *bgSlot = bgImg.get();
    // A slot holding null leaves that reference out, as the rows with NaN expect.
    ImgDatas set(&i0Slot, &bgSlot);
    QVERIFY(fillSet(set, dir.path(), 1, 8, 2, [&](int, int, int) { return intensity; }));
    HSgm h;
    QVERIFY(generateSinogram(h, set, true, 3.5, 1, {}));
    QCOMPARE(h.width, 5);
    for (int k = 0; k < h.width; ++k) {
        QVERIFY2(near(h.sgm[size_t(k)], expected, 0),
                 qPrintable(QString::number(h.sgm[size_t(k)])));
        // Absorbance changes sgm only; raw keeps the intensity.
        QCOMPARE(h.raw[size_t(k)], intensity);
    }
}

void TestSinogramGen::noImagesNoRows()
{
    ImgDatas set;
    set.width = 8;
    set.height = 2;
    HSgm h;
    // Only the empty result is checked, not the return value.
    generateSinogram(h, set, true, 4, 0, {});
    QCOMPARE(h.height, 0);
    QVERIFY(!h.holdsSinogram());
}

void TestSinogramGen::sliceOutsideRefused()
{
    ImgDatas set;
    QVERIFY(fillSet(set, m_dir.path(), 1, 8, 2, [](int, int, int) { return 5; }));
    HSgm h;
    // With a height of 2, only slices 0 and 1 are valid.
    QVERIFY(!generateSinogram(h, set, true, 4, 2, {}));
    QVERIFY(!generateSinogram(h, set, true, 4, -1, {}));
    QVERIFY(!h.holdsSinogram());
}

void TestSinogramGen::blockEqualsSlices_data()
{
    QTest::addColumn<QList<int>>("slices");
    QTest::addColumn<double>("cor");
    QTest::addColumn<bool>("use");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("usingImages");
    QTest::addColumn<int>("threads");
    // 12 images of 14 columns x 40 pixels; a centred CoR is 19.5.
    QTest::newRow("neighbours") << QList<int>{3, 4, 5, 6} << 19.5 << false << 0 << 0 << 1;
    QTest::newRow("all columns, CoR off centre, 2 threads")
        << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13} << 12.25 << false << 0 << 0
        << 2;
    QTest::newRow("CoR past the middle") << QList<int>{8, 9} << 26.0 << false << 0 << 0 << 1;
    // Start 9 with 8 of the 12 images wraps from image 11 back to 0.
    QTest::newRow("partial set, wraps") << QList<int>{7, 8} << 19.5 << true << 9 << 8 << 2;
    QTest::newRow("every third, downward")
        << QList<int>{13, 10, 7, 4, 1} << 19.5 << false << 0 << 0 << 3;
    // Slices −1 and 14 fall outside the 14 columns and must come back as empty entries in their
    // places, not be dropped.
    QTest::newRow("slices outside the images")
        << QList<int>{-1, 2, 14} << 19.5 << false << 0 << 0 << 1;
}

void TestSinogramGen::blockEqualsSlices()
{
    QFETCH(QList<int>, slices);
    QFETCH(double, cor);
    QFETCH(bool, use);
    QFETCH(int, start);
    QFETCH(int, usingImages);
    QFETCH(int, threads);
    ColumnSet c(12, 14, 40);
    QVERIFY(c.ok);
    const PartialDataSet partial{use, start, usingImages};
    std::vector<HSgm> block;
    QVERIFY(generateSinogramBlock(block, c.set, cor, std::vector<int>(slices.begin(), slices.end()),
                                  partial, threads));
    QCOMPARE(block.size(), size_t(slices.size()));
    for (int i = 0; i < slices.size(); ++i) {
        const HSgm &b = block[size_t(i)];
        HSgm h;
        // Where the single-slice call refuses a slice, the block entry must be empty as well.
        if (!generateSinogram(h, c.set, false, cor, slices[i], partial)) {
            QVERIFY(!b.holdsSinogram());
            QCOMPARE(b.width, 0);
            continue;
        }
        QVERIFY(h.height > 0);
        QCOMPARE(b.slice, slices[i]);
        QCOMPARE(b.width, h.width);
        QCOMPARE(b.height, h.height);
        // Bit for bit, so a range reconstructs exactly as slice by slice.
        QVERIFY2(b.raw == h.raw, qPrintable(QStringLiteral("raw of slice %1").arg(slices[i])));
        QVERIFY2(b.sgm == h.sgm, qPrintable(QStringLiteral("sgm of slice %1").arg(slices[i])));
    }
}

void TestSinogramGen::halfTurn_data()
{
    QTest::addColumn<double>("range");
    QTest::addColumn<int>("images");
    QTest::addColumn<int>("f");
    // The rows fit F = trunc(images × 180 / range): 720 × 180 / 360 = 360, and 100 × 180 / 190 =
    // 94.7 gives 94.
    QTest::newRow("360 over 720") << 360.0 << 720 << 360;
    QTest::newRow("180 over 900") << 180.0 << 900 << 900;
    QTest::newRow("190 over 100: truncated") << 190.0 << 100 << 94;
    // A range of 0, below 0 or NaN gives 0, as do no images and a quotient too large for an int,
    // such as 10 × 180 / 1e-300.
    QTest::newRow("range 0") << 0.0 << 10 << 0;
    QTest::newRow("negative range") << -180.0 << 10 << 0;
    QTest::newRow("no images") << 180.0 << 0 << 0;
    QTest::newRow("overflowing") << 1e-300 << 10 << 0;
    QTest::newRow("nan range") << std::nan("") << 10 << 0;
}

void TestSinogramGen::halfTurn()
{
    QFETCH(double, range);
    QFETCH(int, images);
    QFETCH(int, f);
    QCOMPARE(imagesPerHalfTurn(range, images), f);
}

void TestSinogramGen::partner_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("f");
    QTest::addColumn<int>("images");
    QTest::addColumn<int>("partner");
    QTest::newRow("360 over 720") << 0 << 360 << 720 << 360;
    // The partner is start + F wrapped over the images: 5 + 4 with 8 images gives 1, and 0 + 900
    // with 900 images gives the last image, 899. It is −1 when F or the image count is 0.
    QTest::newRow("180 over 900: last image") << 0 << 900 << 900 << 899;
    QTest::newRow("partial start wraps") << 5 << 4 << 8 << 1;
    QTest::newRow("F undefined") << 0 << 0 << 8 << -1;
    QTest::newRow("no images") << 0 << 4 << 0 << -1;
}

void TestSinogramGen::partner()
{
    QFETCH(int, start);
    QFETCH(int, f);
    QFETCH(int, images);
    QFETCH(int, partner);
    QCOMPARE(guessPartner(start, f, images), partner);
}

void TestSinogramGen::offsetWrap_data()
{
    QTest::addColumn<double>("y");
    QTest::addColumn<int>("f");
    QTest::addColumn<qint64>("wrapped");
    // Y is truncated toward zero, then a negative value wraps by adding F: −1 and −1.7 give 899,
    // −901 gives 899 and −1800 gives 0. −0.5 truncates to 0, and 950 is kept as it is although it
    // is above F.
    QTest::newRow("-1 with 900") << -1.0 << 900 << qint64(899);
    QTest::newRow("950 stays") << 950.0 << 900 << qint64(950);
    QTest::newRow("-1.7 truncates to -1") << -1.7 << 900 << qint64(899);
    QTest::newRow("-0.5 truncates to 0") << -0.5 << 900 << qint64(0);
    QTest::newRow("-901") << -901.0 << 900 << qint64(899);
    QTest::newRow("-1800") << -1800.0 << 900 << qint64(0);
    // F 0 is taken as 1, so every value wraps to 0; NaN also gives 0.
    QTest::newRow("F 0 taken as 1") << -5.0 << 0 << qint64(0);
    QTest::newRow("nan") << std::nan("") << 900 << qint64(0);
}

void TestSinogramGen::offsetWrap()
{
    QFETCH(double, y);
    QFETCH(int, f);
    QFETCH(qint64, wrapped);
    QCOMPARE(wrapOffsetY(y, f), wrapped);
}

void TestSinogramGen::interpolation_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("value");
    // v = {1, 2, 4}; outside 0..2 counts as 0, also as the second support.
    QTest::newRow("first") << 0.0 << 1.0;
    QTest::newRow("between") << 1.5 << 3.0;
    QTest::newRow("last") << 2.0 << 4.0;
    QTest::newRow("beyond last") << 2.5 << 2.0;
    QTest::newRow("before first") << -0.5 << 0.5;
    QTest::newRow("far before") << -1.0 << 0.0;
    QTest::newRow("far after") << 3.0 << 0.0;
    QTest::newRow("nan") << std::nan("") << 0.0;
    QTest::newRow("huge") << 1e300 << 0.0;
}

void TestSinogramGen::interpolation()
{
    QFETCH(double, x);
    QFETCH(double, value);
    const double v[] = {1, 2, 4};
    QCOMPARE(interpolateOrZero(v, 3, x), value);
}

void TestSinogramGen::guessFindsMirrorAxis_data()
{
    QTest::addColumn<double>("axis");
    QTest::addColumn<double>("start");
    QTest::newRow("50.3 from 45") << 50.3 << 45.0;
    QTest::newRow("63.5 from 70") << 63.5 << 70.0;
    QTest::newRow("40 from 40") << 40.0 << 40.0;
}

void TestSinogramGen::guessFindsMirrorAxis()
{
    QFETCH(double, axis);
    QFETCH(double, start);
    // An asymmetric profile and its mirror image about the axis, as the
    // projection half a turn later shows it.
    const int n = 128;
    // Two Gaussians of different height and width lie on either side of the axis, so the profile
    // is asymmetric and matches its mirror only about the true axis.
    const auto profile = [axis](double u) {
        const double s = u - axis;
        return 50 * std::exp(-(s - 8) * (s - 8) / 20) + 30 * std::exp(-(s + 15) * (s + 15) / 8);
    };
    std::vector<double> p1(n), p2(n);
    for (int u = 0; u < n; ++u) {
        p1[size_t(u)] = profile(u);
        p2[size_t(u)] = profile(2 * axis - u);
    }
    // 0.35 is the value the Sinogram panel shows by default in its GuessParam field; starts up to
    // 6.5 pixels off must end within 0.3 of the axis.
    const double guess = guessCorPosition(p1, p2, start, 0.35);
    QVERIFY2(std::abs(guess - axis) <= 0.3, qPrintable(QString::number(guess)));
}

void TestSinogramGen::guessOnBrightBeamWithoutI0()
{
    // Raw counts of a sample in a bright beam, no I0 or BG image: the
    // profiles are turned into absorbance with the brightest count as the
    // beam, so the air around the sample does not pull the guess.
    const int n = 256;
    const double axis = 130.8;
    const auto absorbance = [axis](double u) {
        const double s = u - axis;
        return s * s < 40 * 40 ? 0.01 * std::sqrt(40 * 40 - s * s) + (s > 5 && s < 15 ? 0.3 : 0)
                               : 0.0;
    };
    std::vector<double> p1(n), p2(n);
    for (int u = 0; u < n; ++u) {
        // Transmitted counts are 10000 e^−A plus a dark level of 100, so air reads 10100, the
        // brightest count.
        p1[size_t(u)] = 10000 * std::exp(-absorbance(u)) + 100;
        p2[size_t(u)] = 10000 * std::exp(-absorbance(2 * axis - u)) + 100;
    }
    ImgDatas none;
    // With 10100 taken as the beam, the axis, where A is close to 0.01 × 40 = 0.4, reads log(10100
    // / 6803) ≈ 0.395, within the 0.02 allowed.
    guessProfiles(none, true, 0, p1, p2);
    QVERIFY(std::abs(p1[10]) < 1e-12); // air
    // The dark counts are unknown here, so the absorbance is a little low.
    QVERIFY(std::abs(p1[size_t(axis)] - absorbance(int(axis))) < 0.02);
    const double guess = guessCorPosition(p1, p2, 126, 0.35);
    QVERIFY2(std::abs(guess - axis) <= 0.3, qPrintable(QString::number(guess)));
}

void TestSinogramGen::guessEndsFromAnyStart()
{
    // A CoR typed far off the detector, where a step of 0.1 no longer
    // moves a double: the guess ends, where it started.
    std::vector<double> p1(64, 1.0), p2(64, 1.0);
    // Doubles near 3e15 are 0.5 apart and near 6e15 are 1 apart, so adding 0.1 gives back the same
    // value; the call must still return, with the start unchanged.
    for (const double start : {3e15, -6e15})
        QCOMPARE(guessCorPosition(p1, p2, start, 0.35), start);
}

QTEST_GUILESS_MAIN(TestSinogramGen)
#include "tst_sinogramgen.moc"
