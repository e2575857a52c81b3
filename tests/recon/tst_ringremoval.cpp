#include "recon/ringremoval.h"

#include "enginefixture.h"
#include "recon/corpreview.h"
#include "recon/ctfbp.h"
#include "recon/sinogramblocks.h"
#include "recon/sinogramgen.h"
#include "recon/slicekernel.h"
#include "tests/ringfigure.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

Q_DECLARE_METATYPE(RingMethod)

namespace {
constexpr int kWidth = 255;
constexpr int kRows = 360;

// Absorbance of three discs over half a turn, by their chord lengths; none
// is centred on the axis (such a disc is constant along the projections,
// as a stripe is).
std::vector<double> discSinogram()
{
    struct Disc
    {
        double x, z, r, mu;
    };
    const Disc discs[] = {{20, 15, 80, 0.004}, {45, -10, 30, 0.012}, {-40, 30, 15, 0.02}};
    std::vector<double> s(size_t(kWidth) * kRows, 0.0);
    const double c = (kWidth - 1) / 2.0;
    for (int r = 0; r < kRows; ++r) {
        const double th = r * kPi / kRows;
        for (int j = 0; j < kWidth; ++j)
            for (const Disc &d : discs) {
                const double off = j - c - (d.x * std::cos(th) - d.z * std::sin(th));
                if (std::abs(off) < d.r)
                    s[size_t(r) * kWidth + j] += 2 * d.mu * std::sqrt(d.r * d.r - off * off);
            }
    }
    return s;
}

struct Stripe
{
    int column;
    double offset;
};
const Stripe kStripes[] = {{40, 0.04}, {100, -0.03}, {127, 0.05}, {128, 0.03}, {200, -0.04}};

// Mean over the rows of a - b, per column.
std::vector<double> columnMeans(const std::vector<double> &a, const std::vector<double> &b)
{
    std::vector<double> m(kWidth, 0.0);
    for (int r = 0; r < kRows; ++r)
        for (int j = 0; j < kWidth; ++j)
            m[size_t(j)] += (a[size_t(r) * kWidth + j] - b[size_t(r) * kWidth + j]) / kRows;
    return m;
}

// Absorbance of the three discs of discSinogram scaled to a line of `width`
// pixels over `rows` projections of half a turn.
std::vector<double> scaledDiscSinogram(int width, int rows)
{
    struct Disc
    {
        double x, z, r, mu;
    };
    const double k = width / 255.0;
    const Disc discs[] = {{20 * k, 15 * k, 80 * k, 0.004 / k},
                          {45 * k, -10 * k, 30 * k, 0.012 / k},
                          {-40 * k, 30 * k, 15 * k, 0.02 / k}};
    std::vector<double> s(size_t(width) * rows, 0.0);
    const double c = (width - 1) / 2.0;
    for (int r = 0; r < rows; ++r) {
        const double th = r * kPi / rows;
        for (int j = 0; j < width; ++j)
            for (const Disc &d : discs) {
                const double off = j - c - (d.x * std::cos(th) - d.z * std::sin(th));
                if (std::abs(off) < d.r)
                    s[size_t(r) * width + j] += 2 * d.mu * std::sqrt(d.r * d.r - off * off);
            }
    }
    return s;
}

double rms(const std::vector<double> &a)
{
    double s = 0;
    for (double v : a)
        s += v * v;
    return std::sqrt(s / a.size());
}
} // namespace

class TestRingRemoval : public QObject
{
    Q_OBJECT

private slots:
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("known");
        QTest::addColumn<RingMethod>("method");
        QTest::newRow("none") << "none" << true << RingMethod::None;
        QTest::newRow("any case") << "Sorting" << true << RingMethod::Sorting;
        QTest::newRow("blanks") << "  WAVELET-FFT " << true << RingMethod::WaveletFft;
        QTest::newRow("profile") << "Profile" << true << RingMethod::Profile;
        QTest::newRow("unknown") << "median" << false << RingMethod::None;
        QTest::newRow("empty") << "" << false << RingMethod::None;
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, known);
        QFETCH(RingMethod, method);
        bool ok = !known;
        QCOMPARE(ringMethodFromName(name, &ok), method);
        QCOMPARE(ok, known);
        if (known)
            QCOMPARE(ringMethodFromName(ringMethodName(method), nullptr), method);
    }

    // Each filter with the part of a stripe it may leave in its column. The
    // wavelet filter on its own is linear and takes all of a stripe out of
    // the details it damps: L Haar levels leave exactly 2^-L of a one-pixel
    // stripe in the approximation, spread over 2^L columns. By default the
    // methods change only the columns found to hold a stripe, each by one
    // offset; sorting and wavelet-fft leave what their estimate, held near
    // the search's, misses, profile what the sample hides of a stripe.
    void filters_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<int>("threads");
        QTest::addColumn<double>("leftOfStripe");
        QTest::addColumn<double>("cleanChange");
        // What any other column may change, beside the stripes.
        QTest::addColumn<double>("elsewhere");
        QTest::newRow("sorting, default") << 0 << 1 << -0.45 << 0.015 << 0.0225;
        QTest::newRow("sorting, default, 3 threads") << 0 << 3 << -0.45 << 0.015 << 0.0225;
        QTest::newRow("sorting, window 5") << 1 << 2 << -0.45 << 0.01 << 0.0225;
        QTest::newRow("wavelet-fft, default") << 2 << 1 << -0.8 << 0.02 << 0.04;
        QTest::newRow("wavelet-fft, default, 2 threads") << 2 << 2 << -0.8 << 0.02 << 0.04;
        QTest::newRow("wavelet-fft, 3 levels") << 3 << 2 << 0.125 << 0.08 << 0.00625;
        QTest::newRow("profile, default") << 4 << 1 << -0.55 << 0.001 << 0.035;
        QTest::newRow("profile, default, 2 threads") << 4 << 2 << -0.55 << 0.001 << 0.035;
    }
    static void apply(int filter, std::vector<double> &s, int threads)
    {
        switch (filter) {
        case 0:
            removeRings(s.data(), kWidth, kRows, {RingMethod::Sorting, 0}, threads);
            break;
        case 1:
            removeStripesSorting(s.data(), kWidth, kRows, 5, threads);
            break;
        case 2:
            removeRings(s.data(), kWidth, kRows, {RingMethod::WaveletFft, 0}, threads);
            break;
        case 3:
            removeStripesWaveletFft(s.data(), kWidth, kRows, 2.0, 3, threads);
            break;
        default:
            removeRings(s.data(), kWidth, kRows, {RingMethod::Profile, 0}, threads);
            break;
        }
    }

    // The stripes go, the rest stays: against the exact stripe-free
    // sinogram.
    void removesStripes_data() { filters_data(); }
    void removesStripes()
    {
        QFETCH(int, filter);
        QFETCH(int, threads);
        QFETCH(double, leftOfStripe);
        const std::vector<double> clean = discSinogram();
        std::vector<double> striped = clean;
        for (int r = 0; r < kRows; ++r)
            for (const Stripe &s : kStripes)
                striped[size_t(r) * kWidth + s.column] += s.offset;
        QVERIFY(std::abs(columnMeans(striped, clean)[40] - 0.04) < 1e-12);

        apply(filter, striped, threads);
        // What the filter does to the sample alone is bounded below; here
        // the stripes' part is what is left beyond the filtered clean one.
        std::vector<double> cleanFiltered = clean;
        apply(filter, cleanFiltered, threads);
        const std::vector<double> left = columnMeans(striped, cleanFiltered);
        for (const Stripe &s : kStripes) {
            const double part = left[size_t(s.column)] / s.offset;
            QVERIFY2(
                leftOfStripe < 0 ? std::abs(part) < -leftOfStripe
                                 : std::abs(part - leftOfStripe) < 1e-9,
                qPrintable(
                    QStringLiteral("column %1 keeps %2 of its stripe").arg(s.column).arg(part)));
        }
        // Nor does any other column stand out much; the profile filter
        // misjudges columns beside two unequal stripes side by side.
        QFETCH(double, elsewhere);
        const double most = elsewhere;
        for (int j = 0; j < kWidth; ++j)
            QVERIFY2(std::abs(left[size_t(j)]) <= most + 1e-9,
                     qPrintable(QStringLiteral("column %1 off by %2").arg(j).arg(left[size_t(j)])));
    }

    void leavesCleanSinogram_data() { filters_data(); }
    void leavesCleanSinogram()
    {
        QFETCH(int, filter);
        QFETCH(int, threads);
        QFETCH(double, cleanChange);
        const std::vector<double> clean = discSinogram();
        std::vector<double> filtered = clean;
        apply(filter, filtered, threads);
        std::vector<double> diff(clean.size());
        for (size_t i = 0; i < clean.size(); ++i)
            diff[i] = filtered[i] - clean[i];
        QVERIFY2(rms(diff) < cleanChange * rms(clean),
                 qPrintable(QString::number(rms(diff) / rms(clean))));
    }

    // Each method at its default on a sinogram of known one-pixel stripes,
    // a gain of 1 +- 3 % (absorbance -+0.03) on columns near the axis, far
    // out and between, on lines of 128 and 512 pixels: profile takes at
    // least 4 / 5 of each stripe; sorting and wavelet-fft, whose offsets
    // are held within half of the search's, at least half; no other column
    // moves by a tenth of one, and the same sinogram without stripes keeps
    // every value within a tenth of a stripe.
    void recoversOffsets_data()
    {
        QTest::addColumn<RingMethod>("method");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("leftOfStripe");
        for (const RingMethod m :
             {RingMethod::Sorting, RingMethod::WaveletFft, RingMethod::Profile})
            for (const auto &[w, r] : {std::pair{128, 360}, {512, 720}})
                QTest::addRow("%s, %d px", qPrintable(ringMethodName(m)), w)
                    << m << w << r << (m == RingMethod::Profile ? 0.2 : 0.3);
    }
    void recoversOffsets()
    {
        QFETCH(RingMethod, method);
        QFETCH(int, width);
        QFETCH(int, rows);
        QFETCH(double, leftOfStripe);
        const std::vector<double> clean = scaledDiscSinogram(width, rows);
        const double fractions[] = {0.18, 0.31, 0.47, 0.52, 0.66, 0.83};
        std::vector<double> offset(size_t(width), 0.0);
        for (size_t i = 0; i < std::size(fractions); ++i)
            offset[size_t(fractions[i] * width)] = (i % 2 ? 1 : -1) * std::log(1.03);
        std::vector<double> striped = clean;
        for (int r = 0; r < rows; ++r)
            for (int j = 0; j < width; ++j)
                striped[size_t(r) * width + j] += offset[size_t(j)];

        removeRings(striped.data(), width, rows, {method, 0}, 2);
        std::vector<double> cleanFiltered = clean;
        removeRings(cleanFiltered.data(), width, rows, {method, 0}, 2);
        const double stripe = std::log(1.03);
        for (int j = 0; j < width; ++j) {
            double left = 0, changed = 0;
            for (int r = 0; r < rows; ++r) {
                const size_t k = size_t(r) * width + j;
                left += (striped[k] - clean[k]) / rows;
                changed = std::max(changed, std::abs(cleanFiltered[k] - clean[k]));
            }
            const double allowed = offset[size_t(j)] != 0 ? leftOfStripe : 0.1;
            QVERIFY2(std::abs(left) <= allowed * stripe,
                     qPrintable(QStringLiteral("column %1 of %2: %3 of a stripe left")
                                    .arg(j)
                                    .arg(offset[size_t(j)])
                                    .arg(left / stripe)));
            QVERIFY2(changed <= 0.1 * stripe,
                     qPrintable(QStringLiteral("clean column %1 changed by %2 of a stripe")
                                    .arg(j)
                                    .arg(changed / stripe)));
        }
    }

    void noneTouchesNothing()
    {
        std::vector<double> s = discSinogram();
        s[5] = NAN;
        const std::vector<double> before = s;
        removeRings(s.data(), kWidth, kRows, {RingMethod::None, 7});
        QVERIFY(std::memcmp(s.data(), before.data(), s.size() * sizeof(double)) == 0);
    }

    // Tiny, odd and NaN-holding sinograms end without harm.
    void degenerate_data()
    {
        QTest::addColumn<RingMethod>("method");
        QTest::addColumn<int>("threads");
        QTest::newRow("sorting") << RingMethod::Sorting << 1;
        QTest::newRow("sorting, 3 threads") << RingMethod::Sorting << 3;
        QTest::newRow("wavelet-fft") << RingMethod::WaveletFft << 2;
        QTest::newRow("profile") << RingMethod::Profile << 2;
    }
    void degenerate()
    {
        QFETCH(RingMethod, method);
        QFETCH(int, threads);
        for (const auto &[w, h] :
             {std::pair{1, 1}, {2, 1}, {1, 5}, {3, 2}, {5, 3}, {7, 17}, {33, 1}}) {
            std::vector<double> s(size_t(w) * h, 1.0);
            s[0] = NAN;
            removeRings(s.data(), w, h, {method, 1000}, threads);
            for (size_t i = 1; i < s.size(); ++i)
                QVERIFY(std::isfinite(s[i]) || std::isnan(s[i]));
        }
        removeRings(nullptr, 10, 10, {method, 0}, threads);
    }

    // Reconstructions with and without the filter, against the true slice
    // of a generated set whose projections carry gain errors the I0 image
    // does not, and of the same set without them: the rings fall at least
    // three times, the error falls, and a clean slice keeps its error
    // within 0.3 % of the largest attenuation.
    void reconstructsWithoutRings_data()
    {
        QTest::addColumn<RingMethod>("method");
        QTest::addColumn<double>("ringsLeft");
        QTest::newRow("sorting") << RingMethod::Sorting << 1 / 3.0;
        QTest::newRow("wavelet-fft") << RingMethod::WaveletFft << 1 / 3.0;
        QTest::newRow("profile") << RingMethod::Profile << 1 / 3.0;
    }
    void reconstructsWithoutRings()
    {
        QFETCH(RingMethod, method);
        QFETCH(double, ringsLeft);
        for (const int bad : {6, 0}) {
            Phantom p(160, 180, 180, 0.5, bad, 0.04);
            QVERIFY(p.ok);
            const double cor = p.axis();
            QList<double> truth;
            const int n = p.phantom.trueSlice(p.slice, p.o.width, p.o.height, cor, 7112.0, truth);
            const double muMax = *std::max_element(truth.begin(), truth.end());
            const auto slice = [&](RingMethod m) {
                CalcConds c;
                c.rotAxIsV = true;
                c.dataSetImages = 180;
                c.ringRemoval = {m, 0};
                HSgm h;
                SliceKernel fbp;
                CalcRegion region;
                return reconstructSlice(p.set, c, SliceRequest{true, cor, p.slice}, h, fbp, region,
                                        2)
                           ? fbp.method().result()
                           : std::vector<double>{};
            };
            const std::vector<double> none = slice(RingMethod::None);
            const std::vector<double> filtered = slice(method);
            QCOMPARE(int(none.size()), n * n);
            QCOMPARE(int(filtered.size()), n * n);
            const double errorBefore = truthRmse(none, n, truth);
            const double errorAfter = truthRmse(filtered, n, truth);
            if (bad == 0) {
                QVERIFY2(
                    errorAfter < errorBefore + 0.003 * muMax,
                    qPrintable(QStringLiteral("clean: %1 -> %2").arg(errorBefore).arg(errorAfter)));
                continue;
            }
            const double ringsBefore = ringFigure(none, n, truth);
            const double ringsAfter = ringFigure(filtered, n, truth);
            QVERIFY2(ringsAfter < ringsLeft * ringsBefore,
                     qPrintable(QStringLiteral("%1 -> %2").arg(ringsBefore).arg(ringsAfter)));
            QVERIFY(errorAfter < errorBefore);
        }
    }

    // "none" is the reconstruction as it always was: generator, filter and
    // back-projection by hand give the same bits.
    void noneIsTheFormerPath()
    {
        Phantom p(96, 90, 180, 0.0, 4, 0.03);
        QVERIFY(p.ok);
        CalcConds c;
        c.rotAxIsV = true;
        c.dataSetImages = 90;
        HSgm h;
        SliceKernel fbp;
        CalcRegion region;
        QVERIFY(
            reconstructSlice(p.set, c, SliceRequest{true, p.axis(), p.slice}, h, fbp, region, 1));

        HSgm h2;
        QVERIFY(generateSinogram(h2, p.set, true, p.axis(), p.slice, PartialDataSet{}));
        const int n = h2.width / 2 * 2;
        CtFbp ref;
        ref.setup(n, 90);
        ref.clearResult(n);
        std::vector<const double *> rows;
        for (int i = 0; i < h2.height; ++i)
            rows.push_back(h2.sgmRow(i));
        ref.forwardAndFilterAll(rows.data(), h2.height, 1);
        const RowAngles a = rowAngles(c, 90);
        ref.backProjectAll(h2.height, 0, n, 0, n, a.theta0, a.dTheta, 1);
        QCOMPARE(fbp.method().result().size(), ref.result.size());
        QVERIFY(std::memcmp(fbp.method().result().data(), ref.result.data(),
                            ref.result.size() * sizeof(double))
                == 0);
        QVERIFY(std::memcmp(h.sgm.data(), h2.sgm.data(), h2.sgm.size() * sizeof(double)) == 0);
    }

    // A range's block sinograms get the same filter as a slice's own.
    void blocksAreFilteredAlike()
    {
        // Horizontal axis: slices are image columns.
        QTemporaryDir dir;
        CtGenOptions o;
        o.outDir = dir.path();
        o.width = 6;
        o.height = 80;
        o.projections = 60;
        o.axisVertical = false;
        o.badColumns = 3;
        o.pixelType = 4;
        o.threads = 1;
        QVERIFY(generateCtData(o, nullptr));
        ImgDatas set;
        for (int k = 0; k < o.projections; ++k)
            QVERIFY(set.add(QDir(o.outDir).filePath(projectionFileName(o, 7.112, k)), 0));
        CalcConds c;
        c.dataSetImages = o.projections;
        c.ringRemoval = {RingMethod::Sorting, 5};
        const double cor = axisPosition(o);
        SinogramBlocks blocks;
        blocks.plan(&set, cor, PartialDataSet{}, {1, 2, 3}, c.ringRemoval);
        for (int slice : {2, 3}) {
            HSgm hb, hs;
            SliceKernel fb, fs;
            CalcRegion rb, rs;
            QVERIFY(
                reconstructSlice(set, c, SliceRequest{false, cor, slice, &blocks}, hb, fb, rb, 1));
            QVERIFY(reconstructSlice(set, c, SliceRequest{false, cor, slice}, hs, fs, rs, 1));
            QVERIFY(std::memcmp(fb.method().result().data(), fs.method().result().data(),
                                fs.method().result().size() * sizeof(double))
                    == 0);
        }
        QCOMPARE(blocks.blocksBuilt(), 1);
    }

    // The generator's bad columns: as many as asked, the same for the same
    // seed, another set for another seed, inside the middle of the line.
    void generatorGains()
    {
        CtGenOptions o;
        o.width = 300;
        o.badColumns = 7;
        o.gainError = 0.05;
        const QList<double> g = detectorGains(o);
        QCOMPARE(g.size(), 300);
        QList<int> bad;
        for (int u = 0; u < g.size(); ++u)
            if (g[u] != 1.0) {
                bad << u;
                QVERIFY(std::abs(std::abs(g[u] - 1) - 0.05) < 1e-12);
                QVERIFY(u >= 45 && u < 255);
            }
        QCOMPARE(bad.size(), 7);
        QCOMPARE(detectorGains(o), g);
        o.seed = 2;
        QVERIFY(detectorGains(o) != g);
        o.badColumns = 0;
        QCOMPARE(detectorGains(o), QList<double>(300, 1.0));
    }
};

QTEST_GUILESS_MAIN(TestRingRemoval)
#include "tst_ringremoval.moc"
