/*
 * Checks SinogramBlocks. It is planned with an image set, a CoR, partial-set settings and a list
 * of slices, builds sinograms one block of slices at a time within a byte budget, and hands each
 * slice out once through take. Every sinogram handed out is compared with generateSinogram for the
 * same slice. The tests cover block sizes, concurrent takers and cancellation.
 */
#include "recon/sinogramblocks.h"

#include "ctfixture.h"

#include <QTest>

#include <thread>

namespace {
// 10 images of 14 columns x 40 pixels at CoR 19.5: rows of 2 x 19 - 1
// samples, so a slice's absorbance and raw rows take 16 x 37 x 10 bytes.
constexpr double kCor = 19.5;
constexpr qint64 kSliceBytes = 16 * 37 * 10;

// True when b matches, field by field, a sinogram generated on its own for that slice at kCor with
// the default partial settings.
bool sameAsSlice(const HSgm &b, const ImgDatas &set, int slice)
{
    HSgm h;
    return generateSinogram(h, set, false, kCor, slice, {}) && b.slice == slice
           && b.width == h.width && b.height == h.height && b.raw == h.raw && b.sgm == h.sgm;
}
} // namespace

class TestSinogramBlocks : public QObject
{
    Q_OBJECT

private slots:
    void handOut_data();
    void handOut();
    void enginesTogether();
    void cancelledBlock();
};

void TestSinogramBlocks::handOut_data()
{
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<QList<int>>("slices");
    QTest::addColumn<int>("perBlock");
    QTest::addColumn<int>("blocks");
    // Three slices fit this budget, so 7 slices make blocks of 3, 3 and 1. A budget of 10 slices
    // is cut to the 4 planned, and a budget of 1 byte still allows one slice per block.
    QTest::newRow("block boundaries inside the range")
        << 3 * kSliceBytes + 100 << QList<int>{2, 3, 4, 5, 6, 7, 8} << 3 << 3;
    QTest::newRow("block larger than the range")
        << 10 * kSliceBytes << QList<int>{9, 8, 7, 6} << 4 << 1;
    QTest::newRow("budget below a slice") << qint64(1) << QList<int>{0, 1, 2} << 1 << 3;
    QTest::newRow("step 4, one outside")
        << 2 * kSliceBytes << QList<int>{1, 5, 9, 13, 17} << 2 << 3;
}

void TestSinogramBlocks::handOut()
{
    QFETCH(qint64, budget);
    QFETCH(QList<int>, slices);
    QFETCH(int, perBlock);
    QFETCH(int, blocks);
    ColumnSet c(10, 14, 40);
    QVERIFY(c.ok);
    SinogramBlocks store;
    store.setBudget(budget);
    store.plan(&c.set, kCor, {}, std::vector<int>(slices.begin(), slices.end()));
    QCOMPARE(store.blockSlices(), perBlock);
    for (int s : slices) {
        HSgm h;
        if (s >= c.set.width) {
            // Left to the slice's own sinogram, which says why there is none.
            QVERIFY(!store.take(s, kCor, h, 1, nullptr));
            continue;
        }
        // A take at a CoR other than the planned one gets nothing, and the slice stays available
        // for the right CoR.
        QVERIFY(!store.take(s, kCor + 1, h, 1, nullptr));
        QVERIFY(store.take(s, kCor, h, 1, nullptr));
        QVERIFY(sameAsSlice(h, c.set, s));
        // Handed out once.
        QVERIFY(!store.take(s, kCor, h, 1, nullptr));
    }
    QCOMPARE(store.blocksBuilt(), blocks);
    HSgm h;
    // Slice 11 was never planned.
    QVERIFY(!store.take(11, kCor, h, 1, nullptr));
    store.clear();
    QCOMPARE(store.blockSlices(), 0);
}

void TestSinogramBlocks::enginesTogether()
{
    // Three engines take interleaved slices of 12 at once, blocks of 4.
    ColumnSet c(10, 14, 40);
    QVERIFY(c.ok);
    SinogramBlocks store;
    store.setBudget(4 * kSliceBytes);
    std::vector<int> slices;
    // 12 slices at 4 per block make the 3 blocks checked at the end; each is built once, although
    // three threads ask for slices from it.
    for (int s = 12; s >= 1; --s)
        slices.push_back(s);
    store.plan(&c.set, kCor, {}, slices);
    std::vector<HSgm> got(slices.size());
    // The elements are char, not bool: std::vector<bool> packs its elements into bits, so threads
    // writing neighbouring entries would touch the same byte.
    std::vector<char> ok(slices.size(), 0);
    std::vector<std::thread> engines;
    for (int e = 0; e < 3; ++e)
        engines.emplace_back([&, e] {
            // Each thread takes every third index, so no two threads write the same element of got
            // or ok.
            for (size_t i = size_t(e); i < slices.size(); i += 3)
                ok[i] = store.take(slices[i], kCor, got[i], 2, nullptr);
        });
    for (std::thread &t : engines)
        t.join();
    for (size_t i = 0; i < slices.size(); ++i) {
        QVERIFY(ok[i]);
        QVERIFY(sameAsSlice(got[i], c.set, slices[i]));
    }
    QCOMPARE(store.blocksBuilt(), 3);
}

void TestSinogramBlocks::cancelledBlock()
{
    ColumnSet c(10, 14, 40);
    QVERIFY(c.ok);
    SinogramBlocks store;
    store.plan(&c.set, kCor, {}, {4, 5, 6});
    // The flag is set from the start, so both generateSinogramBlock and take must give up.
    const std::atomic<bool> cancel{true};
    std::vector<HSgm> block;
    QVERIFY(!generateSinogramBlock(block, c.set, kCor, {4, 5, 6}, {}, 2, &cancel));
    HSgm h;
    h.slice = 99;
    QVERIFY(!store.take(4, kCor, h, 1, &cancel));
    // A failed take leaves the target as it was.
    QCOMPARE(h.slice, 99);
    QVERIFY(!h.holdsSinogram());
    // The block is given up, not half handed out.
    QVERIFY(!store.take(5, kCor, h, 1, nullptr));
    QCOMPARE(store.blocksBuilt(), 0);
}

QTEST_GUILESS_MAIN(TestSinogramBlocks)
#include "tst_sinogramblocks.moc"
