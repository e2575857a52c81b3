// The loading chain without a window: what it lists, in how many turns,
// what it tells, and a new selection in the middle of a chain.
#include "imagedata/imageloader.h"
#include "imagedata/imgdata.h"
#include "imagedata/imgdatas.h"
#include "tests/messagecatcher.h"
#include "tools/ctdatagen.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Image k of the generator's set, read on its own.
std::vector<double> pixels(ImgData *img)
{
    std::vector<double> v;
    std::vector<double> row(size_t(img->width));
    for (int y = 0; y < img->height; ++y) {
        img->readRow(y, row.data());
        v.insert(v.end(), row.begin(), row.end());
    }
    return v;
}

} // namespace

class TestImageLoader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listsEachFormat_data();
    void listsEachFormat();
    void refusedFileNamedOnce();
    void newSelectionReplacesTheQueue();
    void newSetKeepsTheOldUntilOneOpens();
    void deferredSelectionWaits();

private:
    // Runs the chain on `files` to its end; the names it listed.
    QStringList load(ImageLoader &loader, const QStringList &files, bool newSet);

    QTemporaryDir m_dir;
    CtGenOptions m_o;
    QStringList m_itex;
    QString m_stack, m_h5;
};

void TestImageLoader::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_o.outDir = m_dir.path();
    m_o.width = 12;
    m_o.height = 5;
    m_o.projections = 4;
    m_o.threads = 1;
    m_o.tiffStack = true;
    m_o.hdf5 = true;
    QString error;
    QVERIFY2(generateCtData(m_o, &error), qPrintable(error));
    const double keV = m_o.energiesKeV.first();
    for (int k = 0; k < m_o.projections; ++k)
        m_itex << m_dir.filePath(projectionFileName(m_o, keV, k));
    m_stack = m_dir.filePath(stackFileName(m_o, keV));
    m_h5 = m_dir.filePath(hdf5FileName(m_o, keV));
}

QStringList TestImageLoader::load(ImageLoader &loader, const QStringList &files, bool newSet)
{
    QStringList names;
    const auto c = connect(&loader, &ImageLoader::imageListed, this,
                           [&names](const QString &name) { names << name; });
    QSignalSpy finished(&loader, &ImageLoader::finished);
    loader.select(files, newSet);
    if (!finished.wait(10000))
        qWarning("the chain did not end");
    disconnect(c);
    return names;
}

void TestImageLoader::listsEachFormat_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("turns"); // of the file steps
    QTest::newRow("ITEX files") << "itex" << 5;
    QTest::newRow("TIFF stack") << "stack" << 2;
    QTest::newRow("HDF5 file") << "h5" << 2;
}

// Every format gives the same four images, the files one per turn, the
// frames of a multi-frame file one per turn as "path(k)".
void TestImageLoader::listsEachFormat()
{
    QFETCH(QString, kind);
    QFETCH(int, turns);
    const QStringList files =
        kind == "itex" ? m_itex : QStringList{kind == "stack" ? m_stack : m_h5};
    ImgDatas set;
    ImageLoader loader(&set);
    QSignalSpy fileTurns(&loader, &ImageLoader::askLoadNextDataFile);
    QSignalSpy frameTurns(&loader, &ImageLoader::askLoadNextMultiData);
    QSignalSpy references(&loader, &ImageLoader::referencesFound);
    QSignalSpy range(&loader, &ImageLoader::angleRangeFound);
    QSignalSpy newSet(&loader, &ImageLoader::newSetStarted);
    const QStringList names = load(loader, files, true);
    QVERIFY(!loader.isLoading());
    QCOMPARE(fileTurns.count(), turns);
    QCOMPARE(set.count(), 4);
    QCOMPARE(loader.added(), 4);
    QCOMPARE(newSet.count(), 1);
    QVERIFY(loader.refused().isEmpty());
    QStringList expected = files;
    if (kind != "itex") {
        expected.clear();
        for (int k = 0; k < 4; ++k)
            expected << QStringLiteral("%1(%2)").arg(files.first()).arg(k);
        QCOMPARE(frameTurns.count(), 5);
    } else {
        QCOMPARE(frameTurns.count(), 0);
    }
    QCOMPARE(names, expected);
    for (int k = 0; k < 4; ++k) {
        std::unique_ptr<ImgData> own = makeImgData(m_itex[k]);
        own->filePath = m_itex[k];
        QVERIFY(own->open(0));
        QCOMPARE(pixels(set.image(k)), pixels(own.get()));
    }
    // Only the Data Exchange file brings its flats, darks and angles: a
    // half turn of four projections 45 degrees apart.
    QCOMPARE(references.count(), kind == "h5" ? 1 : 0);
    QCOMPARE(range.count(), kind == "h5" ? 1 : 0);
    if (kind == "h5") {
        QCOMPARE(references.first().at(0).toString(), m_h5);
        QVERIFY(references.first().at(1).toBool() && references.first().at(2).toBool());
        QCOMPARE(range.first().at(0).toDouble(), 180.0);
    }
}

void TestImageLoader::refusedFileNamedOnce()
{
    const QString bad = m_dir.filePath("notes.txt");
    QFile f(bad);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("no image");
    f.close();
    ImgDatas set;
    ImageLoader loader(&set);
    MessageCatcher catcher;
    const QStringList names = load(loader, {m_itex[0], bad, m_itex[1]}, true);
    QCOMPARE(names, (QStringList{m_itex[0], m_itex[1]}));
    QCOMPARE(set.count(), 2);
    QCOMPARE(loader.refused().size(), 1);
    QVERIFY2(loader.refused().first().contains(bad), qPrintable(loader.refused().first()));
    int told = 0;
    for (const QString &w : catcher.warnings())
        told += w.startsWith(QStringLiteral("Unknown file type : ") + bad);
    QCOMPARE(told, 1);
}

// A selection made while a chain runs replaces its queue; the end comes
// once, and the set is the new selection's.
void TestImageLoader::newSelectionReplacesTheQueue()
{
    ImgDatas set;
    ImageLoader loader(&set);
    int turn = 0;
    connect(&loader, &ImageLoader::askLoadNextDataFile, this, [&] {
        if (++turn == 2)
            loader.select({m_itex[3], m_itex[2]}, true);
    });
    QSignalSpy finished(&loader, &ImageLoader::finished);
    const QStringList names = load(loader, m_itex, true);
    QVERIFY(!finished.wait(200));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(set.count(), 2);
    QCOMPARE(set.image(0)->filePath, m_itex[3]);
    QCOMPARE(names.mid(names.size() - 2), (QStringList{m_itex[3], m_itex[2]}));
}

void TestImageLoader::newSetKeepsTheOldUntilOneOpens()
{
    ImgDatas set;
    ImageLoader loader(&set);
    load(loader, m_itex.mid(0, 2), true);
    QCOMPARE(set.count(), 2);
    // Added to the set: no new one starts.
    QSignalSpy newSet(&loader, &ImageLoader::newSetStarted);
    load(loader, {m_itex[2]}, false);
    QCOMPARE(set.count(), 3);
    QCOMPARE(newSet.count(), 0);
    // A new selection of which nothing opens leaves the set as it was.
    MessageCatcher catcher;
    load(loader, {m_dir.filePath("missing.img")}, true);
    QVERIFY(loader.newSetPending());
    QCOMPARE(loader.added(), 0);
    QCOMPARE(set.count(), 3);
    loader.abandonNewSet();
    QVERIFY(!loader.newSetPending());
    QCOMPARE(newSet.count(), 0);
}

void TestImageLoader::deferredSelectionWaits()
{
    ImgDatas set;
    ImageLoader loader(&set);
    loader.defer({m_itex[0]}, true);
    QVERIFY(loader.isLoading());
    QVERIFY(loader.hasDeferred());
    QStringList files;
    bool newSet = false;
    QVERIFY(loader.takeDeferred(&files, &newSet));
    QCOMPARE(files, QStringList{m_itex[0]});
    QVERIFY(newSet);
    QVERIFY(!loader.isLoading());
    QVERIFY(!loader.takeDeferred(&files, &newSet));
    loader.defer({m_itex[1]}, false);
    loader.dropDeferred();
    QVERIFY(!loader.isLoading());
    QVERIFY(!loader.hasDeferred());
    QCOMPARE(set.count(), 0);
}

QTEST_GUILESS_MAIN(TestImageLoader)
#include "tst_imageloader.moc"
