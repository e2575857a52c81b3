#include "imagedata/meanimage.h"

#include "imagedata/itexwriter.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {
// A float ITEX image whose pixel (x, y) is base + x + 10 y.
QString writeImage(const QTemporaryDir &dir, const QString &name, int w, int h, double base)
{
    std::vector<double> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[size_t(y) * w + x] = base + x + 10 * y;
    const QString path = dir.filePath(name);
    return writeItexImage(path, w, h, 4, px.data()) ? path : QString();
}

std::vector<double> row(const ImgData &img, int y)
{
    std::vector<double> r(size_t(img.width));
    img.readRow(y, r.data());
    return r;
}
} // namespace

class TestMeanImage : public QObject
{
    Q_OBJECT

private slots:
    // Three frames: every pixel is the mean of the three, read through rows
    // and columns alike.
    void meanOfSeveral()
    {
        QTemporaryDir dir;
        const QStringList files{writeImage(dir, "a.img", 5, 3, 100),
                                writeImage(dir, "b.img", 5, 3, 130),
                                writeImage(dir, "c.img", 5, 3, 400.5)};
        const MeanImageResult r = meanImage(files);
        std::unique_ptr<ImgData> img(r.image);
        QVERIFY(img);
        QCOMPARE(r.used, files);
        QVERIFY(img->ready);
        QCOMPARE(img->width, 5);
        QCOMPARE(img->height, 3);
        QCOMPARE(img->filePath, files.first());
        // (100 + 130 + 400.5) / 3 = 210.1666...
        const double base = (100 + 130 + 400.5) / 3;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                QCOMPARE(row(*img, y)[size_t(x)], base + x + 10 * y);
        std::vector<double> col(3);
        img->readColumn(4, col.data());
        QCOMPARE(col[2], base + 4 + 20);
        QVERIFY(img->isComplete());
    }

    // A file of another size is refused with the message the image set
    // gives; the mean is that of the others.
    void sizeMismatchRefused()
    {
        QTemporaryDir dir;
        const QString a = writeImage(dir, "a.img", 4, 3, 10);
        const QString wide = writeImage(dir, "wide.img", 6, 3, 1000);
        const QString b = writeImage(dir, "b.img", 4, 3, 20);
        QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable(QStringLiteral("Mismatch image size: (4, 3) != (6, 3) : ") + wide));
        const MeanImageResult r = meanImage({a, wide, b});
        std::unique_ptr<ImgData> img(r.image);
        QVERIFY(img);
        QCOMPARE(r.used, (QStringList{a, b}));
        QCOMPARE(img->width, 4);
        QCOMPARE(row(*img, 1)[2], 15.0 + 2 + 10);
    }

    // One usable file is that file's own image, exactly as read alone.
    void oneFileIsItsOwnImage()
    {
        QTemporaryDir dir;
        const QString a = writeImage(dir, "a.img", 4, 2, 7);
        const MeanImageResult r = meanImage({a, dir.filePath("missing.img")});
        std::unique_ptr<ImgData> img(r.image);
        QVERIFY(img);
        QCOMPARE(r.used, QStringList{a});
        QVERIFY(!dynamic_cast<ImgDataMean *>(img.get()));
        QCOMPARE(row(*img, 1), (std::vector<double>{17, 18, 19, 20}));
    }

    void nothingUsable()
    {
        QTemporaryDir dir;
        const MeanImageResult r = meanImage({dir.filePath("none.img")});
        QVERIFY(!r.image);
        QVERIFY(r.used.isEmpty());
        QVERIFY(!meanImage({}).image);
    }
};

QTEST_GUILESS_MAIN(TestMeanImage)
#include "tst_meanimage.moc"
