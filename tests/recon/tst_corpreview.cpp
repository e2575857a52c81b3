#include "recon/corpreview.h"

#include "enginefixture.h"
#include "recon/slicekernel.h"

#include <QTest>

#include <cmath>
#include <memory>
#include <vector>

class TestCorPreview : public QObject
{
    Q_OBJECT

private slots:
    void cors_data()
    {
        QTest::addColumn<double>("cor");
        QTest::addColumn<int>("k");
        QTest::addColumn<double>("step");
        QTest::addColumn<QList<double>>("expected");
        QTest::newRow("defaults") << 100.0 << 5 << 0.5
                                  << QList<double>{97.5,  98,  98.5,  99,  99.5, 100,
                                                   100.5, 101, 101.5, 102, 102.5};
        QTest::newRow("k 0") << 7.25 << 0 << 3.0 << QList<double>{7.25};
        QTest::newRow("k 1, step 2") << 10.0 << 1 << 2.0 << QList<double>{8, 10, 12};
        QTest::newRow("negative k") << 10.0 << -1 << 1.0 << QList<double>{};
        QTest::newRow("zero step") << 10.0 << 2 << 0.0 << QList<double>{};
        QTest::newRow("NaN step") << 10.0 << 2 << double(NAN) << QList<double>{};
        QTest::newRow("infinite CoR") << double(INFINITY) << 2 << 1.0 << QList<double>{};
    }
    void cors()
    {
        QFETCH(double, cor);
        QFETCH(int, k);
        QFETCH(double, step);
        QFETCH(QList<double>, expected);
        const std::vector<double> got = CorPreview::cors(cor, k, step);
        QCOMPARE(QList<double>(got.begin(), got.end()), expected);
    }

    void hugeKIsCut()
    {
        QCOMPARE(int(CorPreview::cors(1000, 100000, 0.5).size()), 2 * CorPreview::kMaxHalf + 1);
    }

    // CoRs that leave no sinogram are dropped; sizes are the grids of their
    // CoRs; the disc is the smallest grid's.
    void startOnALine()
    {
        CorPreview p;
        p.start(3.0, 3, 1.0, 20);
        // 0 and 1... : floor(c) > 0 and ceil(c) < 20, and at least 2 samples.
        QCOMPARE(QList<double>(p.cors().begin(), p.cors().end()), (QList<double>{2, 3, 4, 5, 6}));
        QCOMPARE(p.size(0), 2);
        QCOMPARE(p.size(4), 10);
        QCOMPARE(p.radius(), 0.0);
        p.start(10.0, 1, 1.0, 20);
        QCOMPARE(p.size(0), 16); // b = 9: width 17
        QCOMPARE(p.size(1), 16); // b = 9
        QCOMPARE(p.size(2), 14); // b = 8
        QCOMPARE(p.radius(), 1.0);
        QCOMPARE(p.indexOf(11.0), 2);
        QCOMPARE(p.indexOf(11.5), -1);
        QCOMPARE(p.bestIndex(), -1);
        QVERIFY(!p.setResult(2, std::make_shared<const std::vector<double>>(16 * 16, 0.0), 16));
        QVERIFY(!p.setResult(3, std::make_shared<const std::vector<double>>(14 * 14, 0.0), 14));
        QVERIFY(p.setResult(2, std::make_shared<const std::vector<double>>(14 * 14, 0.0), 14));
        QCOMPARE(p.done(), 1);
        QCOMPARE(p.bestIndex(), 2);
    }

    // Hand-computed: a plane of slope (3, 4) has gradient length 5 at every
    // pixel, blurred or not (away from the border); a constant has none.
    void variation()
    {
        const int n = 24;
        std::vector<double> plane(n * n), flat(n * n, 2.0);
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
                plane[size_t(z) * n + x] = 3 * x + 4 * z;
        QCOMPARE(sliceVariation(plane.data(), n, 5.0), 5.0);
        QCOMPARE(sliceVariation(flat.data(), n, 5.0), 0.0);
        QCOMPARE(sliceVariation(plane.data(), n, 0.0), 0.0);
        QCOMPARE(sliceVariation(plane.data(), 2, 5.0), 0.0);
    }

    // Ties go to the slice nearest the middle; the lowest variation wins.
    void bestPick()
    {
        CorPreview p;
        p.start(50, 2, 1, 200);
        const auto constant = [&](int i, double v) {
            const int n = p.size(i);
            auto r = std::make_shared<std::vector<double>>(size_t(n) * n, 0.0);
            for (int z = 0; z < n; ++z)
                for (int x = 0; x < n; ++x)
                    (*r)[size_t(z) * n + x] = v * x;
            QVERIFY(p.setResult(i, r, n));
        };
        constant(0, 1);
        constant(4, 1);
        QCOMPARE(p.bestIndex(), 0);
        constant(3, 1);
        QCOMPARE(p.bestIndex(), 3);
        constant(1, 0.5);
        QCOMPARE(p.bestIndex(), 1);
    }

    // On a generated set with a known axis, the strip's best slice is the
    // one at the axis, also when the strip is centred a pixel off it.
    void findsTheAxis_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("startShift");
        QTest::addColumn<bool>("noise");
        QTest::newRow("axis 0.5 right, started 1 px right") << 0.5 << 1.0 << false;
        QTest::newRow("axis 3 left, started 1.5 px left") << -3.0 << -1.5 << false;
        // With noise a half-pixel CoR, its sinogram smoothed by the
        // resampling, scores lower than the right whole-pixel one.
        QTest::newRow("noise, axis on a pixel, started 1 px left") << 1.5 << -1.0 << true;
        QTest::newRow("noise, axis between pixels, started 1 px right") << 1.0 << 1.0 << true;
    }
    void findsTheAxis()
    {
        QFETCH(double, offset);
        QFETCH(double, startShift);
        QFETCH(bool, noise);
        Phantom ph(160, 180, 180, offset, 0, 0.03, noise);
        QVERIFY(ph.ok);
        const double axis = ph.axis();
        CorPreview p;
        p.start(axis + startShift, 5, 0.5, 160);
        QCOMPARE(p.count(), 11);
        for (int i = 0; i < p.count(); ++i) {
            CalcConds c;
            c.rotAxIsV = true;
            c.dataSetImages = 180;
            HSgm h;
            SliceKernel fbp;
            CalcRegion region;
            QVERIFY(reconstructSlice(ph.set, c, SliceRequest{true, p.cors()[size_t(i)], ph.slice},
                                     h, fbp, region, 2));
            QVERIFY(p.setResult(
                i, std::make_shared<const std::vector<double>>(fbp.method().result()), fbp.n()));
        }
        QCOMPARE(p.cors()[size_t(p.bestIndex())], axis);
    }
};

QTEST_GUILESS_MAIN(TestCorPreview)
#include "tst_corpreview.moc"
