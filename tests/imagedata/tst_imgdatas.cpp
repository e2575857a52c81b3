/*
 * Checks how ImgDatas admits images and how its frames stay readable. The image() fixture writes
 * ITEX files into one temporary directory shared by all slots. writeIndexedImages writes 2 x 2
 * images whose pixels encode their index, so wrongImages can check any image by its own number
 * after it was mapped, unmapped and mapped again. BoundForTest lowers the FrameMap bound on mapped
 * frames for one slot, so a few thousand files reach the limit. Warning texts are matched with
 * QTest::ignoreMessage, registered before the call that prints them, and through refusal().
 */
#include "imagedata/imgdatas.h"

#include "imagedata/itexwriter.h"
#include "itexfixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <thread>

class TestImgDatas : public QObject
{
    Q_OBJECT

private:
    // Writes an ITEX file of w x h pixels with a size comment and a ramp shifted by seed, and
    // returns its path; a second call with the same name rewrites the file.
    QString image(const QString &name, int w, int h, int seed = 0);
    // Writes `count` 2 x 2 images into `dir`; image i holds indexPixels(i).
    static bool writeIndexedImages(const QString &dir, int count, QStringList &paths);
    // Compares every image's pixels with indexPixels; the number that differ.
    static int wrongImages(const ImgDatas &set, int first, int step);
    // Shared by every slot, so each slot that needs distinct files gives them names of its own.
    QTemporaryDir m_dir;

private slots:
    void adoptsSizeAndRefusesOthers();
    void clearImgsKeepsSize();
    void missingFile();
    void newSetOnlyOnceItOpens();
    void notRegularFiles();
    void showImageBounds_data();
    void showImageBounds();
    void referenceImages_data();
    void referenceImages();
    void manyImagesStayWithinMapBound();
    void concurrentReadsUnderSmallBound();
    void lostFileReadsZeroWithMessage_data();
    void lostFileReadsZeroWithMessage();
};

namespace {

// Lines of /proc/self/maps: the maps this process holds.
int processMaps()
{
    QFile f(QStringLiteral("/proc/self/maps"));
    // Where the maps file cannot be read the result is -1, which the mapsBefore > 0 check turns
    // into a failure.
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // One line per mapping, so the count follows how many regions the process has mapped.
    return int(f.readAll().count('\n'));
}

std::array<double, 4> indexPixels(int i)
{
    // Every value fits in 16 bits, and the first two together tell indexes apart up to 2^32; i =
    // 70000 gives {4464, 1, 4321, 31248}, and i = 5 gives {5, 0, 4321, 35}.
    return {double(i & 0xFFFF), double(i >> 16), 4321.0, double((i * 7) & 0xFFFF)};
}

// Lowers the map bound for one test and restores it.
struct BoundForTest
{
    // setBound hands back the bound it replaced; keeping it lets the destructor restore it even
    // when a QVERIFY leaves the slot early.
    explicit BoundForTest(int frames) : previous(FrameMap::setBound(frames)) {}
    ~BoundForTest() { FrameMap::setBound(previous); }
    int previous;
};

} // namespace

bool TestImgDatas::writeIndexedImages(const QString &dir, int count, QStringList &paths)
{
    paths.clear();
    for (int i = 0; i < count; ++i) {
        const auto px = indexPixels(i);
        // Six-digit zero padding, p000005.img for i = 5, so the names sort in index order.
        paths << dir + QStringLiteral("/p%1.img").arg(i, 6, 10, QLatin1Char('0'));
        // Stops at the first failed write, and the caller sees false.
        if (!writeItexImage(paths.last(), 2, 2, 2, px.data()))
            return false;
    }
    return true;
}

int TestImgDatas::wrongImages(const ImgDatas &set, int first, int step)
{
    int wrong = 0;
    double row[2];
    for (int k = 0; k < set.count(); ++k) {
        // qint64 keeps k * step from overflowing; with count 3000, first 12345 and step 7919, k =
        // 0 gives 345 and k = 1 gives 2264, and a step sharing no factor with count reaches each
        // image once.
        const int i = (first + qint64(k) * step) % set.count();
        const auto px = indexPixels(i);
        const ImgData *img = set.image(i);
        // Row 0 must hold px[0] and px[1], row 1 px[2] and px[3]; any of the four differing makes
        // the image wrong.
        img->readRow(0, row);
        bool same = row[0] == px[0] && row[1] == px[1];
        img->readRow(1, row);
        same = same && row[0] == px[2] && row[1] == px[3];
        wrong += same ? 0 : 1;
    }
    return wrong;
}

QString TestImgDatas::image(const QString &name, int w, int h, int seed)
{
    const QByteArray c = sizeComment(w, h);
    return writeFile(m_dir.filePath(name),
                     itexBytes(int(c.size()), w, h, 2, 1, c, u16Ramp(w, h, seed)));
}

void TestImgDatas::adoptsSizeAndRefusesOthers()
{
    // The first image added fixes the set's size; a later image of another size is refused with a
    // warning naming the set's size first.
    const QString big = image("big.img", 2048, 2048);
    const QString small = image("small.img", 1024, 1024);
    ImgDatas set;
    QVERIFY(set.add(big, 0));
    QCOMPARE(set.width, 2048);
    QCOMPARE(set.height, 2048);
    QTest::ignoreMessage(
        QtWarningMsg, qPrintable("Mismatch image size: (2048, 2048) != (1024, 1024) : " + small));
    QVERIFY(!set.add(small, 0));
    QCOMPARE(set.count(), 1);
    QCOMPARE(set.image(0)->filePath, big);
}

void TestImgDatas::clearImgsKeepsSize()
{
    const QString a = image("a.img", 6, 4);
    const QString b = image("b.img", 3, 3);
    ImgDatas set;
    QVERIFY(set.add(a, 0));
    // clearImgs drops the images but keeps the adopted 6 x 4 size, so b is refused; clear then
    // resets the size to 0 and b is adopted.
    set.clearImgs();
    QCOMPARE(set.count(), 0);
    QCOMPARE(set.width, 6);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Mismatch image size"));
    QVERIFY(!set.add(b, 0));
    set.clear();
    QCOMPARE(set.width, 0);
    QVERIFY(set.add(b, 0));
    QCOMPARE(set.width, 3);
    QCOMPARE(set.height, 3);
    QCOMPARE(set.count(), 1);
}

void TestImgDatas::notRegularFiles()
{
    // A FIFO would block the open for ever, a directory is no image: both
    // are refused before anything is opened, with one line each.
    const QString fifo = m_dir.filePath("fifo.img");
    // mkfifo needs a path that does not exist yet, so the FIFO is made once per run in this slot
    // only.
    QVERIFY(::mkfifo(fifo.toLocal8Bit().constData(), 0600) == 0);
    QVERIFY(QDir(m_dir.path()).mkdir("dir.img"));
    ImgDatas set;
    for (const QString &p : {fifo, m_dir.filePath("dir.img")}) {
        QTest::ignoreMessage(QtWarningMsg, qPrintable("Not a regular file, not read : " + p));
        QVERIFY(!set.add(p, 0));
        // isItexFile refuses the same paths, so the format check does not open them either.
        QVERIFY(!isItexFile(p));
    }
    QCOMPARE(set.count(), 0);
}

void TestImgDatas::missingFile()
{
    const QString p = m_dir.filePath("none.img");
    // Both format probes report at debug level before the set's warning; each expected message
    // must appear, or the test fails.
    QTest::ignoreMessage(QtDebugMsg, qPrintable("Check File Type (ITEX):: Can not open " + p));
    QTest::ignoreMessage(QtDebugMsg, qPrintable("Check File Type (TIFF):: Can not open " + p));
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Unknown file type : " + p + " (no such file)"));
    ImgDatas set;
    QVERIFY(!set.add(p, 0));
    QCOMPARE(set.count(), 0);

    // A file that is ITEX but refused gives the set's own line.
    const QString bad =
        writeFile(m_dir.filePath("bad.img"), itexBytes(0, 2, 2, 2, 1, {}, u16Ramp(2, 2)));
    QTest::ignoreMessage(QtWarningMsg, qPrintable("File is not ready to access " + bad));
    QVERIFY(!set.add(bad, 0));
    QCOMPARE(set.width, 0);

    // A TIFF libtiff cannot open: its reason is in the message.
    QByteArray noise("II*\0", 4);
    noise.append(QByteArray(60, char(0xA5)));
    const QString badTiff = writeFile(m_dir.filePath("bad.tif"), noise);
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression("^File is not ready to access .*bad\\.tif \\(.*\\S.*\\)$"));
    QVERIFY(!set.add(badTiff, 0));
    // refusal() keeps the same text that was printed.
    QVERIFY2(set.refusal().startsWith("File is not ready to access " + badTiff + " ("),
             qPrintable(set.refusal()));
}

// A new set replaces the images held only when its first image opens; a
// refusal is kept with its reason.
void TestImgDatas::newSetOnlyOnceItOpens()
{
    const QString a0 = image("n0.img", 6, 4);
    const QString a1 = image("n1.img", 6, 4, 50);
    const QString other = image("n2.img", 3, 5);
    const QString bad =
        writeFile(m_dir.filePath("nbad.img"), itexBytes(0, 2, 2, 2, 1, {}, u16Ramp(2, 2)));
    ImgDatas set;
    QVERIFY(set.add(a0, 0));
    QVERIFY(set.add(a1, 0));
    QTest::ignoreMessage(QtWarningMsg, qPrintable("File is not ready to access " + bad));
    // A refused new set leaves the two held images and the 6 x 4 size in place.
    QVERIFY(!set.addAsNewSet(bad, 0));
    QCOMPARE(set.refusal(), "File is not ready to access " + bad);
    QCOMPARE(set.count(), 2);
    QCOMPARE(set.width, 6);
    // The first image that opens replaces the set, adopts 3 x 5 and clears the refusal.
    QVERIFY(set.addAsNewSet(other, 0));
    QVERIFY(set.refusal().isEmpty());
    QCOMPARE(set.count(), 1);
    QCOMPARE(set.image(0)->filePath, other);
    QCOMPARE(set.width, 3);
    QCOMPARE(set.height, 5);
    // The new set's size is the one others must have.
    const QString told = "Mismatch image size: (3, 5) != (6, 4) : " + a0;
    QTest::ignoreMessage(QtWarningMsg, qPrintable(told));
    QVERIFY(!set.add(a0, 0));
    QCOMPARE(set.refusal(), told);
}

void TestImgDatas::showImageBounds_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("shown");
    // Index -1 and index count are just outside; the call then returns false, emits nothing and
    // leaves target null.
    QTest::newRow("minus one") << -1 << false;
    QTest::newRow("first") << 0 << true;
    QTest::newRow("last") << 1 << true;
    QTest::newRow("count") << 2 << false;
}

void TestImgDatas::showImageBounds()
{
    QFETCH(int, index);
    QFETCH(bool, shown);
    ImgDatas set;
    QVERIFY(set.add(image("s0.img", 4, 2, 0), 0));
    QVERIFY(set.add(image("s1.img", 4, 2, 100), 0));
    QSignalSpy spy(&set, &ImgDatas::imageUpdated);
    FakeBar bar;
    QImage target;
    QCOMPARE(set.showImage(index, target, &bar), shown);
    QCOMPARE(spy.count(), shown ? 1 : 0);
    QCOMPARE(target.isNull(), !shown);
    if (shown) {
        // Seeds 0 and 100 give a bar minimum of 100 times the index and a maximum 49 above it.
        QCOMPARE(bar.min, index * 100.0);
        QCOMPARE(bar.max, index * 100.0 + 7 * 7);
    }
}

void TestImgDatas::referenceImages_data()
{
    QTest::addColumn<int>("refWidth");
    QTest::addColumn<bool>("openRef");
    QTest::addColumn<bool>("usable");
    QTest::newRow("same size") << 8 << true << true;
    QTest::newRow("smaller") << 4 << true << false;
    QTest::newRow("larger") << 16 << true << false;
    // An image that was never opened is handed back as it is, since no size check is made on it.
    QTest::newRow("not ready is passed on") << 8 << false << true;
}

void TestImgDatas::referenceImages()
{
    QFETCH(int, refWidth);
    QFETCH(bool, openRef);
    QFETCH(bool, usable);
    ImgData *i0 = nullptr;
    ImgData *bg = nullptr;
    // The set keeps the addresses of i0 and bg and reads them on each call, so the assignments
    // further down take effect without telling the set.
    ImgDatas set(&i0, &bg);
    QCOMPARE(set.i0Image(), nullptr);
    QCOMPARE(set.bgImage(), nullptr);
    QVERIFY(set.add(image("p.img", 8, 8), 0));

    std::unique_ptr<ImgData> ref = imageFormatNamed("ITEX")->make();
    ref->filePath = image("ref.img", refWidth, 8);
    if (openRef)
        QVERIFY(ref->open(0));
    i0 = ref.get();
    bg = ref.get();
    // One line per image and slot, however often the engines ask.
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &m) { lines << m; });
    bool same = true;
    // Three rounds of asking must still produce only one line per slot when the size differs.
    for (int i = 0; i < 3; ++i) {
        same = same && set.i0Image() == (usable ? ref.get() : nullptr);
        same = same && set.bgImage() == (usable ? ref.get() : nullptr);
    }
    qInstallMessageHandler(previous);
    // ref is declared after set and so is destroyed first; nulling the pointers keeps set from
    // reading a destroyed image.
    i0 = bg = nullptr;
    QVERIFY(same);
    if (usable) {
        QVERIFY(lines.isEmpty());
    } else {
        QCOMPARE(lines.size(), 2);
        QVERIFY(
            lines[0].startsWith("I0 image size (" + QString::number(refWidth) + ", 8) differs"));
        QVERIFY(lines[1].startsWith("BG image size"));
        QVERIFY(lines[1].endsWith(ref->filePath));
    }
}

// Three times more images than may be mapped (the bound lowered, so the
// test writes thousands of files rather than the 70 000 that pass the
// kernel's limit): the set loads, the maps stay within the bound, and
// every image reads its own pixels, also those mapped again after they
// gave way.
void TestImgDatas::manyImagesStayWithinMapBound()
{
    constexpr int mappable = 1000;
    constexpr int images = 3 * mappable;
    const BoundForTest bound(mappable);
    QTemporaryDir dir;
    QStringList paths;
    QVERIFY(writeIndexedImages(dir.path(), images, paths));
    const int mapsBefore = processMaps();
    QVERIFY(mapsBefore > 0);
    // Libraries and heap arenas met while loading take a few maps of their own.
    const int margin = 256;
    {
        ImgDatas set;
        QElapsedTimer timer;
        timer.start();
        for (const QString &p : std::as_const(paths))
            QVERIFY2(set.add(p, 0), qPrintable(set.refusal()));
        const qint64 loadMs = timer.elapsed();
        QCOMPARE(set.count(), images);
        const int mapsLoaded = processMaps();
        QVERIFY(mapsLoaded - mapsBefore <= mappable + margin);
        // With 3000 images added under a bound of 1000, exactly 1000 frames stay mapped.
        QCOMPARE(FrameMap::mappedCount(), mappable);
        QCOMPARE(wrongImages(set, 0, 1), 0);
        // 7919 shares no factor with 3000, so this pass visits every image once in a scattered
        // order that forces frames to be mapped again.
        QCOMPARE(wrongImages(set, 12345, 7919), 0);
        const int mapsRead = processMaps();
        QVERIFY(mapsRead - mapsBefore <= mappable + margin);
        qInfo("%d images loaded in %lld ms; process maps %d before, %d loaded, %d after reads",
              images, loadMs, mapsBefore, mapsLoaded, mapsRead);
    }
    // Destroying the set unmaps all of its frames.
    QCOMPARE(FrameMap::mappedCount(), 0);
}

// Engines read images from several threads while others give way under
// them: a frame being read is never unmapped, so every read is right.
void TestImgDatas::concurrentReadsUnderSmallBound()
{
    constexpr int images = 600;
    constexpr int threads = 4;
    // A bound of 8 against 600 images and four readers keeps frames being unmapped while others
    // read them.
    const BoundForTest bound(8);
    QTemporaryDir dir;
    QStringList paths;
    QVERIFY(writeIndexedImages(dir.path(), images, paths));
    ImgDatas set;
    for (const QString &p : std::as_const(paths))
        QVERIFY(set.add(p, 0));
    QVERIFY(FrameMap::mappedCount() <= 8);
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < threads; ++t)
        readers.emplace_back([&set, &wrong, t] {
            for (int pass = 0; pass < 5; ++pass)
                wrong += wrongImages(set, t * 151, 1 + 2 * t);
        });
    for (std::thread &r : readers)
        r.join();
    QCOMPARE(wrong.load(), 0);
    QVERIFY(FrameMap::mappedCount() <= 8);
}

void TestImgDatas::lostFileReadsZeroWithMessage_data()
{
    QTest::addColumn<bool>("removed");
    QTest::newRow("file removed") << true;
    QTest::newRow("file cut short") << false;
}

// A frame that gave way and cannot be mapped again reads 0, told once,
// rather than ending the program; the other images read on.
void TestImgDatas::lostFileReadsZeroWithMessage()
{
    QFETCH(bool, removed);
    // With a bound of 2 and five images, image 0 has given way by the end of loading, so the next
    // read must map it again.
    const BoundForTest bound(2);
    QTemporaryDir dir;
    QStringList paths;
    QVERIFY(writeIndexedImages(dir.path(), 5, paths));
    ImgDatas set;
    for (const QString &p : std::as_const(paths))
        QVERIFY(set.add(p, 0));
    if (removed)
        QVERIFY(QFile::remove(paths[0]));
    else
        QVERIFY(QFile::resize(paths[0], 70));
    const QString why = removed ? QStringLiteral("No such file or directory")
                                : QStringLiteral("the file is shorter than when it was opened");
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("Image pixels cannot be mapped (%1); they read "
                                                   "as 0 : %2")
                                        .arg(why, paths[0])));
    // Prefilled with -1, so reading 0 shows that the read wrote to the row.
    double row[2] = {-1.0, -1.0};
    // Two reads both give 0, while only one warning is expected.
    for (int pass = 0; pass < 2; ++pass) {
        set.image(0)->readRow(1, row);
        QCOMPARE(row[0], 0.0);
        QCOMPARE(row[1], 0.0);
    }
    // Row 1 of image 4 holds 4321 and 28, showing that the other images read on.
    set.image(4)->readRow(1, row);
    QCOMPARE(row[0], indexPixels(4)[2]);
    QCOMPARE(row[1], indexPixels(4)[3]);
}

QTEST_GUILESS_MAIN(TestImgDatas)
#include "tst_imgdatas.moc"
