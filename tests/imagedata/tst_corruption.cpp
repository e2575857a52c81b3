#include "imagedata/imgdatas.h"

#include "itexfixture.h"
#include "tiffixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <random>

// Many randomly damaged copies of valid files go through every read path;
// run under the address sanitizer this finds reads outside the data.
class TestCorruption : public QObject
{
    Q_OBJECT

private slots:
    void damagedFiles_data();
    void damagedFiles();
};

void TestCorruption::damagedFiles_data()
{
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QString>("suffix");

    const QByteArray c = QByteArray("Prop_ImageWidth=16,Prop_ImageHeight=8,areSource=\"0,0,16,8\",");
    QTest::newRow("ITEX image") << itexBytes(int(c.size()), 16, 8, 2, 1, c, u16Ramp(16, 8)) << ".img";
    QByteArray his = itexBytes(int(c.size()), 16, 8, 4, 3, c, u16Ramp(16, 16));
    his += QByteArray(64, '\0') + u16Ramp(16, 16, 5) + QByteArray(64, '\0') + u16Ramp(16, 16, 9);
    QTest::newRow("ITEX three frames") << his << ".his";

    QTemporaryDir dir;
    auto tiff = [&dir](const TiffLayout &s) {
        const QString p = dir.filePath("t.tif");
        writeTiff(p, s);
        QFile f(p);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    TiffLayout striped;
    striped.width = 16;
    striped.height = 8;
    striped.rowsPerStrip = 3;
    striped.pages = 2;
    QTest::newRow("TIFF strips, two pages") << tiff(striped) << ".tif";
    TiffLayout tiled = striped;
    tiled.tile = 16;
    tiled.compression = COMPRESSION_LZW;
    tiled.bits = 32;
    tiled.format = SAMPLEFORMAT_IEEEFP;
    QTest::newRow("TIFF tiles, LZW") << tiff(tiled) << ".tif";
    TiffLayout deflate = striped;
    deflate.compression = COMPRESSION_ADOBE_DEFLATE;
    deflate.bigEndian = true;
    QTest::newRow("TIFF deflate, big-endian") << tiff(deflate) << ".tif";
}

void TestCorruption::damagedFiles()
{
    QFETCH(QByteArray, original);
    QFETCH(QString, suffix);
    QTemporaryDir dir;
    const QString p = dir.filePath("damaged" + suffix);
    std::mt19937 rng(20240501);
    auto pick = [&rng](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };

    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    int opened = 0, refused = 0;
    for (int round = 0; round < 600; ++round) {
        QByteArray bytes = original;
        const int hits = 1 + pick(8);
        for (int i = 0; i < hits; ++i) {
            // Headers and directories matter most: half the hits go there.
            const int at = pick(2) ? pick(std::min<int>(160, int(bytes.size()))) : pick(int(bytes.size()));
            const int kind = pick(4);
            bytes[at] = kind == 0 ? char(0xFF) : kind == 1 ? char(0) : char(pick(256));
        }
        if (pick(4) == 0)
            bytes.truncate(pick(int(bytes.size())));
        writeFile(p, bytes);

        const int type = fileType(p);
        for (int frame = 0; frame < 4; ++frame) {
            std::unique_ptr<ImgData> img(createImgData(type));
            if (!img)
                break;
            img->filePath = p;
            if (!img->open(frame)) {
                ++refused;
                continue;
            }
            ++opened;
            QVERIFY(img->width >= 1 && img->width <= kMaxImageSide);
            QVERIFY(img->height >= 1 && img->height <= kMaxImageSide);
            std::vector<double> row(size_t(img->width) + 1, 7.0), col(size_t(img->height) + 1, 7.0);
            for (int y = -1; y <= img->height; ++y)
                img->readRow(y, row.data());
            for (int x = -1; x <= img->width; ++x)
                img->readColumn(x, col.data());
            std::vector<double> span(size_t(img->width) + 7, 7.0);
            for (int y = -1; y <= img->height; ++y)
                img->readSpan(y, -3, img->width + 6, span.data());
            img->releasePages();
            img->readRow(img->height - 1, row.data());
            QCOMPARE(row.back(), 7.0);
            QCOMPARE(col.back(), 7.0);
            QCOMPARE(span.back(), 7.0);
            FakeBar bar;
            QImage picture;
            img->toImage(picture, &bar);
            QCOMPARE(picture.size(), QSize(img->width, img->height));
        }
        ImgDatas set;
        set.add(p, 0);
        set.add(p, 1);
        QVERIFY(set.count() <= 2);
    }
    qInstallMessageHandler(previous);
    // Both outcomes must have been exercised.
    QVERIFY(opened > 50);
    QVERIFY(refused > 50);
}

QTEST_GUILESS_MAIN(TestCorruption)
#include "tst_corruption.moc"
